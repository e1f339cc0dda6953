// Turning the host app's free-form language tag into a recognizer for a supported locale.
#pragma once

#include "platform/speech.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voice {

// The identifier with every "_" replaced by "-" and its letters lower-cased (en_US -> en-us).
std::string normalizedTag(std::string_view identifier);

// normalizedTag of the locale's identifier.
std::string tag(const speech::Locale& locale);

// The first non-empty piece of the normalised tag split at "-" (en for en-us); empty when none.
std::string languageOf(std::string_view tag);

// The supported locale for the request: an exact match, else the user's current locale when it
// speaks the requested language, else the first locale of that language by tag.
std::optional<speech::Locale> chooseLocale(std::string_view requested, const std::vector<speech::Locale>& supported,
                                           const speech::Locale& current);

// A recognizer for chooseLocale over the platform's supported locales, or nothing.
std::optional<speech::Recognizer> recognizer(std::string_view requested);

}  // namespace voice
