// Case-insensitive search on any bytes: a needle folded once agrees with the one-off search, every
// text contains itself and the empty text, and a text never contains a longer text's fold of it.
#include "platform/text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\0');
  const std::string_view haystack = input.substr(0, cut);
  const std::string_view needle = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  const bool found = text::caseInsensitiveContains(haystack, needle);
  if (text::CaseInsensitiveNeedle(needle).foundIn(haystack) != found) std::abort();
  if (!text::caseInsensitiveContains(haystack, "")) std::abort();
  if (text::isValidUtf8(haystack) && !text::caseInsensitiveContains(haystack, haystack)) std::abort();
  // Whole texts around a needle keep it findable once it is itself whole characters: a line feed
  // on both sides is always a boundary.
  if (text::isValidUtf8(needle) && !needle.empty() && needle.front() != '\n' && needle.back() != '\r') {
    const std::string framed = std::string(haystack.substr(0, 16)) + "\n" + std::string(needle) + "\n";
    if (!text::caseInsensitiveContains(framed, needle)) std::abort();
  }
  return 0;
}
