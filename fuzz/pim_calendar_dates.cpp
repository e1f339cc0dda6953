// The date texts of the calendar commands on any bytes: "from"/"to" and timed starts (`instant`),
// and all-day days (`eventDate`) in zones with and without a midnight on every day. A text either
// reads or is refused (the commands' "date"); what reads writes back to itself.
#include "pim/calendar_dates.h"
#include "platform/dates.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* zones[] = {"UTC", "Europe/Berlin", "America/Santiago", "Asia/Kathmandu", "Pacific/Apia"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The readings that give nothing where the commands' throw "date": a refusal costs no throw.
  if (const auto date = CalendarApp::readInstant(text)) {
    if (!std::isfinite(*date)) std::abort();
    // A whole-second "Z" text is written back as it was read.
    if (text.size() == 20 && text.back() == 'Z' && dates::iso8601(*date) != text) std::abort();
  }
  // Each zone's calendar for the check, made once rather than on every run that reads a day.
  static const auto calendars = [] {
    std::vector<std::optional<dates::ZoneCalendar>> made;
    for (const char* zone : zones) made.push_back(dates::ZoneCalendar::make(zone));
    return made;
  }();
  for (std::size_t i = 0; i < std::size(zones); ++i) {
    const char* zone = zones[i];
    if (const auto start = CalendarApp::readEventDate(text, true, zone)) {
      if (CalendarApp::day(*start, zone) != text) std::abort();
      const auto& calendar = calendars[i];
      if (!calendar || calendar->startOfDay(*start) != *start) std::abort();
    }
  }
  const auto plain = dates::parseIso8601(text, false);
  const auto fractional = dates::parseIso8601(text, true);
  if (plain && fractional) std::abort();  // a text has a fraction or it has none
  return 0;
}
