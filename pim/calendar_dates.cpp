#include "pim/calendar_dates.h"

#include "pim/frame.h"

#include <map>
#include <optional>

namespace CalendarApp {
namespace {

// What one zone needs, made on its first use and kept for the process (a command runs once per
// process, on the main thread).
struct Zone {
  dates::DayFormatter formatter;
  dates::ZoneCalendar calendar;
};

const Zone& zoneFor(std::string_view id) {
  static std::map<std::string, Zone, std::less<>> zones;
  if (auto it = zones.find(id); it != zones.end()) return it->second;
  auto formatter = dates::DayFormatter::make(id);
  auto calendar = dates::ZoneCalendar::make(id);
  if (!formatter || !calendar) throw pim::HelperError(pim::ErrorCode::failed);
  return zones.emplace(std::string(id), Zone{std::move(*formatter), std::move(*calendar)}).first->second;
}

// The shape of every day the formatter writes: the year in four or more digits, a dash, the month
// in two, a dash, the day in two. A text of another shape never writes back to itself, so it is
// refused without the formatter's reading.
bool dayShaped(std::string_view text) {
  constexpr std::size_t monthAndDay = 6;  // "-MM-dd"
  constexpr std::size_t shortestYear = 4;
  if (text.size() < shortestYear + monthAndDay) return false;
  const std::size_t year = text.size() - monthAndDay;
  const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  for (std::size_t i = 0; i < year; ++i)
    if (!digit(i)) return false;
  return text[year] == '-' && digit(year + 1) && digit(year + 2) && text[year + 3] == '-' && digit(year + 4) &&
         digit(year + 5);
}

// The Gregorian days read here without the formatter: a text of exactly "yyyy-MM-dd" naming a day
// that exists, from this year on (well after the calendar's change from the Julian one).
constexpr int firstPlainYear = 1600;

std::optional<dates::Components> plainDay(std::string_view text) {
  constexpr std::size_t plainLength = 10;
  if (text.size() != plainLength) return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t n) {
    int out = 0;
    for (std::size_t i = at; i < at + n; ++i) out = out * 10 + (text[i] - '0');
    return out;
  };
  // dayShaped has checked the digits and dashes.
  const int year = number(0, 4);
  const int month = number(5, 2);
  const int day = number(8, 2);
  static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (year < firstPlainYear || month < 1 || month > 12 || day < 1 ||
      day > monthDays[month - 1] + (month == 2 && leap ? 1 : 0))
    return std::nullopt;
  return dates::Components{year, month, day, 0, 0, 0, 0};
}

// The day's first instant as the formatter's reading gives it: its reader sets the day's midnight
// on a calendar of the zone that takes a repeated wall time as its later instant and a skipped one
// with the offset before the change, as `ZoneCalendar::date` does, and then the day's start is taken.
std::optional<double> readDay(const Zone& zone, std::string_view text) {
  if (auto fields = plainDay(text)) {
    auto midnight = zone.calendar.date(*fields);
    if (!midnight) return std::nullopt;
    return zone.calendar.startOfDay(*midnight);
  }
  return zone.formatter.date(text);
}

}  // namespace

std::optional<double> readInstant(std::string_view text) {
  if (auto date = dates::parseIso8601(text, false)) return date;
  return dates::parseIso8601(text, true);
}

double instant(std::string_view text) {
  if (auto date = readInstant(text)) return *date;
  throw pim::HelperError(pim::ErrorCode::date);
}

std::optional<double> readEventDate(std::string_view text, bool allDay, std::string_view zone) {
  if (!allDay) return readInstant(text);
  const Zone& z = zoneFor(zone);
  if (!dayShaped(text)) return std::nullopt;
  auto date = readDay(z, text);
  // Only the exact form passes: the reader takes "2025-3-5" and "2025-03-05x" as days too.
  if (!date || z.formatter.string(*date) != text) return std::nullopt;
  return date;
}

double eventDate(std::string_view text, bool allDay, std::string_view zone) {
  if (auto date = readEventDate(text, allDay, zone)) return *date;
  throw pim::HelperError(pim::ErrorCode::date);
}

const dates::DayFormatter& dayFormatter(std::string_view zone) { return zoneFor(zone).formatter; }

std::string day(double date, std::string_view zone) { return dayFormatter(zone).string(date); }

double exclusiveDayEnd(double startDate, double endDate, std::string_view zone) {
  const dates::ZoneCalendar& calendar = zoneFor(zone).calendar;
  auto endDay = calendar.startOfDay(endDate);
  auto startDay = calendar.startOfDay(startDate);
  if (endDay && startDay && endDate == *endDay && *endDay > *startDay) return *endDay;
  if (auto interval = calendar.dayInterval(endDate)) return interval->end;
  return endDate;
}

}  // namespace CalendarApp
