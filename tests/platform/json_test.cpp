#include "platform/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(JsonParse, AcceptsOneValueAndRejectsEverythingElse) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {R"({"id":1,"op":"front"})", true},
      {R"(  {"a":[1,2,{"b":null}]}  )", true},
      {"[]", true},
      {"3", true},
      {"", false},
      {"{", false},
      {R"({"a":1} {"b":2})", false},
      {R"({"a":1,})", false},
      {"{\"a\":\"\xff\"}", false},          // invalid UTF-8 inside a string
      {"{\"a\":\"\xed\xa0\x80\"}", false},  // an encoded surrogate
      {std::string("{\"a\":1}\0", 8), false},
      {"\xef\xbb\xbf{}", false},  // a byte-order mark before the value
      {R"({"a":NaN})", false},
      {R"({'a':1})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(json::parse(c.text).has_value(), c.ok) << c.text;
}

TEST(JsonParse, RepeatedKeyKeepsTheLastValue) {
  auto v = json::parse(R"({"op":"hit","op":"front"})");
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["op"], "front");
}

TEST(JsonParse, DeepNestingFailsInsteadOfOverflowing) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  EXPECT_FALSE(json::parse(deep));
  // The limit itself, for arrays and objects alike.
  auto nested = [](std::size_t levels, const std::string& open, const std::string& close) {
    std::string t;
    for (std::size_t i = 0; i < levels; ++i) t += open;
    t += "1";
    for (std::size_t i = 0; i < levels; ++i) t += close;
    return t;
  };
  EXPECT_TRUE(json::parse(nested(json::maxDepth, "[", "]")));
  EXPECT_FALSE(json::parse(nested(json::maxDepth + 1, "[", "]")));
  EXPECT_TRUE(json::parse(nested(json::maxDepth, "{\"k\":", "}")));
  EXPECT_FALSE(json::parse(nested(json::maxDepth + 1, "{\"k\":", "}")));
}

TEST(JsonParse, NumbersBeyondRange) {
  // Out of double range: refused. Integers beyond 64 bits: read approximately, as doubles.
  EXPECT_FALSE(json::parse("1e400"));
  EXPECT_FALSE(json::parse("[-1e400]"));
  struct Case {
    const char* text;
    double value;
  } approximate[] = {
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      {"18446744073709551616", 18446744073709551616.0},
      {"-9223372036854775809", -9223372036854775809.0},
      {"0.0000000000000000000000000000000001", 1e-34},
  };
  for (const auto& c : approximate) {
    auto v = json::parse(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_TRUE(v->is_number_float()) << c.text;
    EXPECT_EQ(v->get<double>(), c.value) << c.text;
  }
  EXPECT_EQ(json::parse("18446744073709551615"), Json(std::numeric_limits<std::uint64_t>::max()));
  EXPECT_EQ(json::parse("-9223372036854775808"), Json(std::numeric_limits<std::int64_t>::min()));
  auto mixed = json::parse(R"({"big":123456789012345678901234567890,"op":"a","op":"b"})");
  ASSERT_TRUE(mixed);
  EXPECT_EQ((*mixed)["op"], "b");
}

TEST(JsonIntegral, IntegralValuesThatFitOnly) {
  EXPECT_EQ(json::integral(Json(3)), 3);
  EXPECT_EQ(json::integral(Json(3.0)), 3);
  EXPECT_EQ(json::integral(Json(-0.0)), 0);
  EXPECT_FALSE(json::integral(Json(3.5)));
  EXPECT_FALSE(json::integral(Json(1e300)));
  EXPECT_FALSE(json::integral(Json(std::numeric_limits<std::uint64_t>::max())));
  EXPECT_FALSE(json::integral(Json("3")));
  EXPECT_FALSE(json::integral(Json(true)));
  EXPECT_FALSE(json::integral(Json(nullptr)));
}

TEST(JsonSerialize, RefusesWhatTheSystemSerialiserRefuses) {
  EXPECT_FALSE(json::serialize({{"x", std::nan("")}}));
  EXPECT_FALSE(json::serialize({{"x", Json::array({1, std::numeric_limits<double>::infinity()})}}));
  EXPECT_FALSE(json::serialize({{"x", "bad \xc3"}}));
  EXPECT_FALSE(json::serialize({{"bad \xff key", 1}}));
  EXPECT_EQ(json::serialize({{"id", 3}, {"status", "ok"}}), R"({"id":3,"status":"ok"})");
  EXPECT_EQ(json::serialize({{"t", "caf\xc3\xa9 \xf0\x9f\x98\x80"}}), "{\"t\":\"caf\xc3\xa9 \xf0\x9f\x98\x80\"}");
}

TEST(JsonSerialize, RoundTripsThroughParse) {
  Json v = {{"a", 1.5}, {"b", Json::array({1, "two", nullptr, false})}, {"c", {{"d", -7}}}};
  auto text = json::serialize(v);
  ASSERT_TRUE(text);
  EXPECT_EQ(json::parse(*text), v);
}

}  // namespace
