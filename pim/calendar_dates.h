// The date rules of the calendar and reminders commands: instants and days read from argument
// texts, days written in a zone, and the exclusive end day of an all-day event.
#pragma once

#include "platform/dates.h"

#include <optional>
#include <string>
#include <string_view>

namespace CalendarApp {

// An internet date-time with a zone designator, read first without and then with fractional
// seconds. Throws "date" when neither reads it.
double instant(std::string_view text);

// A "start" or "end" of a new event: an instant for a timed event; for an all-day event the day
// "yyyy-MM-dd" exactly (written back and compared character for character), as the first instant
// of that day in the zone. Throws "date".
double eventDate(std::string_view text, bool allDay, std::string_view zone);

// The same two readings giving nothing where those throw "date" (an unknown zone still throws
// "failed").
[[nodiscard]] std::optional<double> readInstant(std::string_view text);
[[nodiscard]] std::optional<double> readEventDate(std::string_view text, bool allDay, std::string_view zone);

// The day writer for the zone. Made once per zone for the process: every use writes the same
// text a new one would. Throws "failed" for a zone the system does not know.
const dates::DayFormatter& dayFormatter(std::string_view zone);

// The day "yyyy-MM-dd" of the date in the zone.
std::string day(double date, std::string_view zone);

// The midnight that ends an all-day event's last day, in the zone: the stored end when it is
// already a midnight after the start's day, else the end of the day that holds the end (by the
// calendar, so 23- and 25-hour days end where they do). The end itself when the calendar cannot
// give that day.
double exclusiveDayEnd(double startDate, double endDate, std::string_view zone);

}  // namespace CalendarApp
