// The simulated file layer under the Messages store: SQLite's own default layer, with each of its
// calls that a read makes (opening a file, reading a page, taking a lock for a snapshot, mapping
// and locking the shared log index) failed when the world's "faults" say so, as SQLite's own I/O
// error tests do. See docs/world-pim.md.
#include "platform/store.h"
#include "platform/sim/world.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>

namespace store {
namespace {

constexpr const char* layerName = "sim-faults";

sqlite3_vfs* real = nullptr;

// The file as SQLite sees it: the default layer's file follows in the same allocation.
struct File {
  sqlite3_file base;
  sqlite3_file* inner;
};

sqlite3_file* inner(sqlite3_file* f) { return reinterpret_cast<File*>(f)->inner; }

int close(sqlite3_file* f) { return inner(f)->pMethods->xClose(inner(f)); }
int read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  if (auto code = sim::fault("store.read", SQLITE_IOERR_READ)) {
    // As the default layer does for a short read, the part not read is zeros.
    std::memset(buffer, 0, static_cast<std::size_t>(amount));
    return *code;
  }
  return inner(f)->pMethods->xRead(inner(f), buffer, amount, offset);
}
int write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  return inner(f)->pMethods->xWrite(inner(f), buffer, amount, offset);
}
int truncate(sqlite3_file* f, sqlite3_int64 size) { return inner(f)->pMethods->xTruncate(inner(f), size); }
int sync(sqlite3_file* f, int flags) { return inner(f)->pMethods->xSync(inner(f), flags); }
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
  if (auto code = sim::fault("store.fileSize", SQLITE_IOERR_FSTAT)) return *code;
  return inner(f)->pMethods->xFileSize(inner(f), size);
}
int lock(sqlite3_file* f, int level) {
  if (auto code = sim::fault("store.lock", SQLITE_BUSY)) return *code;
  return inner(f)->pMethods->xLock(inner(f), level);
}
int unlock(sqlite3_file* f, int level) { return inner(f)->pMethods->xUnlock(inner(f), level); }
int checkReservedLock(sqlite3_file* f, int* out) { return inner(f)->pMethods->xCheckReservedLock(inner(f), out); }
int fileControl(sqlite3_file* f, int op, void* arg) { return inner(f)->pMethods->xFileControl(inner(f), op, arg); }
int sectorSize(sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); }
int deviceCharacteristics(sqlite3_file* f) { return inner(f)->pMethods->xDeviceCharacteristics(inner(f)); }
int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  if (auto code = sim::fault("store.shmMap", SQLITE_IOERR_SHMMAP)) return *code;
  return inner(f)->pMethods->xShmMap(inner(f), region, size, extend, out);
}
int shmLock(sqlite3_file* f, int offset, int n, int flags) {
  if (auto code = sim::fault("store.shmLock", SQLITE_BUSY)) return *code;
  return inner(f)->pMethods->xShmLock(inner(f), offset, n, flags);
}
void shmBarrier(sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); }
int shmUnmap(sqlite3_file* f, int deleteFlag) { return inner(f)->pMethods->xShmUnmap(inner(f), deleteFlag); }

// Version 2: the shared-memory calls of the log, without memory-mapped reads, so every page read
// goes through `read`.
const sqlite3_io_methods fileMethods = {2,
                                        close,
                                        read,
                                        write,
                                        truncate,
                                        sync,
                                        fileSize,
                                        lock,
                                        unlock,
                                        checkReservedLock,
                                        fileControl,
                                        sectorSize,
                                        deviceCharacteristics,
                                        shmMap,
                                        shmLock,
                                        shmBarrier,
                                        shmUnmap,
                                        nullptr,
                                        nullptr};

int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  auto* file = reinterpret_cast<File*>(f);
  file->base.pMethods = nullptr;
  if (auto code = sim::fault("store.open", SQLITE_CANTOPEN)) return *code;
  file->inner = reinterpret_cast<sqlite3_file*>(file + 1);
  const int rc = real->xOpen(real, name, file->inner, flags, outFlags);
  // SQLite closes a file whose open failed only when its methods are set.
  if (file->inner->pMethods == nullptr) return rc;
  file->base.pMethods = &fileMethods;
  return rc;
}

int remove(sqlite3_vfs*, const char* name, int syncDir) { return real->xDelete(real, name, syncDir); }
int access(sqlite3_vfs*, const char* name, int flags, int* out) { return real->xAccess(real, name, flags, out); }
int fullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return real->xFullPathname(real, name, size, out);
}
void* dlOpen(sqlite3_vfs*, const char* name) { return real->xDlOpen(real, name); }
void dlError(sqlite3_vfs*, int size, char* out) { real->xDlError(real, size, out); }
void (*dlSym(sqlite3_vfs*, void* handle, const char* symbol))() { return real->xDlSym(real, handle, symbol); }
void dlClose(sqlite3_vfs*, void* handle) { real->xDlClose(real, handle); }
int randomness(sqlite3_vfs*, int size, char* out) { return real->xRandomness(real, size, out); }
int sleep(sqlite3_vfs*, int micro) { return real->xSleep(real, micro); }
int currentTime(sqlite3_vfs*, double* out) { return real->xCurrentTime(real, out); }
int lastError(sqlite3_vfs*, int size, char* out) { return real->xGetLastError(real, size, out); }

sqlite3_vfs layer = {
    1,       0,     0,       nullptr,    layerName, nullptr,     open,      remove,  access,  fullPathname, dlOpen,
    dlError, dlSym, dlClose, randomness, sleep,     currentTime, lastError, nullptr, nullptr, nullptr,      nullptr};

}  // namespace

const char* fileLayer() {
  static std::once_flag once;
  static bool registered = false;
  std::call_once(once, [] {
    if (sqlite3_initialize() != SQLITE_OK) return;
    real = sqlite3_vfs_find(nullptr);
    if (real == nullptr) return;
    layer.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    layer.mxPathname = real->mxPathname;
    registered = sqlite3_vfs_register(&layer, 0) == SQLITE_OK;
  });
  return registered ? layerName : nullptr;
}

}  // namespace store
