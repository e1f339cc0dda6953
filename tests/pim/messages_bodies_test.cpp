// Archived bodies, dates and chat names.
#include "pim/messages.h"
#include "tools/messages-store/store.h"

#include <gtest/gtest.h>

namespace pimtest {
namespace {

using MessagesApp::attributedText;

Bytes bytes(std::initializer_list<int> list) {
  Bytes b;
  for (int v : list) b.push_back(static_cast<unsigned char>(v));
  return b;
}
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes ascii(std::string_view s) { return Bytes(s.begin(), s.end()); }

const Bytes marker = ascii("NSString");

// After the marker, the record has to begin with 0x2B within the next eight bytes. Then comes the
// length in bytes: a plain byte below 0x80, 0x81 with two little-endian bytes, or 0x82 with four.
// So 81 2C 01 means 0x012C, or 300. The first 0x2B decides: when its length or text is bad the
// result is nullopt, and no later record is tried.
TEST(MessagesBodies, AttributedText) {
  const Bytes word = ascii("hello");
  const Bytes text300(300, 'z');
  // Sizes 1,000 and 70,000 lie on either side of 65,535, the most a two-byte length can hold. The
  // multi-byte text has four characters but a length of 6, because two of them take two bytes
  // each. The text with a NUL is built with an explicit size, as a plain literal would end at the
  // NUL.
  struct Case {
    std::string name;
    Bytes body;
    // nullopt means no readable text; an empty string comes from a record of length 0, which is a
    // valid result.
    std::optional<std::string> text;
  } cases[] = {
      {"the archive Messages writes", archivedBody("hi there"), "hi there"},
      {"two-byte length", archivedBody(std::string(1000, 'q')), std::string(1000, 'q')},
      {"four-byte length", archivedBody(std::string(70000, 'r')), std::string(70000, 'r')},
      {"84 84 84 01 before the record", marker + bytes({0x84, 0x84, 0x84, 0x01, 0x2B, 5}) + word, "hello"},
      {"record at the eighth byte", marker + bytes({1, 2, 3, 4, 5, 6, 7, 0x2B, 5}) + word, "hello"},
      {"record at the ninth byte", marker + bytes({1, 2, 3, 4, 5, 6, 7, 8, 0x2B, 5}) + word, std::nullopt},
      {"81 2C 01 announces 300 bytes", marker + bytes({0x2B, 0x81, 0x2C, 0x01}) + text300, std::string(300, 'z')},
      {"82 announces a 32-bit length", marker + bytes({0x2B, 0x82, 5, 0, 0, 0}) + word, "hello"},
      {"length byte 83", marker + bytes({0x2B, 0x83, 5}) + word, std::nullopt},
      {"length byte 90", marker + bytes({0x2B, 0x90, 5}) + word, std::nullopt},
      {"length byte 80", marker + bytes({0x2B, 0x80}) + word, std::nullopt},
      {"length past the end", marker + bytes({0x2B, 6}) + word, std::nullopt},
      {"two-byte length cut", marker + bytes({0x2B, 0x81, 5}), std::nullopt},
      {"four-byte length cut", marker + bytes({0x2B, 0x82, 5, 0, 0}), std::nullopt},
      {"no length byte", marker + bytes({0x2B}), std::nullopt},
      {"invalid UTF-8", marker + bytes({0x2B, 2, 0xC3, 0x28}), std::nullopt},
      {"invalid UTF-8, then another record", marker + bytes({0x2B, 2, 0xC3, 0x28, 0x2B, 1, 'a'}), std::nullopt},
      {"length past the end, then another record", marker + bytes({0x2B, 0x7F, 0x2B, 1, 'a'}), std::nullopt},
      {"empty text", marker + bytes({0x2B, 0}), ""},
      {"marker in the last 8 bytes", bytes({1, 2}) + marker, std::nullopt},
      {"marker alone", marker, std::nullopt},
      {"no marker", ascii("NSStrin") + bytes({0x2B, 1, 'a'}), std::nullopt},
      {"empty", Bytes{}, std::nullopt},
      {"only the first marker counts", marker + bytes({1, 1, 1, 1, 1, 1, 1, 1, 1}) + marker + bytes({0x2B, 1, 'a'}),
       std::nullopt},
      {"the first 0x2B is the only one tried", marker + bytes({0x2B, 0x90, 0x2B, 1, 'a'}), std::nullopt},
      {"multi-byte text", marker + bytes({0x2B, 6}) + ascii("Gr\xC3\xBC\xC3\x9F"), "Gr\xC3\xBC\xC3\x9F"},
      {"NUL inside the text", marker + bytes({0x2B, 3, 'a', 0, 'b'}), std::string("a\0b", 3)},
  };
  for (const auto& k : cases) EXPECT_EQ(attributedText(k.body), k.text) << k.name;
}

// Small values are seconds since 2001 and large ones nanoseconds, so 700,000,000 and the same
// number times 1e9 give one date. 1,000,000,000,001 is already read as nanoseconds: about 1,000 s,
// or 16 min 40 s. A fraction of .999999 is cut off. Zero, negative and missing values give no
// stamp.
TEST(MessagesBodies, AppleDate) {
  struct Case {
    std::optional<std::int64_t> value;
    std::optional<std::string> stamp;
  } cases[] = {
      {1, "2001-01-01T00:00:01Z"},
      {700'000'000, "2023-03-08T20:26:40Z"},
      {700'000'000'000'000'000, "2023-03-08T20:26:40Z"},
      {700'000'000'999'999'000, "2023-03-08T20:26:40Z"},
      // The division is a double's: this many nanoseconds round up to the next whole second.
      {700'000'000'999'999'999, "2023-03-08T20:26:41Z"},
      {1'000'000'000'001, "2001-01-01T00:16:40Z"},
      {0, std::nullopt},
      {-1, std::nullopt},
      {INT64_MIN, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& k : cases) EXPECT_EQ(MessagesApp::appleDate(k.value), k.stamp) << k.value.value_or(0);
}

// The display name wins when it is non-empty text, even a single space; otherwise the identifier
// is used if it is text, and failing that the empty string. Numbers and blobs do not count as
// text.
TEST(MessagesBodies, ChatName) {
  using MessagesApp::Value;
  struct Case {
    Value displayName, identifier;
    std::string name;
  } cases[] = {
      {std::string("Family"), std::string("chat1"), "Family"},
      {std::string(""), std::string("+15550101"), "+15550101"},
      {std::string(" "), std::string("+15550101"), " "},
      {std::monostate{}, std::string(""), ""},
      {std::monostate{}, std::monostate{}, ""},
      {std::int64_t{5}, std::int64_t{6}, ""},
      {MessagesApp::Blob{'A'}, std::string("id"), "id"},
  };
  for (const auto& k : cases) EXPECT_EQ(MessagesApp::chatName(k.displayName, k.identifier), k.name) << k.name;
}

TEST(MessagesBodies, Blank) {
  EXPECT_TRUE(MessagesApp::isBlank(""));
  // Besides ASCII white space, the string holds U+FFFC, U+0085, U+2028 and U+3000. U+FFFC is not
  // white space in Unicode but counts as blank here.
  EXPECT_TRUE(MessagesApp::isBlank(" \t\n\r\xEF\xBF\xBC\xC2\x85\xE2\x80\xA8\xE3\x80\x80"));
  EXPECT_FALSE(MessagesApp::isBlank(" a "));
  EXPECT_FALSE(MessagesApp::isBlank("\xE2\x80\x8B"));  // zero-width space is not white space
}

}  // namespace
}  // namespace pimtest
