// Archived message bodies from the Messages store: any bytes decode to a text or to nothing, and a
// text is always valid UTF-8 found inside the body.
#include "pim/messages.h"
#include "platform/text.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = MessagesApp::attributedText(std::span<const unsigned char>(data, size));
  if (text) {
    if (!text::isValidUtf8(*text)) std::abort();
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    if (body.find(*text) == std::string_view::npos) std::abort();
    (void)MessagesApp::isBlank(*text);
  }
  return 0;
}
