// Standard input of dictation mode: any bytes, read to their end through a file descriptor (a
// memory file made once and filled again for each run), against a plain reference count of exact
// stop lines (LF or CR LF terminated, or a last unterminated line).
#include "voice/input_watcher.h"

#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

int referenceStops(std::string_view all) {
  int stops = 0;
  while (!all.empty()) {
    auto nl = all.find('\n');
    std::string_view line = all.substr(0, nl);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == "stop") ++stops;
    if (nl == std::string_view::npos) break;
    all.remove_prefix(nl + 1);
  }
  return stops;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Made once: a pipe made, filled and closed for each run cost as much as the reading did.
  static const int inputFile = ::memfd_create("input", MFD_CLOEXEC);
  if (inputFile < 0) std::abort();
  // Writing extends the file to a longer input; only a shorter one than the last needs it cut.
  static std::size_t filled = 0;
  if (::pwrite(inputFile, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  if (size < filled && ::ftruncate(inputFile, static_cast<off_t>(size)) != 0) std::abort();
  filled = size;
  if (::lseek(inputFile, 0, SEEK_SET) != 0) std::abort();
  int stops = 0, ends = 0;
  voice::watchInput(
      inputFile,
      [&] {
        if (ends != 0) std::abort();
        ++stops;
      },
      [&] { ++ends; });
  if (ends != 1 || stops != referenceStops(input)) std::abort();
  return 0;
}
