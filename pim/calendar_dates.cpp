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

}  // namespace

double instant(std::string_view text) {
  if (auto date = dates::parseIso8601(text, false)) return *date;
  if (auto date = dates::parseIso8601(text, true)) return *date;
  throw pim::HelperError(pim::ErrorCode::date);
}

double eventDate(std::string_view text, bool allDay, std::string_view zone) {
  if (!allDay) return instant(text);
  const dates::DayFormatter& formatter = dayFormatter(zone);
  auto date = formatter.date(text);
  // Only the exact form passes: the reader takes "2025-3-5" and "2025-03-05x" as days too.
  if (!date || formatter.string(*date) != text) throw pim::HelperError(pim::ErrorCode::date);
  return *date;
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
