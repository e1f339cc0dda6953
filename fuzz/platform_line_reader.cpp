// The line reader against arbitrary bytes and limits, through a real pipe.
#include "platform/io.h"

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t limit = data[0] % 64;
  std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (input.size() > 60000) return 0;  // stays within one pipe buffer
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  if (::write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) std::abort();
  ::close(fds[1]);
  io::LineReader reader(fds[0], limit);
  std::size_t consumed = 0;
  while (auto line = reader.next()) {
    if (line->text.size() > limit) std::abort();
    if (line->overlong && !line->text.empty()) std::abort();
    consumed += line->text.size();
  }
  ::close(fds[0]);
  if (consumed > input.size()) std::abort();
  return 0;
}
