/*
 * Checks conversions between instants and text, days or calendar fields, in both directions and
 * across time zones. Instants are doubles in seconds since 1970 UTC, while ICU counts
 * milliseconds, hence the factors of 1000 where the two meet. Expected values are either fixed
 * instants or answers computed by ICU, which serves as a second opinion on the project's own
 * arithmetic. Formatters and calendars come from make(), whose result is empty for an unknown zone
 * and is checked before most uses. The tests share no fixture, so their order does not matter.
 */
#include "platform/dates.h"

#include <gtest/gtest.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace {

TEST(DatesIso8601, WritesUtcWholeSecondsWithZ) {
  EXPECT_EQ(dates::iso8601(1678307200), "2023-03-08T20:26:40Z");
  // Fractions round down, not towards zero: .999 stays in second 40, and -0.5 falls in the second
  // before 1970.
  EXPECT_EQ(dates::iso8601(1678307200.999), "2023-03-08T20:26:40Z");
  EXPECT_EQ(dates::iso8601(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(dates::iso8601(-0.5), "1969-12-31T23:59:59Z");
  EXPECT_EQ(dates::iso8601(978307200), "2001-01-01T00:00:00Z");
  // Dates far beyond any calendar are written as the farthest the arithmetic holds, never wrapped.
  EXPECT_EQ(dates::iso8601(1e300), dates::iso8601(9007199254740992.0));
  // The bound is 2^53, up to which a double holds every whole number.
  EXPECT_EQ(dates::iso8601(-1e300), dates::iso8601(-9007199254740992.0));
  EXPECT_EQ(dates::iso8601(951782400), "2000-02-29T00:00:00Z");
}

TEST(DatesIso8601, ReadsInternetDateTimeOnly) {
  EXPECT_EQ(dates::parseIso8601("2023-03-08T20:26:40Z"), 1678307200);
  // The offset is taken off to reach UTC: 21:26:40 less one hour, and below 15:26:40 plus five,
  // both give 20:26:40Z.
  EXPECT_EQ(dates::parseIso8601("2023-03-08T21:26:40+01:00"), 1678307200);
  EXPECT_EQ(dates::parseIso8601("2023-03-08T15:26:40-05:00"), 1678307200);
  for (const char* bad :
       {"2023-03-08", "2023-03-08T20:26:40", "2023-03-08 20:26:40Z", "2023-02-29T00:00:00Z", "2023-13-01T00:00:00Z",
        "2023-03-08T24:00:00Z", "2023-03-08T20:26:40.5Z", "2023-03-08T20:26:40Zjunk", "", "yyyy-MM-ddTHH:mm:ssZ"})
    EXPECT_FALSE(dates::parseIso8601(bad)) << bad;
  // The same day is refused above for 2023, which is no leap year.
  EXPECT_TRUE(dates::parseIso8601("2024-02-29T00:00:00Z"));
}

TEST(DatesZones, KnownZonesOffsetsAndDays) {
  EXPECT_TRUE(dates::isKnownTimeZone("Europe/Berlin"));
  EXPECT_TRUE(dates::isKnownTimeZone("UTC"));
  EXPECT_FALSE(dates::isKnownTimeZone("Mars/Olympus"));
  EXPECT_FALSE(dates::isKnownTimeZone(""));
  EXPECT_EQ(dates::gmtOffset("Europe/Berlin", 1678307200), 3600);
  EXPECT_EQ(dates::gmtOffset("Europe/Berlin", 1688307200), 7200);
  EXPECT_EQ(dates::dayText(1678307200, "UTC"), "2023-03-08");
  // 20:26:40Z plus nine hours is 05:26:40 on the next day in Tokyo.
  EXPECT_EQ(dates::dayText(1678307200, "Asia/Tokyo"), "2023-03-09");
  EXPECT_FALSE(dates::dayText(0, "Nowhere/Land"));
}

}  // namespace

namespace {

TEST(DatesIso8601, FractionalSecondsOnlyWithTheOption) {
  EXPECT_EQ(dates::parseIso8601("2025-03-10T09:00:00.250Z", true), 1741597200.25);
  EXPECT_EQ(dates::parseIso8601("2025-03-10T10:00:00.5+01:00", true), 1741597200.5);
  // Doubles of this size lie about 0.00000024 apart, so the last digits are rounded away; the text
  // and the literal must round to the same double.
  EXPECT_EQ(dates::parseIso8601("2025-03-10T09:00:00.123456789Z", true), 1741597200.123456789);
  // The option makes the fraction mandatory rather than optional: one to nine digits after a
  // point, with the zone still required.
  for (const char* bad : {"2025-03-10T09:00:00Z", "2025-03-10T09:00:00.Z", "2025-03-10T09:00:00.1234567890Z",
                          "2025-03-10T09:00:00.25", "2025-03-10T09:00:00,25Z"})
    EXPECT_FALSE(dates::parseIso8601(bad, true)) << bad;
  EXPECT_FALSE(dates::parseIso8601("2025-03-10T09:00:00.250Z", false));
  EXPECT_EQ(dates::parseIso8601("2025-03-10T09:00:00Z", false), 1741597200);
}

TEST(DatesDayFormatter, WritesAsTheFormatterDoesAcrossZonesAndCenturies) {
  // The arithmetic text agrees with the formatter's own, also where the calendar turns Julian.
  for (const char* zone : {"Europe/Berlin", "America/Santiago", "Asia/Kathmandu", "Pacific/Chatham", "GMT"}) {
    auto f = dates::DayFormatter::make(zone);
    ASSERT_TRUE(f) << zone;
    // The first two instants lie either side of ICU's default change from the Julian to the
    // Gregorian calendar, 1582-10-15T00:00:00Z: one day before it and one hour after.
    for (double date : {-12219292800.0 - 86400, -12219292800.0 + 3600, -62135596800.0, 0.0, 951782399.0, 1741564800.0,
                        1757217600.0, 4102444800.0}) {
      UErrorCode status = U_ZERO_ERROR;
      icu::SimpleDateFormat icuFormat(UNICODE_STRING_SIMPLE("yyyy-MM-dd"), icu::Locale("en_US_POSIX"), status);
      // The calendar takes ownership of the zone and the formatter that of the calendar, so
      // neither is deleted here.
      icuFormat.adoptCalendar(new icu::GregorianCalendar(icu::TimeZone::createTimeZone(zone), status));
      icu::UnicodeString out;
      icuFormat.format(date * 1000, out);
      std::string expected;
      out.toUTF8String(expected);
      EXPECT_EQ(f->string(date), expected) << zone << " " << date;
    }
  }
  EXPECT_FALSE(dates::DayFormatter::make("Nowhere/Land"));
}

TEST(DatesDayFormatter, ReadsADayAsItsFirstInstant) {
  struct Case {
    const char* zone;
    const char* day;
    double start;
  } cases[] = {
      {"Asia/Dubai", "2025-03-10", 1741550400},     // 2025-03-09T20:00:00Z
      {"Europe/Berlin", "2025-03-30", 1743289200},  // the change is at 02:00: midnight exists
      // Daylight saving begins at midnight: the day begins at 01:00, the instant of the change.
      {"America/Santiago", "2025-09-07", 1757217600},  // 2025-09-07T04:00:00Z
      {"America/Havana", "2025-03-09", 1741496400},    // 2025-03-09T05:00:00Z
      {"Asia/Beirut", "2025-03-30", 1743285600},       // 2025-03-29T22:00:00Z
  };
  for (const auto& k : cases) {
    auto f = dates::DayFormatter::make(k.zone);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->date(k.day), k.start) << k.zone << " " << k.day;
    // Holds also where the day begins at 01:00: its first instant still reads as that day, not the
    // one before.
    EXPECT_EQ(f->string(k.start), k.day) << k.zone;
  }
  auto f = dates::DayFormatter::make("UTC");
  EXPECT_FALSE(f->date(""));
  EXPECT_FALSE(f->date("March"));
  // Lenient: these read as some day, and differ when written back.
  EXPECT_EQ(f->string(*f->date("2025-3-5")), "2025-03-05");
  // February 2025 has 28 days, so the 30th runs two days over, to 2 March.
  EXPECT_EQ(f->string(*f->date("2025-02-30")), "2025-03-02");
}

TEST(DatesZoneCalendar, DaysOf23And25Hours) {
  struct Case {
    const char* zone;
    double inside;
    double start;
    double hours;
  } cases[] = {
      {"Europe/Berlin", 1743336000, 1743289200, 23},     // 2025-03-30
      {"Europe/Berlin", 1761480000, 1761429600, 25},     // 2025-10-26
      {"America/New_York", 1741536000, 1741496400, 23},  // 2025-03-09
      {"America/Santiago", 1757260800, 1757217600, 23},  // 2025-09-07, no midnight
      {"America/Havana", 1762102800, 1762056000, 25},    // 2025-11-02, 00:00 to 01:00 twice
      {"Asia/Tokyo", 1741597200, 1741532400, 24},
  };
  for (const auto& k : cases) {
    auto cal = dates::ZoneCalendar::make(k.zone);
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal->startOfDay(k.inside), k.start) << k.zone;
    auto day = cal->dayInterval(k.inside);
    ASSERT_TRUE(day);
    EXPECT_EQ(day->start, k.start) << k.zone;
    // Berlin's 30 March runs from 23:00Z on the 29th to 22:00Z on the 30th: 23 hours, or 82800
    // seconds.
    EXPECT_EQ(day->end - day->start, k.hours * 3600) << k.zone;
    EXPECT_EQ(cal->startOfDay(k.start), k.start) << "a midnight is its own day's start";
  }
}

TEST(DatesZoneCalendar, ComponentsAndBack) {
  auto berlin = dates::ZoneCalendar::make("Europe/Berlin");
  auto c = berlin->components(1741597200.25);  // 2025-03-10T09:00:00.25Z
  ASSERT_TRUE(c);
  EXPECT_EQ(c->year, 2025);
  EXPECT_EQ(c->month, 3);
  EXPECT_EQ(c->day, 10);
  EXPECT_EQ(c->hour, 10);
  EXPECT_EQ(c->minute, 0);
  EXPECT_EQ(c->nanosecond, 250000000);
  EXPECT_EQ(berlin->date(*c), 1741597200.25);
  // 02:30 on 26 October 2025 comes twice: the later one; 02:30 on 30 March is skipped: read with
  // the winter offset.
  EXPECT_EQ(berlin->date({2025, 10, 26, 2, 30, 0, 0}), 1761442200);  // 01:30Z
  // The clocks change at 01:00Z, so this instant shows as 03:30 in Berlin, not as the 02:30 asked
  // for.
  EXPECT_EQ(berlin->date({2025, 3, 30, 2, 30, 0, 0}), 1743298200);   // 01:30Z
  // Without an hour the day's midnight is meant, here 23:00Z on 9 March.
  EXPECT_EQ(berlin->date({2025, 3, 10, std::nullopt, 0, 0, 0}), 1741561200);
  EXPECT_FALSE(berlin->date({2025, 13, 1, 0, 0, 0, 0}));
}

TEST(DatesZones, FixedOffsetsAndTheDataVersion) {
  EXPECT_EQ(dates::fixedOffsetZone(0), "GMT");
  EXPECT_EQ(dates::fixedOffsetZone(7200), "GMT+0200");
  // The sign covers hours and minutes together: 12600 seconds are 3 hours 30 minutes. Below, the
  // 30 odd seconds are dropped, since the name has no place for them.
  EXPECT_EQ(dates::fixedOffsetZone(-12600), "GMT-0330");
  EXPECT_EQ(dates::fixedOffsetZone(20700 + 30), "GMT+0545");
  for (int offset : {7200, -12600, 0}) {
    // The names must work as zones in turn and give back the offset they were made from.
    EXPECT_TRUE(dates::isKnownTimeZone(dates::fixedOffsetZone(offset)));
    EXPECT_EQ(dates::gmtOffset(dates::fixedOffsetZone(offset), 1741597200), offset);
  }
  // docs/world-format.md names the version the simulated zones follow.
  EXPECT_EQ(dates::timeZoneDataVersion(), "2022e");
}

}  // namespace

namespace {

// The calendar's own answer: the day's fields set back to midnight, a skipped one read forward.
double calendarMidnight(const char* zone, double date, int days) {
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar cal(icu::TimeZone::createTimeZone(zone), status);
  // A midnight that is skipped becomes the first instant after the gap, such as 01:00 in Santiago;
  // one that comes twice, as in Havana, is taken the first time. Both match where a day starts.
  cal.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  cal.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  cal.setTime(date * 1000, status);
  // The calendar is lenient, so a day past the month's end carries over: the 31st plus one becomes
  // the 1st.
  cal.set(UCAL_DATE, cal.get(UCAL_DATE, status) + days);
  cal.set(UCAL_HOUR_OF_DAY, 0);
  cal.set(UCAL_MINUTE, 0);
  cal.set(UCAL_SECOND, 0);
  cal.set(UCAL_MILLISECOND, 0);
  return cal.getTime(status) / 1000;
}

TEST(DatesZoneCalendar, MidnightsAgreeWithTheCalendarEverywhere) {
  // Zones with changes at midnight, half-hour changes, a skipped day (Apia, 30 December 2011) and
  // odd offsets; every seven hours for fifteen years.
  for (const char* zone : {"Europe/Berlin", "America/Santiago", "America/Havana", "Australia/Lord_Howe", "Pacific/Apia",
                           "Asia/Kathmandu", "America/St_Johns", "Asia/Beirut", "UTC"}) {
    auto cal = dates::ZoneCalendar::make(zone);
    ASSERT_TRUE(cal);
    // The extra 17 seconds shift the time of day, so the roughly 18,800 steps per zone do not keep
    // landing on the same clock times.
    for (double date = 1293840000; date < 1767225600; date += 7 * 3600 + 17) {
      ASSERT_EQ(cal->startOfDay(date), calendarMidnight(zone, date, 0)) << zone << " " << date;
      auto day = cal->dayInterval(date);
      ASSERT_TRUE(day);
      // A day ends where the next existing one starts: in Apia 29 December 2011 ends at the start
      // of the 31st.
      ASSERT_EQ(day->end, calendarMidnight(zone, date, 1)) << zone << " " << date;
    }
  }
}

}  // namespace
