// A run's input handed to code that reads a file descriptor to its end.
#pragma once

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

// A file in memory made once and filled again with each run's input: a pipe made, filled and
// closed for each run cost as much as the reading did. Writing extends the file to a longer input;
// only a shorter one than the last needs it cut.
class MemoryFile {
 public:
  explicit MemoryFile(const char* name) : fd_(::memfd_create(name, MFD_CLOEXEC)) {
    if (fd_ < 0) std::abort();
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() { ::close(fd_); }

  // The file holding exactly these bytes, to be read from its start.
  int hold(const std::uint8_t* data, std::size_t size) {
    if (::pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    if (size < filled_ && ::ftruncate(fd_, static_cast<off_t>(size)) != 0) std::abort();
    filled_ = size;
    if (::lseek(fd_, 0, SEEK_SET) != 0) std::abort();
    return fd_;
  }

 private:
  int fd_;
  std::size_t filled_ = 0;
};

}  // namespace fuzz
