// Foundation: Base64 of bytes (NSData base64EncodedString), on every system.
#pragma once

#include <string>
#include <string_view>

namespace base64 {

// The bytes in the standard alphabet with padding and no line breaks.
std::string encode(std::string_view bytes);

}  // namespace base64
