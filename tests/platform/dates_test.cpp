#include "platform/dates.h"

#include <gtest/gtest.h>

namespace {

TEST(DatesIso8601, WritesUtcWholeSecondsWithZ) {
  EXPECT_EQ(dates::iso8601(1678307200), "2023-03-08T20:26:40Z");
  EXPECT_EQ(dates::iso8601(1678307200.999), "2023-03-08T20:26:40Z");
  EXPECT_EQ(dates::iso8601(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(dates::iso8601(-0.5), "1969-12-31T23:59:59Z");
  EXPECT_EQ(dates::iso8601(978307200), "2001-01-01T00:00:00Z");
  EXPECT_EQ(dates::iso8601(951782400), "2000-02-29T00:00:00Z");
}

TEST(DatesIso8601, ReadsInternetDateTimeOnly) {
  EXPECT_EQ(dates::parseIso8601("2023-03-08T20:26:40Z"), 1678307200);
  EXPECT_EQ(dates::parseIso8601("2023-03-08T21:26:40+01:00"), 1678307200);
  EXPECT_EQ(dates::parseIso8601("2023-03-08T15:26:40-05:00"), 1678307200);
  for (const char* bad : {"2023-03-08", "2023-03-08T20:26:40", "2023-03-08 20:26:40Z", "2023-02-29T00:00:00Z",
                          "2023-13-01T00:00:00Z", "2023-03-08T24:00:00Z", "2023-03-08T20:26:40.5Z",
                          "2023-03-08T20:26:40Zjunk", "", "yyyy-MM-ddTHH:mm:ssZ"})
    EXPECT_FALSE(dates::parseIso8601(bad)) << bad;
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
  EXPECT_EQ(dates::dayText(1678307200, "Asia/Tokyo"), "2023-03-09");
  EXPECT_FALSE(dates::dayText(0, "Nowhere/Land"));
}

}  // namespace
