// Foundation: the user's locale.
#pragma once

#include <string>

namespace locale {

// The identifier of the user's current locale (for example "en_US"); empty when it cannot be told.
std::string currentIdentifier();

}  // namespace locale
