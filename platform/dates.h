// Foundation: dates, ISO 8601 and time zones. A date is seconds since 1970-01-01T00:00:00Z.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dates {

// The system's default ISO 8601 internet date-time in UTC with whole seconds and "Z", for example
// 2023-03-08T20:26:40Z. The fraction of a second is dropped (rounded toward the past).
std::string iso8601(double date);

// Reads an ISO 8601 internet date-time: full date, "T", full time with seconds, and a zone
// designator ("Z" or ±HH:MM), nothing more. Nothing when the text is not of that form.
[[nodiscard]] std::optional<double> parseIso8601(std::string_view text);

// The same reader with the with-fractional-seconds option: the seconds must then carry a fraction
// of 1 to 9 digits ("20:26:40.250Z"), as the system's reader with that option requires one.
[[nodiscard]] std::optional<double> parseIso8601(std::string_view text, bool withFractionalSeconds);

// True when the identifier names a time zone the system knows (for example "Europe/Berlin").
bool isKnownTimeZone(std::string_view identifier);

// The zone's offset from GMT in seconds at the date, or nothing for an unknown zone.
[[nodiscard]] std::optional<int> gmtOffset(std::string_view identifier, double date);

// "yyyy-MM-dd" of the date in the zone, Gregorian calendar, locale en_US_POSIX; nothing for an
// unknown zone. Makes a new day formatter for the call; see DayFormatter to keep one.
[[nodiscard]] std::optional<std::string> dayText(double date, std::string_view zone);

// The system's current time zone's identifier (in the simulation the world's "timeZone", never the
// host's).
std::string currentTimeZone();

// The identifier of the zone at a fixed offset from GMT, as the system names it: "GMT" for 0,
// otherwise "GMT+0200", "GMT-0330" (seconds beyond whole minutes are dropped). isKnownTimeZone
// accepts it back.
std::string fixedOffsetZone(int secondsFromGmt);

// The version of the time-zone rules the system's zones follow (for example "2022e").
std::string timeZoneDataVersion();

// The day writer: a date formatter with the Gregorian calendar, locale en_US_POSIX, one time zone
// and the pattern "yyyy-MM-dd". Made once per zone and used for any number of dates; one object is
// used by one thread at a time.
class DayFormatter {
 public:
  // Nothing for an unknown zone.
  [[nodiscard]] static std::optional<DayFormatter> make(std::string_view zone);

  // The day of the date in the zone.
  std::string string(double date) const;

  // Reads a day as the formatter does (leniently: "2025-3-5" and "2025-03-05x" read as 5 March, so
  // callers that need the exact form write the day back and compare). Gives the first instant of
  // that day in the zone: its midnight, or, when a daylight-saving change skips the midnight, the
  // first instant after the change. Nothing when the text holds no day.
  [[nodiscard]] std::optional<double> date(std::string_view text) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// Calendar components of a date in a zone.
struct Components {
  std::int64_t year = 0;
  int month = 1;  // 1 to 12
  int day = 1;
  std::optional<int> hour;  // absent: the components name a day, not a time
  int minute = 0;
  int second = 0;
  std::int64_t nanosecond = 0;
};

// The day's first instant and the next day's first instant.
struct DayInterval {
  double start = 0;
  double end = 0;
};

// A Gregorian calendar set to one time zone: midnights, day intervals and components there. One
// object is used by one thread at a time.
class ZoneCalendar {
 public:
  // Nothing for an unknown zone.
  [[nodiscard]] static std::optional<ZoneCalendar> make(std::string_view zone);

  // The first instant of the day that contains the date: its midnight, or, when a daylight-saving
  // change skips the midnight, the first instant after the change. Nothing when the calendar
  // cannot give it (a date beyond its range).
  [[nodiscard]] std::optional<double> startOfDay(double date) const;

  // The day that contains the date, from its first instant to the next day's first instant (23 or
  // 25 hours on daylight-saving days).
  [[nodiscard]] std::optional<DayInterval> dayInterval(double date) const;

  // Year, month, day, hour, minute, second and nanosecond of the date in the zone.
  [[nodiscard]] std::optional<Components> components(double date) const;

  // The date the components name in the zone (a day without an hour: its first instant). A wall
  // time that occurs twice gives the later instant; a wall time skipped by a change is read with
  // the offset before the change. Nothing when the components cannot make a date.
  [[nodiscard]] std::optional<double> date(const Components& components) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace dates
