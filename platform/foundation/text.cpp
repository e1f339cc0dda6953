#include "platform/text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace text {
namespace {

// Decodes the scalar at `i`, advancing `i`; ill-formed bytes give U+FFFD and advance one byte.
char32_t next(std::string_view s, std::size_t& i) {
  UChar32 c;
  int32_t pos = static_cast<int32_t>(i);
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  U8_NEXT(p, pos, static_cast<int32_t>(s.size()), c);
  i = static_cast<std::size_t>(pos);
  return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

bool isAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

icu::BreakIterator* characterBreaks() {
  thread_local std::unique_ptr<icu::BreakIterator> it = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> b(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) b.reset();
    return b;
  }();
  // The analyzer takes the initialiser's moved-from pointer for this one (a false use after free).
  return it.get();  // NOLINT(clang-analyzer-cplusplus.NewDelete)
}

icu::UnicodeString fromUtf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// The canonical decomposition. Most text is decomposed already, which a quick check tells
// without copying it.
icu::UnicodeString decomposed(icu::UnicodeString u) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return u;
  if (n->spanQuickCheckYes(u, status) == u.length() && U_SUCCESS(status)) return u;
  status = U_ZERO_ERROR;
  icu::UnicodeString out = n->normalize(u, status);
  return U_FAILURE(status) ? u : out;
}

icu::UnicodeString nfd(std::string_view s) { return decomposed(fromUtf8(s)); }

icu::UnicodeString folded(std::string_view s) {
  // Fold, then decompose again: folding can produce characters with canonical decompositions.
  icu::UnicodeString u = nfd(s);
  u.foldCase(U_FOLD_CASE_DEFAULT);
  return decomposed(std::move(u));
}

}  // namespace

bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto n = static_cast<int32_t>(s.size());
  while (i < s.size()) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c;
    auto pos = static_cast<int32_t>(i);
    U8_NEXT(p, pos, n, c);
    if (c < 0) return false;
    i = static_cast<std::size_t>(pos);
  }
  return true;
}

std::size_t utf16Length(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      ++units;
      continue;
    }
    char32_t c = next(s, i);
    units += c >= 0x10000 ? 2 : 1;
  }
  return units;
}

std::string_view utf16Prefix(std::string_view s, std::size_t maxUnits) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    char32_t c = next(s, j);
    std::size_t w = c >= 0x10000 ? 2 : 1;
    if (units + w > maxUnits) break;
    units += w;
    i = j;
  }
  return s.substr(0, i);
}

void forEachGrapheme(std::string_view s, const std::function<bool(std::string_view)>& visit) {
  if (s.empty()) return;
  if (isAscii(s)) {
    // CR LF is the one ASCII pair that forms a single cluster.
    for (std::size_t i = 0; i < s.size();) {
      std::size_t len = (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
      if (!visit(s.substr(i, len))) return;
      i += len;
    }
    return;
  }
  icu::BreakIterator* it = characterBreaks();
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
  if (U_FAILURE(status) || it == nullptr) {
    if (ut) utext_close(ut);
    if (!visit(s)) return;
    return;
  }
  it->setText(ut, status);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    if (!visit(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)))) break;
  }
  // Detach the iterator from the text before the text goes away.
  icu::UnicodeString empty;
  it->setText(empty);
  utext_close(ut);
}

std::size_t graphemeCount(std::string_view s) {
  std::size_t n = 0;
  forEachGrapheme(s, [&](std::string_view) {
    ++n;
    return true;
  });
  return n;
}

std::string_view graphemePrefix(std::string_view s, std::size_t count) {
  std::size_t taken = 0;
  std::size_t bytes = 0;
  if (count == 0) return s.substr(0, 0);
  forEachGrapheme(s, [&](std::string_view g) {
    bytes = static_cast<std::size_t>(g.data() + g.size() - s.data());
    return ++taken < count;
  });
  return s.substr(0, bytes);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (isAscii(a) && isAscii(b)) return false;
  return nfd(a) == nfd(b);
}

bool caseInsensitiveEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return folded(a) == folded(b);
}

CaseInsensitiveKey::CaseInsensitiveKey(std::string_view text) : text_(text) {
  const icu::UnicodeString u = folded(text);
  folded_.assign(u.getBuffer(), static_cast<std::size_t>(u.length()));
}

bool CaseInsensitiveKey::equals(std::string_view other) const {
  if (other == text_) return true;
  // Folding ASCII text only lowers its capitals, and decomposition leaves it as it is.
  if (isAscii(other)) {
    if (other.size() != folded_.size()) return false;
    for (std::size_t i = 0; i < other.size(); ++i) {
      char c = other[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (static_cast<char16_t>(c) != folded_[i]) return false;
    }
    return true;
  }
  const icu::UnicodeString u = folded(other);
  return std::u16string_view(u.getBuffer(), static_cast<std::size_t>(u.length())) == folded_;
}

bool caseInsensitiveContains(std::string_view haystack, std::string_view needle) {
  return CaseInsensitiveNeedle(needle).foundIn(haystack);
}

CaseInsensitiveNeedle::CaseInsensitiveNeedle(std::string_view needle) : empty_(needle.empty()) {
  if (empty_) return;
  const icu::UnicodeString f = folded(needle);
  folded_.assign(reinterpret_cast<const char16_t*>(f.getBuffer()), static_cast<std::size_t>(f.length()));
  ascii_ = std::all_of(folded_.begin(), folded_.end(), [](char16_t c) { return c < 0x80; });
  if (ascii_) asciiFolded_.assign(folded_.begin(), folded_.end());
}

bool CaseInsensitiveNeedle::foundIn(std::string_view haystack) const {
  if (empty_) return true;
  if (isAscii(haystack)) {
    // ASCII folds to ASCII, so a needle that folds to anything else cannot occur.
    if (!ascii_) return false;
    thread_local std::string lower;
    lower.resize(haystack.size());
    std::transform(haystack.begin(), haystack.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const std::string_view h = lower;
    const std::size_t n = asciiFolded_.size();
    for (std::size_t p = h.find(asciiFolded_); p != std::string_view::npos; p = h.find(asciiFolded_, p + 1)) {
      // CR LF is the one ASCII pair that forms a single character.
      const bool startsInside = p > 0 && h[p - 1] == '\r' && h[p] == '\n';
      const bool endsInside = p + n < h.size() && h[p + n - 1] == '\r' && h[p + n] == '\n';
      if (!startsInside && !endsInside) return true;
    }
    return false;
  }
  const icu::UnicodeString h = folded(haystack);
  const icu::UnicodeString n(false, folded_.data(), static_cast<int32_t>(folded_.size()));
  int32_t p = h.indexOf(n);
  if (p < 0) return false;
  icu::BreakIterator* it = characterBreaks();
  if (it == nullptr) return false;  // boundaries unknown: no match can be established
  it->setText(h);
  bool found = false;
  for (; p >= 0; p = h.indexOf(n, p + 1)) {
    if (it->isBoundary(p) && it->isBoundary(p + n.length())) {
      found = true;
      break;
    }
  }
  // Detach the iterator from the text before the text goes away.
  static const icu::UnicodeString none;
  it->setText(none);
  return found;
}

bool isWhitespace(char32_t c) {
  if (c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return true;
  return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

std::string_view trim(std::string_view s) { return trim(s, isWhitespace); }

std::string_view trim(std::string_view s, const std::function<bool(char32_t)>& drop) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t j = begin;
    if (!drop(next(s, j))) break;
    begin = j;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last scalar.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    std::size_t j = start;
    char32_t c = next(s, j);
    if (j != end) {
      start = end - 1;  // ill-formed tail: treat the last byte alone
      c = 0xFFFD;
    }
    if (!drop(c)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::optional<int> decimalDigitValue(char32_t c) {
  if (u_charType(static_cast<UChar32>(c)) != U_DECIMAL_DIGIT_NUMBER) return std::nullopt;
  int v = u_charDigitValue(static_cast<UChar32>(c));
  if (v < 0 || v > 9) return std::nullopt;
  return v;
}

void forEachScalar(std::string_view s, const std::function<void(char32_t)>& visit) {
  for (std::size_t i = 0; i < s.size();) visit(next(s, i));
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace text
