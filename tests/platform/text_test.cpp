#include "platform/text.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

const std::string grinning = "\xf0\x9f\x98\x80";  // U+1F600, two UTF-16 units
const std::string eAcute = "\xc3\xa9";            // U+00E9
const std::string eCombining = "e\xcc\x81";       // e + U+0301
const std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";  // ZWJ sequence

TEST(TextLength, CountsUtf16Units) {
  EXPECT_EQ(text::utf16Length(""), 0u);
  EXPECT_EQ(text::utf16Length("abc"), 3u);
  EXPECT_EQ(text::utf16Length(eAcute), 1u);
  EXPECT_EQ(text::utf16Length(grinning), 2u);
  EXPECT_EQ(text::utf16Length(family), 8u);
}

TEST(TextPrefix, NeverSplitsASurrogatePair) {
  const std::string s = "ab" + grinning + "c";
  EXPECT_EQ(text::utf16Prefix(s, 2), "ab");
  EXPECT_EQ(text::utf16Prefix(s, 3), "ab");  // the cut would fall inside the pair
  EXPECT_EQ(text::utf16Prefix(s, 4), "ab" + grinning);
  EXPECT_EQ(text::utf16Prefix(s, 99), s);
}

TEST(TextGraphemes, ClustersAreUserPerceivedCharacters) {
  EXPECT_EQ(text::graphemeCount(""), 0u);
  EXPECT_EQ(text::graphemeCount("a\r\nb"), 3u);
  EXPECT_EQ(text::graphemeCount(eCombining + family + "x"), 3u);
  EXPECT_EQ(text::graphemePrefix(eCombining + family + "x", 2), eCombining + family);
  EXPECT_EQ(text::graphemePrefix("abc", 0), "");
  EXPECT_EQ(text::graphemePrefix("abc", 10), "abc");
}

TEST(TextEquality, CanonicalEquivalenceButExactOtherwise) {
  EXPECT_TRUE(text::canonicallyEqual(eAcute, eCombining));
  EXPECT_TRUE(text::canonicallyEqual("abc", "abc"));
  EXPECT_FALSE(text::canonicallyEqual("abc", "ABC"));
  EXPECT_FALSE(text::canonicallyEqual("a b", "a  b"));
  EXPECT_FALSE(text::canonicallyEqual(eAcute, "e"));
}

TEST(TextEquality, CaseInsensitiveIgnoresOnlyCase) {
  EXPECT_TRUE(text::caseInsensitiveEqual("Safari", "SAFARI"));
  EXPECT_TRUE(
      text::caseInsensitiveEqual("\xc3\x89"
                                 "cole",
                                 eCombining + "cole"));  // É vs é, decomposed
  EXPECT_TRUE(
      text::caseInsensitiveEqual("Stra\xc3\x9f"
                                 "e",
                                 "STRASSE"));
  EXPECT_FALSE(text::caseInsensitiveEqual("Safari", "Safari "));
  EXPECT_FALSE(text::caseInsensitiveEqual("resume", "r" + eAcute + "sum" + eAcute));
}

TEST(TextEquality, CaseInsensitiveContainsMatchesWholeCharactersOnly) {
  const std::string eAcuteNfc = "\xc3\xa9";
  struct Case {
    std::string haystack, needle;
    bool found;
  };
  const Case cases[] = {
      {"Anna.Smith@Example.com", "smith@example", true},
      {"anna@example.com", "bob", false},
      {"anna@example.com", "", true},
      {"ANA@CAF" + eAcuteNfc + ".FR", "ana@caf" + eCombining, true},  // NFC address, NFD query
      {"ana@caf" + eCombining + ".fr", "ANA@CAF" + eAcuteNfc, true},  // NFD address, NFC query
      {"ana@caf" + eAcuteNfc + ".fr", "ana@cafe", false},             // would end inside é
      {"ana@caf" + eCombining + ".fr", "ana@cafe", false},
      {"ana@caf" + eCombining + ".fr", "\xcc\x81.fr", false},  // would start inside é
      {"cafe@caf" + eAcuteNfc + ".fr", "cafe", true},          // a later whole match is found
      {"caf" + eAcuteNfc + "@cafe.fr", "cafe", true},          // past a partial one
      {"\xe2\x84\xaa"
       "ate@x.org",
       "kate", true},  // KELVIN SIGN folds to k
      {"kate@x.org",
       "\xe2\x84\xaa"
       "ATE",
       true},
      {"STRASSE@x.de",
       "stra\xc3\x9f"
       "e",
       true},
      {"line\r\nnext", "\nnext", false},  // CR LF is one character
      {"line\r\nnext", "\r\nnext", true},
      {"line\r\nnext", "line\r", false},
      {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", "\xf0\x9f\x91\x8d", false},  // thumbs up inside a toned one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::caseInsensitiveContains(c.haystack, c.needle), c.found) << c.haystack << " / " << c.needle;
    EXPECT_EQ(text::CaseInsensitiveNeedle(c.needle).foundIn(c.haystack), c.found) << c.haystack << " / " << c.needle;
  }
}

TEST(TextEquality, APreparedKeyComparesAsCaseInsensitiveEqual) {
  const std::string kelvin = "\xe2\x84\xaa";  // KELVIN SIGN folds to k
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"Safari", "SAFARI"},
      {"Safari", "Safari "},
      {"Stra\xc3\x9f"
       "e",
       "STRASSE"},
      {"STRASSE",
       "stra\xc3\x9f"
       "e"},
      {"\xc3\x89"
       "cole",
       eCombining + "COLE"},
      {"resume", "r" + eAcute + "sum" + eAcute},
      {kelvin + "ilo", "KILO"},
      {"kilo", kelvin + "ILO"},
      {"", ""},
      {"a", ""},
      {"Notes", "notes"},
      {"I", "\xc4\xb1"},
  };
  for (const auto& [a, b] : pairs) {
    EXPECT_EQ(text::CaseInsensitiveKey(a).equals(b), text::caseInsensitiveEqual(a, b)) << a << " / " << b;
    EXPECT_EQ(text::CaseInsensitiveKey(b).equals(a), text::caseInsensitiveEqual(b, a)) << b << " / " << a;
  }
  EXPECT_TRUE(text::CaseInsensitiveKey(kelvin + "ilo").equals("kilo"));
}

TEST(TextWhitespace, TheSystemSet) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', char32_t(0x85), char32_t(0xA0), char32_t(0x2028),
                     char32_t(0x2029), char32_t(0x3000), char32_t(0x2009)})
    EXPECT_TRUE(text::isWhitespace(c)) << std::hex << unsigned(c);
  for (char32_t c : {U'a', char32_t(0x200B), char32_t(0xFFFC), char32_t(0x1C), char32_t(0xFEFF)})
    EXPECT_FALSE(text::isWhitespace(c)) << std::hex << unsigned(c);
  EXPECT_EQ(text::trim(" \t\xe3\x80\x80hi there\r\n\xc2\x85"), "hi there");
  EXPECT_EQ(text::trim("   "), "");
  EXPECT_EQ(text::trim("\xef\xbf\xbc x \xef\xbf\xbc", [](char32_t c) { return c == 0xFFFC || text::isWhitespace(c); }),
            "x");
}

TEST(TextDigits, DecimalDigitsOfAnyScript) {
  EXPECT_EQ(text::decimalDigitValue(U'7'), 7);
  EXPECT_EQ(text::decimalDigitValue(char32_t(0x0663)), 3);  // Arabic-Indic three
  EXPECT_EQ(text::decimalDigitValue(char32_t(0xFF19)), 9);  // full-width nine
  EXPECT_EQ(text::decimalDigitValue(char32_t(0x096A)), 4);  // Devanagari four
  EXPECT_FALSE(text::decimalDigitValue(char32_t(0x00B2)));  // superscript two is not Decimal
  EXPECT_FALSE(text::decimalDigitValue(char32_t(0x2163)));  // Roman numeral four
  EXPECT_FALSE(text::decimalDigitValue(U'x'));
}

TEST(TextUtf8, Validity) {
  EXPECT_TRUE(text::isValidUtf8("plain " + grinning));
  EXPECT_FALSE(text::isValidUtf8("\xc0\xaf"));  // overlong
  EXPECT_FALSE(text::isValidUtf8("\xed\xa0\x80"));
  EXPECT_FALSE(text::isValidUtf8("\xf4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(text::isValidUtf8("abc\xe2\x82"));
  std::string out;
  text::appendUtf8(out, 0x1F600);
  EXPECT_EQ(out, grinning);
}

}  // namespace
