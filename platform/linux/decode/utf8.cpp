/*
 * Copies well-formed bytes unchanged and rebuilds anything else scalar by scalar, so the result
 * can be longer than the input.
 */
#include "platform/linux/decode/utf8.h"

#include "platform/text.h"

namespace decodetext {

std::string wellFormed(std::string_view bytes) {
  if (text::isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  text::forEachScalar(bytes, [&out](char32_t c) { text::appendUtf8(out, c); });
  return out;
}

}  // namespace decodetext
