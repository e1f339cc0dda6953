// The Linux desktop's /proc decoders against any file contents: stat lines with any command name
// and fields, command names and link targets of any bytes.
#include "platform/linux/decode/proc_files.h"
#include "platform/text.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)procfiles::startTime(input);
  const std::string name = procfiles::commandName(input);
  if (!text::isValidUtf8(name) || name.find('\n') != std::string::npos) std::abort();
  if (!text::isValidUtf8(procfiles::path(input))) std::abort();
  return 0;
}
