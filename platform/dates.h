// Foundation: dates, ISO 8601 and time zones. A date is seconds since 1970-01-01T00:00:00Z.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dates {

// The system's default ISO 8601 internet date-time in UTC with whole seconds and "Z", for example
// 2023-03-08T20:26:40Z. The fraction of a second is dropped (rounded toward the past).
std::string iso8601(double date);

// Reads an ISO 8601 internet date-time: full date, "T", full time with seconds, and a zone
// designator ("Z" or ±HH:MM), nothing more. Nothing when the text is not of that form.
std::optional<double> parseIso8601(std::string_view text);

// True when the identifier names a time zone the system knows (for example "Europe/Berlin").
bool isKnownTimeZone(std::string_view identifier);

// The zone's offset from GMT in seconds at the date, or nothing for an unknown zone.
std::optional<int> gmtOffset(std::string_view identifier, double date);

// "yyyy-MM-dd" of the date in the zone, Gregorian calendar, locale en_US_POSIX; nothing for an
// unknown zone.
std::optional<std::string> dayText(double date, std::string_view zone);

}  // namespace dates
