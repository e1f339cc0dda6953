#include "platform/json.h"
#include "platform/foundation/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace {

// The helpers' reader reads the text as the plain reader does: both refuse it, or both give the
// same value, written out the same way.
void expectReadAsThePlainReaderReads(std::string_view text) {
  auto v = json::parse(text);
  auto plain = json::parsePlain(text);
  EXPECT_EQ(v.has_value(), plain.has_value()) << text;
  if (v && plain) {
    EXPECT_EQ(*v, *plain) << text;
    EXPECT_EQ(v->dump(), plain->dump()) << text;
  }
}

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

// Malformed numbers are refused as the plain reader refuses them, wherever they stand; the same
// shapes inside strings, or beside a number beyond range, change nothing.
TEST(JsonParse, MalformedNumbersAreRefusedAsThePlainReaderRefusesThem) {
  const char* texts[] = {
      "100w",
      "[1.]",
      "{\"a\":01}",
      "[-]",
      "[--1]",
      "[1e]",
      "[1e+]",
      "[.5]",
      "[1.5.2]",
      "{\"a\":1x}",
      "[1,2,3-]",
      "{\"a\":\"\\\"\",\"b\":7q}",
      "[1e400,2w]",
      "{\"a\":-0}",
      "[0,-0.0e-0,1E+2]",
      "{\"1w\":\"01 1. -\"}",
      "{\"a\":\"x\\\\\",\"b\":1e400}",
      "[\"\\\"\",123456789012345678901234567890]",
      "[1]x",
      "123456789012345678901234567890 1",
  };
  for (const char* text : texts) expectReadAsThePlainReaderReads(text);
  EXPECT_FALSE(json::parse("100w"));
  EXPECT_FALSE(json::parse(R"({"a":"\"","b":7q})"));
  EXPECT_TRUE(json::parse(R"(["\"",123456789012345678901234567890])"));
  EXPECT_TRUE(json::parse(R"({"1w":"01 1. -"})"));
}

// Integers beyond 64 bits read as the plain reader reads them, wherever they stand and whatever
// stands beside them: each the double nearest it, the 64-bit limits themselves integers, the
// digits inside strings untouched, and the text refused where anything else in it is refused.
TEST(JsonParse, IntegersBeyond64BitsReadAsThePlainReaderReadsThem) {
  // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) of a text put before another.
  const std::string beyondDouble = std::string("1").append(400, '0');
  const std::string texts[] = {
      "18446744073709551616",
      "[18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809]",
      "{\"a\":99999999999999999999,\"b\":\"99999999999999999999\",\"99999999999999999999\":1}",
      "{\"a\" : [ 123456789012345678901234567890 ,\n\t-123456789012345678901234567890 ] }",
      "[9007199254740993000000, 9007199254740993, 1.5, 1e3, -0, 0]",
      "[\"\\\"99999999999999999999\", 99999999999999999999]",
      "{\"a\":{\"b\":[[[100000000000000000000000000000000000000000000000000000000000000]]]}}",
      "[99999999999999999999,1e400]",
      "[99999999999999999999,2w]",
      "[99999999999999999999,[1,2]",
      "[99999999999999999999] x",
      "[99999999999999999999,\"\xff\"]",
      "{\"a\":99999999999999999999,\"a\":2}",
      std::string("[").append(beyondDouble).append("]"),
      std::string("[").append(beyondDouble).append(".0]"),
      "[0e99999999999999999999, 99999999999999999999]",
      "{\"a\": 99999999999999999999, \"b\"= [1]}",
      "{\"a\": [99999999999999999999, true], \"b\": [1,]}",
      "[99999999999999999999, {\"a\" 1}]",
      "[99999999999999999999, nul]",
      "[99999999999999999999, \"a\\x\"]",
      "[99999999999999999999, \"a]",
      "[99999999999999999999] [",
      "[99999999999999999999, 1e400, x]",
      "{\"a\": 99999999999999999999, \"b\": 1.0e400, \"c\": [}",
  };
  for (const std::string& text : texts) expectReadAsThePlainReaderReads(text);
  auto v = json::parse("[18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809]");
  ASSERT_TRUE(v);
  EXPECT_TRUE((*v)[0].is_number_unsigned());
  EXPECT_TRUE((*v)[1].is_number_float());
  EXPECT_EQ((*v)[1].get<double>(), 18446744073709551616.0);
  EXPECT_TRUE((*v)[2].is_number_integer());
  EXPECT_TRUE((*v)[3].is_number_float());
  auto kept = json::parse(R"({"a":99999999999999999999,"b":"99999999999999999999"})");
  ASSERT_TRUE(kept);
  EXPECT_EQ((*kept)["b"], "99999999999999999999");
  EXPECT_FALSE(json::parse("[99999999999999999999,1e400]"));
  EXPECT_FALSE(json::parse("[99999999999999999999,[1,2]"));
}

// A number beyond a double's range refuses the text, as the plain reader refuses it where it reads
// it as a value, whatever stands beside it: a later value for the same key, integers beyond 64
// bits, a break after it. The same digits inside strings, and numbers that fall to zero, are read.
TEST(JsonParse, NumbersBeyondADoublesRangeRefuseTheText) {
  const std::string beyondDouble = std::string("-").append(310, '9');
  const std::string texts[] = {
      "[1e400]",
      "{\"a\": 22222222222e22222}",
      "{\"a\": 1e400, \"a\": 1}",
      "{\"a\": [1, 2, -1.5E+309]}",
      "[99999999999999999999, 1e400]",
      "[1e400, 99999999999999999999]",
      "{\"a\": 1e400, \"b\": [}",
      "{\"a\": \"1e400\", \"b\": 2e400}",
      "{\"a\": \"1e400\", \"b\": 1e-400}",
      "[1.7976931348623157e308, 1.7976931348623159e308]",
      "[1.7976931348623157e308, 1e-400, 0e99999]",
      "[1e400 x]",
      "{1e400: 1}",
      std::string("[").append(beyondDouble).append("]"),
      std::string("[").append(beyondDouble).append(".5, 99999999999999999999]"),
  };
  for (const std::string& text : texts) expectReadAsThePlainReaderReads(text);
  EXPECT_FALSE(json::parse("{\"a\": 1e400, \"a\": 1}"));
  EXPECT_FALSE(json::parse("[99999999999999999999, 1e400]"));
  EXPECT_TRUE(json::parse("{\"a\": \"1e400\", \"b\": 1e-400}"));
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

// Every text the serialiser writes is the text nlohmann/json's dump writes for the same value:
// escapes, control characters, non-ASCII text, every kind of number, nesting, empty containers.
TEST(JsonSerialize, WritesWhatNlohmannDumpWrites) {
  std::mt19937 random(7);
  const std::string pieces[] = {"a",
                                "Z",
                                " ",
                                "\"",
                                "\\",
                                "/",
                                "\b",
                                "\f",
                                "\n",
                                "\r",
                                "\t",
                                "\x01",
                                "\x1f",
                                "\x7f",
                                "\xc3\xa9",
                                "\xe2\x82\xac",
                                "\xf0\x9f\x98\x80",
                                "\xef\xbf\xbc"};
  auto text = [&] {
    std::string s;
    const auto n = random() % 12;
    for (unsigned i = 0; i < n; ++i) s += pieces[random() % std::size(pieces)];
    if (random() % 5 == 0) s += std::string(1, '\0') + "after";
    return s;
  };
  const double doubles[] = {0.0, -0.0, 1.5, -2.25, 1e300, 1e-300, 0.1, 3.0, 123456789.125, 5e-324};
  std::function<Json(int)> value = [&](int depth) -> Json {
    switch (depth > 3 ? random() % 6 : random() % 8) {
      case 0:
        return nullptr;
      case 1:
        return random() % 2 == 0;
      case 2:
        return static_cast<std::int64_t>(random()) - static_cast<std::int64_t>(random()) * 4096;
      case 3:
        return random() % 2 == 0 ? Json(std::numeric_limits<std::uint64_t>::max() - random())
                                 : Json(std::numeric_limits<std::int64_t>::min() + random());
      case 4:
        return doubles[random() % std::size(doubles)];
      case 5:
        return text();
      case 6: {
        Json a = Json::array();
        for (unsigned i = random() % 4; i > 0; --i) a.push_back(value(depth + 1));
        return a;
      }
      default: {
        Json o = Json::object();
        for (unsigned i = random() % 4; i > 0; --i) o[text()] = value(depth + 1);
        return o;
      }
    }
  };
  for (int i = 0; i < 2000; ++i) {
    const Json v = value(0);
    auto written = json::serialize(v);
    ASSERT_TRUE(written) << v.dump();
    EXPECT_EQ(*written, v.dump(-1, ' ', false, Json::error_handler_t::strict));
  }
  EXPECT_EQ(json::serialize(Json::object()), "{}");
  EXPECT_EQ(json::serialize(Json::array()), "[]");
  EXPECT_EQ(json::serialize({{"k", Json::array({Json::object(), Json::array()})}}), R"({"k":[{},[]]})");
}

// Nested deeper than maxDepth, a value is refused, as parse refuses it.
TEST(JsonSerialize, RefusesNestingDeeperThanTheLimit) {
  Json deep = 1;
  for (std::size_t i = 0; i < json::maxDepth; ++i) deep = Json::array({deep});
  EXPECT_TRUE(json::serialize(deep));
  deep = Json::array({deep});
  EXPECT_FALSE(json::serialize(deep));
}

}  // namespace
