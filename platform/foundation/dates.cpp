#include "platform/dates.h"

#include "platform/foundation/civil_days.h"

#include <unicode/basictz.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace dates {
namespace {

// The most digits a fraction of a second may have (nanoseconds).
constexpr std::size_t maxFractionDigits = 9;

bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

std::unique_ptr<icu::TimeZone> zone(std::string_view identifier) {
  icu::UnicodeString id =
      icu::UnicodeString::fromUTF8(icu::StringPiece(identifier.data(), static_cast<int32_t>(identifier.size())));
  std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(id));
  icu::UnicodeString got;
  tz->getID(got);
  if (*tz == icu::TimeZone::getUnknown() || got == UNICODE_STRING_SIMPLE("Etc/Unknown")) return nullptr;
  return tz;
}

// Writes `n` as `width` digits at `out`.
void putDigits(char* out, unsigned n, int width) {
  for (int i = width - 1; i >= 0; --i, n /= 10) out[i] = static_cast<char>('0' + n % 10);
}

// "yyyy-MM-dd" of a civil date, written by hand for years of four digits: texts are written for
// every record of an answer, and the formatted-print machinery costs more than the date.
std::string dayDigits(std::int64_t y, unsigned m, unsigned d) {
  if (y < 0 || y > 9999) {
    // Large enough for any year of a 64-bit count of seconds, so the text is never cut.
    char buf[48];
    (void)std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    return buf;
  }
  std::string out(10, '-');
  putDigits(out.data(), static_cast<unsigned>(y), 4);
  putDigits(out.data() + 5, m, 2);
  putDigits(out.data() + 8, d, 2);
  return out;
}

}  // namespace

std::string iso8601(double date) {
  if (!std::isfinite(date)) date = 0;
  // Past 2^53 seconds (about 285 million years) a double holds no whole second exactly, and far
  // past it the count of seconds leaves 64 bits: such dates are written as the farthest one.
  constexpr double farthest = 9007199254740992.0;
  date = std::clamp(date, -farthest, farthest);
  const auto secs = static_cast<std::int64_t>(std::floor(date));
  std::int64_t days = secs / 86400;
  std::int64_t rem = secs % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  const auto [y, m, d] = civil::civilFromDays(days);
  std::string out = dayDigits(y, m, d);
  const std::size_t at = out.size();
  out.append("T00:00:00Z");
  putDigits(out.data() + at + 1, static_cast<unsigned>(rem / 3600), 2);
  putDigits(out.data() + at + 4, static_cast<unsigned>(rem / 60 % 60), 2);
  putDigits(out.data() + at + 7, static_cast<unsigned>(rem % 60), 2);
  return out;
}

std::optional<double> parseIso8601(std::string_view s) { return parseIso8601(s, false); }

std::optional<double> parseIso8601(std::string_view s, bool withFractionalSeconds) {
  // yyyy-MM-ddTHH:mm:ss[.f…] then Z or ±HH:MM
  int y, mo, d, h, mi, se;
  if (s.size() < 20) return std::nullopt;
  if (!digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' || !digits(s, 8, 2, d) ||
      s[10] != 'T' || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' ||
      !digits(s, 17, 2, se))
    return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || se > 59) return std::nullopt;
  static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > monthDays[mo - 1] || (mo == 2 && d == 29 && !leap)) return std::nullopt;
  std::string_view z = s.substr(19);
  double fraction = 0;
  if (withFractionalSeconds) {
    if (z.empty() || z[0] != '.') return std::nullopt;
    // The digits are read as a whole number and divided once, so no rounding builds up digit by digit.
    std::size_t n = 1;
    std::int64_t digits = 0;
    std::int64_t scale = 1;
    for (; n < z.size() && z[n] >= '0' && z[n] <= '9'; ++n) {
      if (n > maxFractionDigits) return std::nullopt;
      digits = digits * 10 + (z[n] - '0');
      scale *= 10;
    }
    if (n == 1) return std::nullopt;
    fraction = static_cast<double>(digits) / static_cast<double>(scale);
    z = z.substr(n);
  }
  int offset = 0;
  if (z == "Z") {
    offset = 0;
  } else if (z.size() == 6 && (z[0] == '+' || z[0] == '-') && z[3] == ':') {
    int oh, om;
    if (!digits(z, 1, 2, oh) || !digits(z, 4, 2, om) || oh > 23 || om > 59) return std::nullopt;
    offset = (oh * 3600 + om * 60) * (z[0] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  const std::int64_t days = civil::daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  return static_cast<double>(days * 86400 + h * 3600 + mi * 60 + se - offset) + fraction;
}

bool isKnownTimeZone(std::string_view identifier) { return !identifier.empty() && zone(identifier) != nullptr; }

std::optional<int> gmtOffset(std::string_view identifier, double date) {
  auto tz = zone(identifier);
  if (!tz) return std::nullopt;
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  tz->getOffset(date * 1000.0, false, raw, dst, status);
  if (U_FAILURE(status)) return std::nullopt;
  return (raw + dst) / 1000;
}

std::optional<std::string> dayText(double date, std::string_view zoneId) {
  auto formatter = DayFormatter::make(zoneId);
  if (!formatter) return std::nullopt;
  return formatter->string(date);
}

std::string fixedOffsetZone(int secondsFromGmt) {
  if (secondsFromGmt / 60 == 0) return "GMT";
  const int minutes = std::abs(secondsFromGmt) / 60;
  // Large enough for the longest offset the format can write, so the text is never cut.
  char buf[16];
  (void)std::snprintf(buf, sizeof buf, "GMT%c%02d%02d", secondsFromGmt < 0 ? '-' : '+', minutes / 60 % 100,
                      minutes % 60);
  return buf;
}

std::string timeZoneDataVersion() {
  UErrorCode status = U_ZERO_ERROR;
  const char* version = icu::TimeZone::getTZDataVersion(status);
  return U_SUCCESS(status) && version ? version : "";
}

namespace {

// The first day of the Gregorian calendar (1582-10-15T00:00:00Z); earlier days are Julian, as the
// system's Gregorian calendar has them.
constexpr double gregorianChange = -12219292800.0;
// The range the arithmetic day text covers; other dates go through the formatter itself.
constexpr double arithmeticDayLimit = 253402300800.0;  // 10000-01-01T00:00:00Z

std::unique_ptr<icu::GregorianCalendar> gregorian(const icu::TimeZone& tz) {
  UErrorCode status = U_ZERO_ERROR;
  auto cal = std::make_unique<icu::GregorianCalendar>(tz.clone(), icu::Locale("en_US_POSIX"), status);
  if (U_FAILURE(status)) return nullptr;
  return cal;
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

struct DayFormatter::Impl {
  std::string identifier;
  std::unique_ptr<icu::TimeZone> zone;
  std::unique_ptr<icu::SimpleDateFormat> format;  // made on first need: days are mostly written by arithmetic

  icu::SimpleDateFormat* formatter() {
    if (format) return format.get();
    UErrorCode status = U_ZERO_ERROR;
    auto f = std::make_unique<icu::SimpleDateFormat>(UNICODE_STRING_SIMPLE("yyyy-MM-dd"), icu::Locale("en_US_POSIX"),
                                                     status);
    auto cal = gregorian(*zone);
    if (U_FAILURE(status) || !cal) return nullptr;
    f->adoptCalendar(cal.release());
    format = std::move(f);
    return format.get();
  }
};

std::optional<DayFormatter> DayFormatter::make(std::string_view zoneId) {
  auto tz = zone(zoneId);
  if (!tz) return std::nullopt;
  DayFormatter f;
  f.impl_ = std::make_shared<Impl>();
  f.impl_->identifier = zoneId;
  f.impl_->zone = std::move(tz);
  return f;
}

std::string DayFormatter::string(double date) const {
  if (std::isfinite(date) && date >= gregorianChange + 86400 && date < arithmeticDayLimit) {
    // The zone's offset at the date and civil arithmetic give the formatter's text without it.
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    impl_->zone->getOffset(date * 1000.0, false, raw, dst, status);
    if (U_SUCCESS(status)) {
      const double local = std::floor(date + (raw + dst) / 1000.0);
      const auto [y, m, d] = civil::civilFromDays(static_cast<std::int64_t>(std::floor(local / 86400)));
      return dayDigits(y, m, d);
    }
  }
  icu::SimpleDateFormat* f = impl_->formatter();
  if (!f) return "";
  icu::UnicodeString out;
  f->format(date * 1000.0, out);
  return utf8(out);
}

std::optional<double> DayFormatter::date(std::string_view text) const {
  icu::SimpleDateFormat* f = impl_->formatter();
  if (!f) return std::nullopt;
  icu::ParsePosition position(0);
  const UDate parsed = f->parse(
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), position);
  if (position.getErrorIndex() >= 0 || position.getIndex() == 0) return std::nullopt;
  // The parse lands on some instant of the day (after a skipped midnight, the hour after it); the
  // day's first instant is what a day names.
  auto calendar = ZoneCalendar::make(impl_->identifier);
  if (!calendar) return std::nullopt;
  return calendar->startOfDay(parsed / 1000.0);
}

struct ZoneCalendar::Impl {
  std::unique_ptr<icu::GregorianCalendar> calendar;
  std::unique_ptr<icu::TimeZone> zone;
  const icu::BasicTimeZone* rules = nullptr;  // the zone's transitions, when it has them

  std::optional<int32_t> offset(double date) const {
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(date * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status)) return std::nullopt;
    return raw + dst;
  }

  // The first instant of the local day `day` (days since 1970 on the zone's clock) by arithmetic,
  // when the zone's offset there is `hint` milliseconds and it has not changed in the two days
  // before: then no earlier instant falls in that day. Nothing otherwise (the calendar decides).
  std::optional<double> plainMidnight(std::int64_t day, int32_t hint) const {
    if (!rules) return std::nullopt;
    const double m = static_cast<double>(day) * 86400.0 - hint / 1000.0;
    if (offset(m) != hint) return std::nullopt;
    icu::TimeZoneTransition last;
    if (rules->getPreviousTransition(m * 1000.0, true, last) && last.getTime() > (m - quietBefore) * 1000.0)
      return std::nullopt;
    return m;
  }

  // Two days: more than any change of a zone's offset.
  static constexpr double quietBefore = 2 * 86400.0;
  // Dates within this many seconds of 1970 take the arithmetic path.
  static constexpr double plainRange = 1e11;
};

std::optional<ZoneCalendar> ZoneCalendar::make(std::string_view zoneId) {
  auto tz = zone(zoneId);
  if (!tz) return std::nullopt;
  auto cal = gregorian(*tz);
  if (!cal) return std::nullopt;
  // A day's start skipped by a change begins at the first valid instant after it.
  cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  ZoneCalendar c;
  c.impl_ = std::make_shared<Impl>();
  c.impl_->calendar = std::move(cal);
  c.impl_->rules = dynamic_cast<const icu::BasicTimeZone*>(tz.get());
  c.impl_->zone = std::move(tz);
  return c;
}

namespace {

// Sets the calendar to the midnight `days` after the day containing `date` and reads it.
std::optional<double> midnightAfter(icu::GregorianCalendar& cal, double date, int days) {
  if (!std::isfinite(date)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(date * 1000.0, status);
  const int32_t day = cal.get(UCAL_DATE, status);
  if (U_FAILURE(status)) return std::nullopt;
  cal.set(UCAL_DATE, day + days);
  cal.set(UCAL_HOUR_OF_DAY, 0);
  cal.set(UCAL_MINUTE, 0);
  cal.set(UCAL_SECOND, 0);
  cal.set(UCAL_MILLISECOND, 0);
  const UDate out = cal.getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return out / 1000.0;
}

}  // namespace

// Most days begin where arithmetic on the zone's offset says; the calendar settles the days near a
// change of offset, where a midnight may be skipped or come twice.
std::optional<double> ZoneCalendar::startOfDay(double date) const {
  if (std::isfinite(date) && std::fabs(date) < Impl::plainRange) {
    if (auto off = impl_->offset(date)) {
      const auto day = static_cast<std::int64_t>(std::floor((date + *off / 1000.0) / 86400.0));
      if (auto m = impl_->plainMidnight(day, *off)) return m;
    }
  }
  return midnightAfter(*impl_->calendar, date, 0);
}

std::optional<DayInterval> ZoneCalendar::dayInterval(double date) const {
  if (std::isfinite(date) && std::fabs(date) < Impl::plainRange) {
    if (auto off = impl_->offset(date)) {
      const auto day = static_cast<std::int64_t>(std::floor((date + *off / 1000.0) / 86400.0));
      auto start = impl_->plainMidnight(day, *off);
      auto next = start ? impl_->offset(*start + 86400.0) : std::nullopt;
      auto end = next ? impl_->plainMidnight(day + 1, *next) : std::nullopt;
      if (start && end) return DayInterval{*start, *end};
    }
  }
  auto start = midnightAfter(*impl_->calendar, date, 0);
  auto end = midnightAfter(*impl_->calendar, date, 1);
  if (!start || !end) return std::nullopt;
  return DayInterval{*start, *end};
}

std::optional<Components> ZoneCalendar::components(double date) const {
  if (!std::isfinite(date)) return std::nullopt;
  icu::GregorianCalendar& cal = *impl_->calendar;
  UErrorCode status = U_ZERO_ERROR;
  const double millis = std::floor(date * 1000.0);
  cal.setTime(millis, status);
  Components c;
  c.year = cal.get(UCAL_EXTENDED_YEAR, status);
  c.month = cal.get(UCAL_MONTH, status) + 1;
  c.day = cal.get(UCAL_DATE, status);
  c.hour = cal.get(UCAL_HOUR_OF_DAY, status);
  c.minute = cal.get(UCAL_MINUTE, status);
  c.second = cal.get(UCAL_SECOND, status);
  c.nanosecond = static_cast<std::int64_t>(std::llround((date * 1000.0 - millis) * 1e6)) +
                 static_cast<std::int64_t>(cal.get(UCAL_MILLISECOND, status)) * 1000000;
  if (U_FAILURE(status)) return std::nullopt;
  return c;
}

std::optional<double> ZoneCalendar::date(const Components& c) const {
  constexpr std::int64_t yearLimit = 5000000;  // within the calendar's range, with room for the fields
  if (c.year < -yearLimit || c.year > yearLimit || c.month < 1 || c.month > 12 || c.nanosecond < 0 ||
      c.nanosecond >= 1000000000)
    return std::nullopt;
  icu::GregorianCalendar& cal = *impl_->calendar;
  if (!c.hour) {
    Components midday = c;
    midday.hour = 12;
    auto noon = date(midday);
    if (!noon) return std::nullopt;
    return midnightAfter(cal, *noon, 0);
  }
  cal.clear();
  // Wall times read as the system's calendar reads them: a repeated one as its later instant, a
  // skipped one with the offset before the change.
  cal.setRepeatedWallTimeOption(UCAL_WALLTIME_LAST);
  cal.setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
  cal.set(UCAL_EXTENDED_YEAR, static_cast<int32_t>(c.year));
  cal.set(UCAL_MONTH, c.month - 1);
  cal.set(UCAL_DATE, c.day);
  cal.set(UCAL_HOUR_OF_DAY, *c.hour);
  cal.set(UCAL_MINUTE, c.minute);
  cal.set(UCAL_SECOND, c.second);
  cal.set(UCAL_MILLISECOND, 0);
  UErrorCode status = U_ZERO_ERROR;
  const UDate out = cal.getTime(status);
  cal.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  cal.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  if (U_FAILURE(status)) return std::nullopt;
  return out / 1000.0 + static_cast<double>(c.nanosecond) / 1e9;
}

}  // namespace dates
