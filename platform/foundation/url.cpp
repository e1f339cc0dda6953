#include "platform/url.h"

#include <string_view>

namespace url {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// RFC 3986 unreserved: ALPHA / DIGIT / "-" / "." / "_" / "~".
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// sub-delims: "!" / "$" / "&" / "'" / "(" / ")" / "*" / "+" / "," / ";" / "=".
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// What a path segment may hold unencoded, and the separator.
bool isPathChar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/'; }

void appendEncoded(std::string& out, std::string_view text, bool (*keep)(char)) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (char c : text) {
    if (keep(c)) {
      out += c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
  }
}

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool wellFormedScheme(std::string_view s) {
  if (s.empty() || !isAlpha(s.front())) return false;
  for (char c : s) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// A registered name as the helpers use them: unreserved characters and sub-delimiters, no
// encoding needed.
bool wellFormedHost(std::string_view s) {
  for (char c : s) {
    if (!isUnreserved(c) && !isSubDelim(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> string(const Components& components) {
  if (!wellFormedScheme(components.scheme) || !wellFormedHost(components.host)) return std::nullopt;
  if (!components.host.empty() && !components.path.empty() && components.path.front() != '/') return std::nullopt;
  std::string out = components.scheme + "://" + components.host;
  appendEncoded(out, components.path, isPathChar);
  if (components.queryItems) {
    out += '?';
    bool first = true;
    for (const QueryItem& item : *components.queryItems) {
      if (!first) out += '&';
      first = false;
      appendEncoded(out, item.name, isUnreserved);
      out += '=';
      appendEncoded(out, item.value, isUnreserved);
    }
  }
  return out;
}

}  // namespace url
