// Text from outside the desktop's UTF-8 channels (X properties, file names, command names) made
// well-formed before it reaches a reply, which holds only well-formed UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace decodetext {

// The bytes as they are when well-formed UTF-8, else with each ill-formed byte as U+FFFD.
std::string wellFormed(std::string_view bytes);

}  // namespace decodetext
