#include "tools/sim-world/check.h"

#include "platform/dates.h"
#include "platform/json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace simworld {
namespace {

using Json = nlohmann::json;

// The path of a member or entry, appended to its parent's path for as long as the member is
// walked, then taken off again: one buffer for the whole walk.
class PathStep {
 public:
  PathStep(std::string& path, std::string_view key) : path_(path), parent_(path.size()) {
    path.append(".").append(key);
  }
  PathStep(std::string& path, std::size_t i) : path_(path), parent_(path.size()) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
    path.append("[").append(digits, end).append("]");
  }
  PathStep(const PathStep&) = delete;
  PathStep& operator=(const PathStep&) = delete;
  ~PathStep() { path_.resize(parent_); }

 private:
  std::string& path_;
  std::size_t parent_;
};

// Where the reader stops in a text that is not valid JSON, and why, as nlohmann/json's own reader
// (event by event) reports it: the JSON path of the member it broke in, and the reader's message
// with the byte, line and column of the break.
//
// The text is followed here by a small reader that takes exactly what that reader takes, token by
// token, and keeps only the open members (a key as its raw text, decoded only for the answer).
// The common breaks (a token it reads but did not expect, a literal it cannot read, a number broken
// off, a control character or a missing quotation mark in a string) are worded here as that reader
// words them.
// For the rest, only the end of the text is given to nlohmann/json's reader, from the last string
// or number before the break (its message quotes what it read since that token began), after a
// few bytes that put it in the state it was in there (the same arrays and objects open, at a
// value, a key, after a value...). Its message is then the one it gives reading the whole text,
// but for where the break is, which is moved back by those bytes to the place in the whole text.
class BreakFinder {
 public:
  explicit BreakFinder(std::string_view text) : text_(text) {}

  // True when the text is one JSON value as nlohmann/json reads it (strictly, without comments);
  // otherwise `path` and `error` tell where and why it broke.
  bool read();

  // As the walk of a parsed world writes it, in one string.
  std::string path() const {
    std::string out = "$";
    for (const auto& step : steps_) {
      if (step.inObject) {
        out += '.';
        appendDecoded(out, step.key);
      } else if (step.entries > 0) {
        out += '[';
        out += std::to_string(step.entries - 1);
        out += ']';
      }
    }
    return out;
  }
  std::string error;

 private:
  enum class Token {
    beginArray,
    endArray,
    beginObject,
    endObject,
    nameSeparator,
    valueSeparator,
    string,
    number,
    literal,
    end,
    bad
  };
  // Where the token that broke was expected: each state with the shortest text that leaves the
  // reader in it.
  enum class Expected { value, key, nameSeparator, arrayNext, objectNext, end };
  struct Step {
    bool inObject = false;
    std::string_view key;     // the member's key as written, between its quotation marks
    std::size_t entries = 0;  // in an array: the entries begun so far
  };

  static void appendDecoded(std::string& out, std::string_view raw);

  // How nlohmann/json's lexer refuses a token: as a literal it cannot read or a number broken off
  // (at the byte refused), a string with a control character in it (at that byte) or without its
  // closing quotation mark, or otherwise (an escape, UTF-8, a byte-order mark: left to the lexer to
  // say).
  enum class Refusal { literal, number, control, unclosed, other };

  Token next(Expected e) { return token_ = lex(e); }
  Token lex(Expected e);
  bool ownMessage();
  void close();
  std::string leadIn() const;
  bool scanString();
  bool scanNumber();
  bool broke();
  bool deeper() {
    // The helpers read nothing nested deeper than json::maxDepth: such a world is the empty world.
    if (steps_.size() < json::maxDepth) return false;
    error = "nested deeper than " + std::to_string(json::maxDepth) + " levels";
    return true;
  }
  void value() {
    if (!steps_.empty() && !steps_.back().inObject) ++steps_.back().entries;
  }

  std::string_view text_;
  std::size_t at_ = 0;          // the next byte to read
  std::size_t tokenStart_ = 0;  // where the last token read begins
  // The last string or number begun, where nlohmann/json's reader starts the text it quotes: where
  // it begins (npos before the first), what was expected there, how deep it was, and since then
  // the fewest arrays and objects open (those below are the same) and the kinds of those closed
  // below that (true for an object), innermost first.
  std::size_t quoteFrom_ = std::string_view::npos;
  Expected quoteExpected_ = Expected::value;
  std::size_t quoteDepth_ = 0;
  std::size_t leastDepth_ = 0;
  std::vector<bool> closed_;
  std::string_view string_;              // the last string read, between its quotation marks
  bool overflow_ = false;                // the last number read is beyond a double's range
  Token token_ = Token::end;             // the last token read
  Expected expected_ = Expected::value;  // what it was expected as
  std::string_view literal_;             // the last literal read, "true", "false" or "null"
  Refusal refusal_ = Refusal::other;     // for a token refused: how,
  std::size_t refusedAt_ = 0;            // at which byte,
  std::string_view refusedNumber_;       // and for a number, the lexer's words
  std::vector<Step> steps_;              // the arrays and objects open, outermost first
};

// Appends the key's text as the reader gives it: each escape decoded, a \u pair into one
// character's UTF-8.
void BreakFinder::appendDecoded(std::string& out, std::string_view raw) {
  auto hex4 = [&](std::size_t i) {
    unsigned v = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
      const char c = raw[k];
      v = v * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
  };
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      const std::size_t escape = raw.find('\\', i);
      const std::size_t to = escape == std::string_view::npos ? raw.size() : escape;
      out.append(raw.substr(i, to - i));
      i = to - 1;
      continue;
    }
    const char c = raw[++i];
    switch (c) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        unsigned cp = hex4(i + 1);
        i += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {  // a pair: the reader took only a low half after it
          cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4(i + 3) - 0xDC00);
          i += 6;
        }
        if (cp < 0x80) {
          out += static_cast<char>(cp);
        } else if (cp < 0x800) {
          out += static_cast<char>(0xC0 | (cp >> 6));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
          out += static_cast<char>(0xE0 | (cp >> 12));
          out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          out += static_cast<char>(0xF0 | (cp >> 18));
          out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        break;
      }
      default:  // the quotation mark, reverse solidus and solidus stand for themselves
        out += c;
        break;
    }
  }
}

constexpr std::uint64_t eachByte = 0x0101010101010101;
constexpr std::uint64_t highBits = 0x8080808080808080;

// The high bit of each of the eight bytes (in memory order from the lowest) that is a control
// character, a quotation mark, a reverse solidus or not ASCII: the bytes of a string to look at one
// by one. Exact for each byte: no sum carries from one byte into the next.
std::uint64_t specialBytes(std::uint64_t bytes) {
  constexpr std::uint64_t lows = eachByte * 0x7F;
  auto zero = [](std::uint64_t v) { return ~(((v & lows) + lows) | v) & highBits; };
  const std::uint64_t control = ~((bytes & lows) + eachByte * 0x60) & highBits;
  return (bytes & highBits) | control | zero(bytes ^ (eachByte * '"')) | zero(bytes ^ (eachByte * '\\'));
}

// The high bit of each of the eight bytes that is not white space (a space, tab, line feed or
// carriage return).
std::uint64_t nonSpaceBytes(std::uint64_t bytes) {
  constexpr std::uint64_t lows = eachByte * 0x7F;
  auto zero = [](std::uint64_t v) { return ~(((v & lows) + lows) | v) & highBits; };
  return ~(zero(bytes ^ (eachByte * ' ')) | zero(bytes ^ (eachByte * '\n')) | zero(bytes ^ (eachByte * '\r')) |
           zero(bytes ^ (eachByte * '\t'))) &
         highBits;
}

// Which of the eight bytes is the first marked by one of the masks above (not zero).
std::size_t firstMarked(std::uint64_t marks) { return static_cast<std::size_t>(__builtin_ctzll(marks)) / 8; }

std::uint64_t eightAt(const unsigned char* p) {
  std::uint64_t bytes = 0;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// After the opening quotation mark; true at the closing one (then read), false where the reader
// refuses the string. Escapes and UTF-8 as the reader checks them.
bool BreakFinder::scanString() {
  const std::size_t begin = at_;
  const std::size_t n = text_.size();
  const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
  auto hex4 = [&](std::size_t i) {
    unsigned v = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
      const char c = static_cast<char>(p[k]);
      v = v * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
  };
  auto hexAt = [&](std::size_t i) {
    return i + 4 <= n && isHex(text_[i]) && isHex(text_[i + 1]) && isHex(text_[i + 2]) && isHex(text_[i + 3]);
  };
  auto continuation = [&](std::size_t i, unsigned char lo, unsigned char hi) {
    return i < n && p[i] >= lo && p[i] <= hi;
  };
  std::size_t i = at_;
  // Where the reader stops, for the text it is given to say why (see broke()).
  auto refuse = [&] {
    at_ = i;
    return false;
  };
  for (;;) {
    // Eight bytes at a time up to the first to look at.
    while (n - i >= sizeof(std::uint64_t)) {
      if (const std::uint64_t special = specialBytes(eightAt(p + i)); special != 0) {
        i += firstMarked(special);
        break;
      }
      i += sizeof(std::uint64_t);
    }
    if (i >= n) {
      refusal_ = Refusal::unclosed;
      return refuse();
    }
    const unsigned char c = p[i];
    if (c == '"') {
      string_ = std::string_view(text_.data() + begin, i - begin);
      at_ = i + 1;
      return true;
    }
    if (c < 0x20) {
      refusal_ = Refusal::control;
      refusedAt_ = i;
      return refuse();
    }
    if (c < 0x80) {
      if (c == '\\') {
        if (i + 1 >= n) return refuse();
        switch (text_[i + 1]) {
          case '"':
          case '\\':
          case '/':
          case 'b':
          case 'f':
          case 'n':
          case 'r':
          case 't':
            i += 2;
            continue;
          case 'u':
            break;
          default:
            return refuse();
        }
        if (!hexAt(i + 2)) return refuse();
        const unsigned cp = hex4(i + 2);
        i += 6;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return refuse();
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (i + 2 > n || p[i] != '\\' || p[i + 1] != 'u' || !hexAt(i + 2)) return refuse();
          const unsigned low = hex4(i + 2);
          if (low < 0xDC00 || low > 0xDFFF) return refuse();
          i += 6;
        }
        continue;
      }
      ++i;
      continue;
    }
    // UTF-8: the lead byte fixes how many continuation bytes follow and the range of the first.
    if (c >= 0xC2 && c <= 0xDF) {
      if (!continuation(i + 1, 0x80, 0xBF)) return refuse();
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
      const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
      if (!continuation(i + 1, lo, hi) || !continuation(i + 2, 0x80, 0xBF)) return refuse();
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
      const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
      if (!continuation(i + 1, lo, hi) || !continuation(i + 2, 0x80, 0xBF) || !continuation(i + 3, 0x80, 0xBF))
        return refuse();
      i += 4;
    } else {
      return refuse();
    }
  }
}

// At a minus sign or digit; true past the number (then read), false where the reader refuses it.
// A number the reader takes as a double (a fraction, an exponent, or an integer beyond 64 bits)
// that is beyond a double's range sets overflow_: the reader refuses it as a value.
bool BreakFinder::scanNumber() {
  const std::size_t n = text_.size();
  const std::size_t begin = at_;
  std::size_t i = at_;
  auto digit = [&](std::size_t k) { return k < n && static_cast<unsigned char>(text_[k] - '0') < 10; };
  auto digits = [&] {
    while (digit(i)) ++i;
  };
  bool exponent = false;
  // The lexer reads the byte it refuses (or the end of the text) and stops there.
  auto refuse = [&](std::string_view why) {
    at_ = i;
    refusal_ = Refusal::number;
    refusedAt_ = i;
    refusedNumber_ = why;
    return false;
  };
  if (text_[i] == '-') ++i;
  if (!digit(i)) return refuse("invalid number; expected digit after '-'");
  if (text_[i] == '0')
    ++i;
  else
    digits();
  if (i < n && text_[i] == '.') {
    ++i;
    if (!digit(i)) return refuse("invalid number; expected digit after '.'");
    digits();
  }
  if (i < n && (text_[i] == 'e' || text_[i] == 'E')) {
    exponent = true;
    ++i;
    if (i < n && (text_[i] == '+' || text_[i] == '-')) {
      ++i;
      if (!digit(i)) return refuse("invalid number; expected digit after exponent sign");
    } else if (!digit(i)) {
      return refuse("invalid number; expected '+', '-', or digit after exponent");
    }
    digits();
  }
  at_ = i;
  overflow_ = false;
  // Only a number with an exponent, or one of more than 308 digits (an integer that long the reader
  // reads as a double: one of up to 19 fits 64 bits), can be beyond a double's range: without an
  // exponent, one of up to 308 digits before its point is below 1e308.
  constexpr std::size_t withinRange = 308;
  if (exponent || i - begin > withinRange) {
    std::string number(text_.substr(begin, i - begin));
    // The reader writes the locale's decimal point for the full stop before converting, reading
    // the locale as this does.
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    if (const char point = *std::localeconv()->decimal_point; point != '.')
      std::replace(number.begin(), number.end(), '.', point);
    overflow_ = !std::isfinite(std::strtod(number.c_str(), nullptr));
  }
  return true;
}

BreakFinder::Token BreakFinder::lex(Expected e) {
  const std::size_t n = text_.size();
  // White space eight bytes at a time, then byte by byte at the end; none at all, as before most
  // tokens, at a glance.
  const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
  for (;;) {
    if (at_ < n && p[at_] > ' ') break;
    if (n - at_ < sizeof(std::uint64_t)) {
      constexpr std::uint64_t spaces = (1ULL << ' ') | (1ULL << '\n') | (1ULL << '\r') | (1ULL << '\t');
      while (at_ < n && p[at_] <= ' ' && ((1ULL << p[at_]) & spaces) != 0) ++at_;
      break;
    }
    if (const std::uint64_t other = nonSpaceBytes(eightAt(p + at_)); other != 0) {
      at_ += firstMarked(other);
      break;
    }
    at_ += sizeof(std::uint64_t);
  }
  tokenStart_ = at_;
  expected_ = e;
  refusal_ = Refusal::other;
  if (at_ == n) return Token::end;
  auto quoted = [&](Expected at) {
    quoteFrom_ = at_;
    quoteExpected_ = at;
    quoteDepth_ = leastDepth_ = steps_.size();
    closed_.clear();
  };
  auto literal = [&](std::string_view word) {
    if (n - at_ < word.size() || std::memcmp(text_.data() + at_, word.data(), word.size()) != 0) {
      refusal_ = Refusal::literal;
      refusedAt_ = at_ + 1;
      while (refusedAt_ < n && text_[refusedAt_] == word[refusedAt_ - at_]) ++refusedAt_;
      return Token::bad;
    }
    literal_ = word;
    at_ += word.size();
    return Token::literal;
  };
  switch (text_[at_]) {
    case '[':
      ++at_;
      return Token::beginArray;
    case ']':
      ++at_;
      return Token::endArray;
    case '{':
      ++at_;
      return Token::beginObject;
    case '}':
      ++at_;
      return Token::endObject;
    case ':':
      ++at_;
      return Token::nameSeparator;
    case ',':
      ++at_;
      return Token::valueSeparator;
    case '\0':  // the reader takes a zero byte for the end of the text
      return Token::end;
    case '"':
      quoted(e);
      ++at_;
      return scanString() ? Token::string : Token::bad;
    case 't':
      return literal("true");
    case 'f':
      return literal("false");
    case 'n':
      return literal("null");
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      quoted(e);
      return scanNumber() ? Token::number : Token::bad;
    default:
      // A byte-order mark broken off is the lexer's to tell.
      if (at_ > 0 || p[0] != 0xEF) {
        refusal_ = Refusal::literal;
        refusedAt_ = at_;
      }
      return Token::bad;
  }
}

void BreakFinder::close() {
  if (steps_.size() == leastDepth_) {
    closed_.push_back(steps_.back().inObject);
    --leastDepth_;
  }
  steps_.pop_back();
}

// The text that leaves nlohmann/json's reader as it was where the last string or number began:
// each array or object open there, outermost first, at a value, and the innermost at what was
// expected there. None of it holds a line feed.
std::string BreakFinder::leadIn() const {
  std::string out;
  auto open = [&](bool inObject) { out += inObject ? "{\"\":" : "["; };
  std::size_t level = 0;
  auto at = [&](std::size_t i) {
    return i < leastDepth_ ? steps_[i].inObject : closed_[closed_.size() - 1 - (i - leastDepth_)];
  };
  for (; level + 1 < quoteDepth_; ++level) open(at(level));
  const bool inObject = quoteDepth_ > 0 && at(level);
  switch (quoteExpected_) {
    case Expected::value:
      out += inObject ? "{\"\":" : "[0,";
      break;
    case Expected::key:
      out += "{\"\":0,";
      break;
    case Expected::nameSeparator:
      out += "{\"\"";
      break;
    case Expected::arrayNext:
      out += "[0 ";
      break;
    case Expected::objectNext:
      out += "{\"\":0 ";
      break;
    case Expected::end:
      out += "0 ";
      break;
  }
  return out;
}

// nlohmann/json's own message for where the text broke, from reading its end after the lead-in
// (the whole text when nothing before the break needs one), with the break's byte, line and column
// moved back to the whole text.
// The message nlohmann/json's parser gives for the token that broke, as it words it, when the
// token is one it reads but did not expect there, or one its lexer refuses in one of the common
// ways; false for the rest, which are left to it. Where it broke: the bytes it read by then (the
// end of the text counts as one more), the lines (line feeds read) and the column (bytes read
// since the last line feed; a line feed it stepped back over after a number leaves it at 0).
// A control character's code as the lexer writes it: four upper-case hexadecimal digits.
std::string controlCode(unsigned char c) {
  static constexpr std::string_view digits = "0123456789ABCDEF";
  return {'0', '0', digits[c >> 4], digits[c & 0xF]};
}

bool BreakFinder::ownMessage() {
  const std::size_t n = text_.size();
  std::size_t read = 0;
  bool pastEnd = false;
  bool backOverFeed = false;
  const char* unexpected = nullptr;
  switch (token_) {
    case Token::beginArray:
      unexpected = "'['";
      break;
    case Token::endArray:
      unexpected = "']'";
      break;
    case Token::beginObject:
      unexpected = "'{'";
      break;
    case Token::endObject:
      unexpected = "'}'";
      break;
    case Token::nameSeparator:
      unexpected = "':'";
      break;
    case Token::valueSeparator:
      unexpected = "','";
      break;
    case Token::string:
      unexpected = "string literal";
      break;
    case Token::number:
      if (overflow_ && expected_ == Expected::value) return false;
      unexpected = "number literal";
      backOverFeed = at_ < n && text_[at_] == '\n';
      break;
    case Token::literal:
      unexpected = literal_ == "true" ? "true literal" : literal_ == "false" ? "false literal" : "null literal";
      break;
    case Token::end:
      unexpected = "end of input";
      break;
    case Token::bad:
      break;
  }
  std::string_view lexer;
  std::string control;
  if (unexpected != nullptr) {
    read = token_ == Token::end ? (at_ < n ? at_ + 1 : n) : at_;
    pastEnd = token_ == Token::end && at_ == n;
    if (token_ == Token::beginArray || token_ == Token::endArray || token_ == Token::beginObject ||
        token_ == Token::endObject || token_ == Token::nameSeparator || token_ == Token::valueSeparator)
      read = tokenStart_ + 1;
  } else {
    switch (refusal_) {
      case Refusal::literal:
      case Refusal::number:
        lexer = refusal_ == Refusal::literal ? std::string_view("invalid literal") : refusedNumber_;
        read = refusedAt_ < n ? refusedAt_ + 1 : n;
        pastEnd = refusedAt_ >= n;
        break;
      case Refusal::control: {
        static constexpr std::array<std::string_view, 0x20> names = {
            "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",  "VT",  "FF", "CR", "SO", "SI",
            "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"};
        const auto c = static_cast<unsigned char>(text_[refusedAt_]);
        const std::string code = controlCode(c);
        control = "invalid string: control character U+";
        control += code;
        control += " (";
        control += names[c];
        control += ") must be escaped to \\u";
        control += code;
        constexpr std::string_view shortEscapes = "\bb\tt\nn\ff\rr";
        if (auto k = shortEscapes.find(static_cast<char>(c)); k != std::string_view::npos) {
          control += " or \\";
          control += shortEscapes[k + 1];
        }
        lexer = control;
        read = refusedAt_ + 1;
        break;
      }
      case Refusal::unclosed:
        lexer = "invalid string: missing closing quote";
        read = n;
        pastEnd = true;
        break;
      case Refusal::other:
        return false;
    }
  }
  const std::string_view before = text_.substr(0, read);
  std::size_t lines = 0;
  const char* const end = before.data() + before.size();
  for (const char* feed = before.data();
       (feed = static_cast<const char*>(std::memchr(feed, '\n', static_cast<std::size_t>(end - feed)))) != nullptr;
       ++feed)
    ++lines;
  const std::size_t lastFeed = before.rfind('\n');
  std::size_t column = read - (lastFeed == std::string_view::npos ? 0 : lastFeed + 1) + (pastEnd ? 1 : 0);
  if (backOverFeed) column = 0;
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> contexts = {{
      {"value", "'[', '{', or a literal"},
      {"object key", "string literal"},
      {"object separator", "':'"},
      {"array", "']'"},
      {"object", "'}'"},
      {"value", "end of input"},
  }};
  const auto& [context, wanted] = contexts[static_cast<std::size_t>(expected_)];
  error = "not valid JSON at byte ";
  error += std::to_string(read + (pastEnd ? 1 : 0));
  error += " (parse error at line ";
  error += std::to_string(lines + 1);
  error += ", column ";
  error += std::to_string(column);
  error += ": syntax error while parsing ";
  error += context;
  error += " - ";
  if (unexpected != nullptr) {
    error += "unexpected ";
    error += unexpected;
  } else {
    error += lexer;
    error += "; last read: '";
    // What the lexer read since the last string or number began (from the start before one),
    // each control character as <U+XXXX>.
    const std::size_t from = quoteFrom_ == std::string_view::npos ? 0 : quoteFrom_;
    for (std::size_t i = from; i < read; ++i) {
      const auto c = static_cast<unsigned char>(text_[i]);
      if (c > 0x1F) {
        error += static_cast<char>(c);
        continue;
      }
      error += "<U+";
      error += controlCode(c);
      error += '>';
    }
    error += '\'';
  }
  // A token the lexer refused as a value is "expected" nothing more.
  if (unexpected != nullptr || expected_ != Expected::value) {
    error += "; expected ";
    error += wanted;
  }
  error += ')';
  return true;
}

bool BreakFinder::broke() {
  if (ownMessage()) {
    value();
    return false;
  }
  struct Catch : nlohmann::json_sax<Json> {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
      byte = position;
      what = ex.what();
      return false;
    }
    std::size_t byte = 0;
    std::string what;
  } caught;
  // The whole text when no string or number came before, or the first token was one.
  const bool whole = quoteFrom_ == std::string_view::npos || (quoteDepth_ == 0 && quoteExpected_ == Expected::value);
  // The reader stops within a few bytes of where this one did (the rest of an escape or of a
  // character's UTF-8 bytes at most): what follows is left out.
  constexpr std::size_t stopsWithin = 16;
  const std::size_t readTo = std::min(text_.size(), at_ + stopsWithin);
  std::string shortened;
  if (!whole) {
    shortened = leadIn();
    shortened.append(text_.substr(quoteFrom_, readTo - quoteFrom_));
  }
  const std::string_view read = whole ? text_.substr(0, readTo) : std::string_view(shortened);
  Json::sax_parse(read, &caught, nlohmann::detail::input_format_t::json, true, false);
  const std::string_view what = caught.what;
  std::size_t byte = caught.byte;
  // What follows the exception's name ("[json.exception.parse_error.101] ").
  const std::size_t nameEnd = what.find("] ");
  const std::size_t from = nameEnd == std::string_view::npos ? 0 : nameEnd + 2;
  error.reserve(what.size() + 48);
  error = "not valid JSON at byte ";
  if (!whole) byte = byte - (shortened.size() - (readTo - quoteFrom_)) + quoteFrom_;
  error += std::to_string(byte);
  error += " (";
  // "... parse error at line L, column C: ...": lines and columns from the quoted text's place.
  constexpr std::string_view atLine = " at line ";
  constexpr std::string_view atColumn = ", column ";
  const std::size_t l = whole ? std::string_view::npos : what.find(atLine);
  if (l == std::string_view::npos) {
    error += what.substr(from);
  } else {
    const std::size_t lead = shortened.size() - (readTo - quoteFrom_);
    const std::size_t lineFrom = l + atLine.size();
    const std::size_t columnMark = what.find(atColumn, lineFrom);
    const std::size_t columnFrom = columnMark + atColumn.size();
    const std::size_t columnTo = what.find(':', columnFrom);
    std::size_t line = 0;
    std::size_t column = 0;
    std::from_chars(what.data() + lineFrom, what.data() + columnMark, line);
    std::from_chars(what.data() + columnFrom, what.data() + columnTo, column);
    const std::string_view before = text_.substr(0, quoteFrom_);
    std::size_t linesBefore = 0;
    const char* const beforeEnd = before.data() + before.size();
    for (const char* feed = before.data();
         (feed = static_cast<const char*>(std::memchr(feed, '\n', static_cast<std::size_t>(beforeEnd - feed)))) !=
         nullptr;
         ++feed)
      ++linesBefore;
    // On the quoted text's first line, unless the reader went past a line feed (or stepped back
    // over one, which leaves it at column 0).
    if (line == 1 && column != 0) {
      const std::size_t lastFeed = before.rfind('\n');
      const std::size_t lineStart = lastFeed == std::string_view::npos ? 0 : lastFeed + 1;
      column = column - lead + (quoteFrom_ - lineStart);
    }
    error += what.substr(from, lineFrom - from);
    error += std::to_string(line + linesBefore);
    error += atColumn;
    error += std::to_string(column);
    error += what.substr(columnTo);
  }
  error += ')';
  // Values inside the innermost array are complete (an object or array still open would be
  // innermost), so the text broke in the next entry.
  value();
  return false;
}

bool BreakFinder::read() {
  if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;  // the reader skips a byte-order mark
  Token token = next(Expected::value);
  // nlohmann/json's reader's own order: each value's event, then the next token.
  for (bool evaluate = false;;) {
    if (!evaluate) {
      switch (token) {
        case Token::beginObject:
          if (deeper()) return false;
          value();
          steps_.push_back({true, {}, 0});
          token = next(Expected::key);
          if (token == Token::endObject) {
            close();
            break;
          }
          if (token != Token::string) return broke();
          steps_.back().key = string_;
          if (next(Expected::nameSeparator) != Token::nameSeparator) return broke();
          token = next(Expected::value);
          continue;
        case Token::beginArray:
          if (deeper()) return false;
          value();
          steps_.push_back({false, {}, 0});
          token = next(Expected::value);
          if (token == Token::endArray) {
            close();
            break;
          }
          continue;
        case Token::number:
          if (overflow_) return broke();
          value();
          break;
        case Token::string:
        case Token::literal:
          value();
          break;
        default:
          return broke();
      }
    }
    evaluate = false;
    if (steps_.empty()) return next(Expected::end) == Token::end || broke();
    if (!steps_.back().inObject) {
      token = next(Expected::arrayNext);
      if (token == Token::valueSeparator) {
        token = next(Expected::value);
        continue;
      }
      if (token != Token::endArray) return broke();
      close();
      evaluate = true;
      continue;
    }
    token = next(Expected::objectNext);
    if (token == Token::valueSeparator) {
      if (next(Expected::key) != Token::string) return broke();
      steps_.back().key = string_;
      if (next(Expected::nameSeparator) != Token::nameSeparator) return broke();
      token = next(Expected::value);
      continue;
    }
    if (token != Token::endObject) return broke();
    close();
    evaluate = true;
  }
}

std::string kindOf(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::string:
      return "text";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    default:
      return "a number";
  }
}

bool isName(const Json& v, std::span<const std::string_view> names) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  for (auto n : names)
    if (n == s) return true;
  return false;
}

bool inRange(double n, const Shape& s) { return std::isfinite(n) && n >= s.min && n <= s.max; }

bool isIntegral(const Json& v) {
  if (v.is_number_integer()) return true;
  if (!v.is_number_float()) return false;
  double d = v.get<double>();
  return std::isfinite(d) && std::floor(d) == d;
}

void walk(const Json& v, const Shape& shape, std::string& path, std::vector<Problem>& out);

// Edits (insertions, deletions, substitutions, letter case aside) between two short names, when
// there are at most `bound` of them; more than `bound` otherwise. `row` is the caller's buffer, of
// one more entry than `b` has letters at least. Only the band of `bound` entries either side of the
// diagonal is worked out: an entry outside it is more than `bound` edits away.
std::size_t distance(std::string_view a, std::string_view b, std::size_t bound, std::span<std::size_t> row) {
  // Each edit changes the length by one at most.
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > bound) return bound + 1;
  const std::size_t beyond = bound + 1;
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    const std::size_t from = i > bound ? i - bound : 1;
    const std::size_t to = std::min(b.size(), i + bound);
    // Left of the band, this row's entry is beyond the bound (or the first column's own).
    std::size_t diagonal = row[from - 1];
    row[from - 1] = from == 1 ? i : beyond;
    std::size_t least = row[from - 1];
    for (std::size_t j = from; j <= to; ++j) {
      // Right of the band, the row above holds its first entries, each beyond the bound there.
      const std::size_t above = row[j];
      const bool same =
          std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      least = std::min(least, row[j]);
      diagonal = above;
    }
    // Entries never fall from one row to the next: past the bound here, past it at the end.
    if (least > bound) return beyond;
  }
  return row[b.size()];
}

void warn(const std::string& path, std::string message, std::vector<Problem>& out) {
  out.push_back({path, std::move(message), true});
}

bool isKnown(std::string_view key, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), key) != names.end();
}

void expected(const Json& v, const Shape& shape, const std::string& path, std::vector<Problem>& out) {
  out.push_back({path, "expected " + std::string(shape.about) + ", found " + kindOf(v)});
}

void walkObject(const Json& v, const Shape& shape, std::string& path, std::vector<Problem>& out) {
  if (!v.is_object()) return shape.othersAsIs ? void() : expected(v, shape, path, out);
  if (shape.anyKey) {
    for (const auto& [key, member] : v.items()) {
      const PathStep at(path, key);
      if (!isKnown(key, shape.known))
        if (auto like = lookalike(key, shape.known))
          warn(path, "looks like \"" + std::string(*like) + "\" misspelt", out);
      if (shape.items != nullptr) walk(member, *shape.items, path, out);
    }
    return;
  }
  for (const auto& [key, member] : v.items()) {
    const Field* field = nullptr;
    for (const Field& f : shape.fields)
      if (f.key == key) field = &f;
    const PathStep step(path, key);
    const std::string& at = path;
    if (field != nullptr) {
      walk(member, *field->shape, path, out);
    } else if (shape.openPrefix.empty() || !std::string_view(key).starts_with(shape.openPrefix)) {
      std::vector<std::string_view> names;
      names.reserve(shape.fields.size() + shape.known.size());
      for (const Field& f : shape.fields) names.push_back(f.key);
      names.insert(names.end(), shape.known.begin(), shape.known.end());
      std::string message = "unknown key";
      if (auto like = lookalike(key, names)) message.append(" (\"").append(*like).append("\" misspelt?)");
      message.append("; expected one of ");
      for (const Field& f : shape.fields) {
        if (&f != shape.fields.data()) message.append(", ");
        message.append(f.key);
      }
      if (!shape.openPrefix.empty()) message.append(", or ").append(shape.openPrefix).append("…");
      out.push_back({at, std::move(message)});
    } else if (!isKnown(key, shape.known)) {
      // The platform's own keys are taken as they are: one that looks like a known one misspelt
      // is most likely a mistake that reads as a missing attribute.
      std::vector<std::string_view> names(shape.known.begin(), shape.known.end());
      for (const Field& f : shape.fields) names.push_back(f.key);
      if (auto like = lookalike(key, names))
        warn(at, "looks like \"" + std::string(*like) + "\" misspelt; taken as an attribute of its own", out);
    }
  }
}

void walk(const Json& v, const Shape& shape, std::string& path, std::vector<Problem>& out) {
  switch (shape.kind) {
    case Kind::any:
      return;
    case Kind::text:
      if (!v.is_string()) return expected(v, shape, path, out);
      if (!shape.known.empty() && !isKnown(v.get_ref<const std::string&>(), shape.known)) {
        std::string message = "unknown " + std::string(shape.about) + " " + v.dump();
        if (auto like = lookalike(v.get_ref<const std::string&>(), shape.known))
          message += " (\"" + std::string(*like) + "\" misspelt?)";
        warn(path, message, out);
      }
      return;
    case Kind::boolean:
      if (!v.is_boolean()) expected(v, shape, path, out);
      return;
    case Kind::integer:
      if (!isIntegral(v)) return expected(v, shape, path, out);
      if (!inRange(v.get<double>(), shape)) out.push_back({path, "out of range: expected " + std::string(shape.about)});
      return;
    case Kind::number:
      if (!v.is_number()) return expected(v, shape, path, out);
      if (!inRange(v.get<double>(), shape)) out.push_back({path, "out of range: expected " + std::string(shape.about)});
      return;
    case Kind::time:
      if (v.is_number()) return;
      if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        // Instants, wall times and days: a day or a wall time reads as an instant once given a zone.
        if (dates::parseIso8601(s) || dates::parseIso8601(s, true) || dates::parseIso8601(s + "Z") ||
            dates::parseIso8601(s + "Z", true) || dates::parseIso8601(s + "T00:00:00Z"))
          return;
        out.push_back({path, "expected " + std::string(shape.about) + ", found the text \"" + s + "\""});
        return;
      }
      return expected(v, shape, path, out);
    case Kind::status:
      if (isName(v, shape.names)) return;
      if (isIntegral(v) && inRange(v.get<double>(), shape)) return;
      [[fallthrough]];
    case Kind::choice: {
      if (isName(v, shape.names)) return;
      std::string names;
      for (auto n : shape.names) names += (names.empty() ? "\"" : ", \"") + std::string(n) + "\"";
      out.push_back({path, "expected " + std::string(shape.about) + ": " + names + ", found " + v.dump()});
      return;
    }
    case Kind::object:
      return walkObject(v, shape, path, out);
    case Kind::array:
      if (!v.is_array()) return shape.othersAsIs ? void() : expected(v, shape, path, out);
      for (std::size_t i = 0; i < v.size(); ++i) {
        const PathStep at(path, i);
        walk(v[i], *shape.items, path, out);
      }
      return;
    case Kind::either: {
      std::vector<Problem> best;
      for (const Shape* alt : shape.alternatives) {
        std::vector<Problem> mine;
        walk(v, *alt, path, mine);
        // The first alternative that takes the value without an error stands, with its warnings.
        if (std::none_of(mine.begin(), mine.end(), [](const Problem& p) { return !p.warning; })) {
          out.insert(out.end(), mine.begin(), mine.end());
          return;
        }
        // A value of the alternative's own kind is reported against that alternative.
        if (best.empty() || (mine.size() == 1 && mine[0].path != path)) best = std::move(mine);
      }
      if (best.size() == 1 && best[0].path == path) return expected(v, shape, path, out);
      out.insert(out.end(), best.begin(), best.end());
      return;
    }
  }
}

const Shape world{.kind = Kind::object, .about = "an object"};

// True when arrays and objects nest deeper than `levels` in the value.
bool deeperThan(const Json& v, std::size_t levels) {
  if (!v.is_structured()) return false;
  if (levels == 0) return true;
  return std::any_of(v.begin(), v.end(), [&](const Json& item) { return deeperThan(item, levels - 1); });
}

}  // namespace

std::optional<std::string_view> lookalike(std::string_view key, std::span<const std::string_view> names) {
  // One letter off for short names, two for longer ones: closer than that, names differ on purpose.
  const std::size_t allowed = key.size() <= 4 ? 1 : 2;
  std::optional<std::string_view> best;
  std::size_t bestDistance = allowed + 1;
  // The names are the platform's own, short: a row on the stack serves them, one on the heap any
  // longer name.
  constexpr std::size_t shortName = 63;
  std::array<std::size_t, shortName + 1> shortRow{};
  std::vector<std::size_t> longRow;
  for (std::string_view n : names) {
    if (n == key) return std::nullopt;
    // Only a name closer than the best so far replaces it.
    if (bestDistance == 0) continue;
    std::span<std::size_t> row(shortRow);
    if (n.size() > shortName) {
      longRow.resize(n.size() + 1);
      row = longRow;
    }
    const std::size_t d = distance(key, n, bestDistance - 1, row);
    if (d < bestDistance) {
      best = n;
      bestDistance = d;
    }
  }
  return best;
}

std::vector<Problem> check(std::string_view text) {
  // The helpers' own reader decides in the end; it is stricter in places (numbers out of range), so
  // a text it takes is valid JSON, and sound when nested no deeper than the helpers read. A text it
  // refuses is read again token by token, which finds where it broke.
  auto parsed = json::parse(text);
  if (!parsed || deeperThan(*parsed, json::maxDepth)) {
    BreakFinder finder(text);
    if (!finder.read()) return {{finder.path(), finder.error}};
    if (!parsed) return {{"$", "not valid JSON for the helpers' reader (a number out of range?)"}};
  }
  std::vector<Problem> out;
  Shape top = world;
  top.fields = areas();
  std::string path = "$";
  walk(*parsed, top, path, out);
  return out;
}

}  // namespace simworld
