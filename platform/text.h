// Foundation: Unicode text rules (UTF-8 in, UTF-8 out), implemented with ICU on every system.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace text {

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool isValidUtf8(std::string_view s);

// Length in UTF-16 code units, the unit the system's string lengths count in. An ill-formed
// sequence counts one unit.
std::size_t utf16Length(std::string_view s);

// Longest prefix whose UTF-16 length is at most `maxUnits`, never splitting a scalar: a cut that
// would fall between the two halves of a surrogate pair drops the whole pair.
std::string_view utf16Prefix(std::string_view s, std::size_t maxUnits);

// Calls `visit` with each extended grapheme cluster in order until it returns false.
void forEachGrapheme(std::string_view s, const std::function<bool(std::string_view)>& visit);

// Number of extended grapheme clusters.
std::size_t graphemeCount(std::string_view s);

// The first `count` extended grapheme clusters (all of them when there are fewer).
std::string_view graphemePrefix(std::string_view s, std::size_t count);

// Unicode text equality: canonically equivalent texts are equal, anything else is compared exactly.
bool canonicallyEqual(std::string_view a, std::string_view b);

// Localized case-insensitive equality: letter case is ignored (full case folding over the
// canonical decomposition); accents, spaces and punctuation still count.
bool caseInsensitiveEqual(std::string_view a, std::string_view b);

// One side of caseInsensitiveEqual prepared once, for comparing one text with many: equals(b)
// gives caseInsensitiveEqual(text, b), folding only `b`.
class CaseInsensitiveKey {
 public:
  explicit CaseInsensitiveKey(std::string_view text);
  bool equals(std::string_view other) const;

 private:
  std::string text_;
  std::u16string folded_;
};

// True when `needle` occurs in `haystack` ignoring letter case (case-insensitive search). Both
// are compared in their case-folded canonical decomposition, so canonically equivalent forms
// match; a match starts and ends on grapheme boundaries of the haystack's folded form, so part of
// a character never matches ("cafe" is not in "café").
bool caseInsensitiveContains(std::string_view haystack, std::string_view needle);

// A needle folded once for many searches with the rule of caseInsensitiveContains.
class CaseInsensitiveNeedle {
 public:
  explicit CaseInsensitiveNeedle(std::string_view needle);
  bool foundIn(std::string_view haystack) const;

 private:
  bool empty_ = true;
  bool ascii_ = false;       // the folded needle is ASCII: an ASCII haystack takes the fast path
  std::string asciiFolded_;  // when ascii_
  std::u16string folded_;    // the folded canonical decomposition, UTF-16
};

// The white-space-and-newline set: general category Zs, U+0009, U+000A..U+000D, U+0085,
// U+2028, U+2029.
bool isWhitespace(char32_t c);

// The text without leading and trailing characters for which `drop` is true (default: the
// white-space set).
std::string_view trim(std::string_view s);
std::string_view trim(std::string_view s, const std::function<bool(char32_t)>& drop);

// The value 0..9 of a decimal digit of any script (numeric type Decimal), or nothing.
[[nodiscard]] std::optional<int> decimalDigitValue(char32_t c);

// Calls `visit` with each Unicode scalar; ill-formed bytes arrive as U+FFFD.
void forEachScalar(std::string_view s, const std::function<void(char32_t)>& visit);

// UTF-8 encoding of one scalar, appended to `out`.
void appendUtf8(std::string& out, char32_t c);

}  // namespace text
