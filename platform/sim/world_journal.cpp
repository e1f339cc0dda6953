#include "platform/sim/world_journal.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sim::journal {
namespace {

constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ULL;

// The tokens of a JSON pointer ("/a/b~1c" is a, b/c), or nothing when it is not one.
std::optional<std::vector<std::string>> tokensOf(const std::string& pointer) {
  if (pointer.empty() || pointer[0] != '/') return std::nullopt;
  std::vector<std::string> out(1);
  for (std::size_t i = 1; i < pointer.size(); ++i) {
    const char c = pointer[i];
    if (c == '/') {
      out.emplace_back();
    } else if (c == '~') {
      if (i + 1 == pointer.size() || (pointer[i + 1] != '0' && pointer[i + 1] != '1')) return std::nullopt;
      out.back() += pointer[++i] == '0' ? '~' : '/';
    } else {
      out.back() += c;
    }
  }
  return out;
}

// An array index of at most `limit` (the array's size: one past its end appends), else nothing.
std::optional<std::size_t> indexOf(const std::string& token, std::size_t limit) {
  if (token.empty() || token.size() > 18 || (token.size() > 1 && token[0] == '0')) return std::nullopt;
  std::size_t n = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (n > limit) return std::nullopt;
  return n;
}

// Puts `value` at `pointer` (nothing: takes the value there away), making the objects on the way
// that are missing. Passed over when the way leads through another kind of value or past the end of
// an array: a journal line never grows an array by more than the one entry it names.
void change(Json& world, const std::string& pointer, const Json* value) {
  auto tokens = tokensOf(pointer);
  if (!tokens) return;
  Json* at = &world;
  for (std::size_t i = 0; i < tokens->size(); ++i) {
    const std::string& t = (*tokens)[i];
    const bool last = i + 1 == tokens->size();
    if (at->is_null() && value) *at = Json::object();
    if (at->is_object()) {
      if (last) {
        if (value)
          (*at)[t] = *value;
        else
          at->erase(t);
        return;
      }
      if (!value && !at->contains(t)) return;
      at = &(*at)[t];
    } else if (at->is_array()) {
      auto n = indexOf(t, at->size());
      if (!n) return;
      if (last) {
        if (!value) {
          if (*n < at->size()) at->erase(*n);
        } else if (*n == at->size()) {
          at->push_back(*value);
        } else {
          (*at)[*n] = *value;
        }
        return;
      }
      if (*n == at->size()) return;
      at = &(*at)[*n];
    } else {
      return;
    }
  }
}

// The journal's first line without its line feed, built in room reserved for it: the fixed text and
// two numbers of at most 20 digits each.
class HeaderLine {
 public:
  HeaderLine(std::uint64_t size, std::uint64_t print) {
    text_.reserve(96);
    text_.append(R"({"fingerprint":")");
    putNumber(print);
    text_.append(R"(","journal":1,"size":)");
    putNumber(size);
    text_.push_back('}');
  }
  std::string_view text() const { return text_; }

 private:
  void putNumber(std::uint64_t n) {
    char digits[20];
    text_.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
  }
  std::string text_;
};

// Whether a line can hold a JSON object: past white space, it opens one. Other lines are passed
// over without reading them as JSON.
bool opensObject(std::string_view line) {
  const auto first = line.find_first_not_of(" \t\r");
  return first != std::string_view::npos && line[first] == '{';
}

}  // namespace

std::string pathFor(const std::string& world) { return world + std::string(suffix); }

// Eight bytes a step: well under a millisecond for a world of megabytes, next to its parse.
std::uint64_t fingerprint(std::string_view text) {
  std::uint64_t h = text.size() * multiplier;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    h = (h ^ w) * multiplier;
    h ^= h >> 29;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, text.data() + i, text.size() - i);
  h = (h ^ tail) * multiplier;
  return h ^ (h >> 32);
}

// Written as the compact dump of {"journal": 1, "size": size, "fingerprint": "<print>"} is, its
// members in key order, without building the object.
std::string header(std::uint64_t size, std::uint64_t print) {
  return std::string(HeaderLine(size, print).text()) + "\n";
}

// Written piece by piece, without copying the values into a line object first: an action's line
// is the whole of what recording it costs beside the write.
std::string line(const std::vector<std::pair<std::string, std::optional<Json>>>& kept, const Json* entry) {
  auto dump = [](const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); };
  std::string out = "{";
  if (!kept.empty()) {
    out += "\"set\":[";
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i > 0) out += ',';
      out += '[';
      out += dump(Json(kept[i].first));
      if (kept[i].second) out.append(",").append(dump(*kept[i].second));
      out += ']';
    }
    out += ']';
  }
  if (entry) out.append(kept.empty() ? "" : ",").append("\"record\":").append(dump(*entry));
  out += "}\n";
  return out;
}

bool apply(Json& world, std::string_view text, std::uint64_t size, std::uint64_t print) {
  auto end = text.find('\n');
  if (end == std::string_view::npos) return false;
  // The header as the simulation writes it is this world's; any other text is read as JSON.
  if (text.substr(0, end) != HeaderLine(size, print).text()) {
    if (!opensObject(text.substr(0, end))) return false;
    auto head = json::parse(text.substr(0, end));
    if (!head || !head->is_object()) return false;
    // Compared as JSON values: a member of another kind (a header cut or written by hand) is simply
    // not this world's journal.
    const auto version = head->find("journal");
    const auto sized = head->find("size");
    const auto printed = head->find("fingerprint");
    if (version == head->end() || *version != 1 || sized == head->end() || *sized != size || printed == head->end() ||
        *printed != std::to_string(print))
      return false;
  }
  for (auto at = end + 1; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    // A last line without its line feed was cut short: the process writing it was killed.
    if (end == std::string_view::npos) break;
    if (!opensObject(text.substr(at, end - at))) continue;
    auto l = json::parse(text.substr(at, end - at));
    if (!l || !l->is_object()) continue;
    if (const auto set = l->find("set"); set != l->end() && set->is_array()) {
      for (const Json& c : *set) {
        if (!c.is_array() || c.empty() || c.size() > 2 || !c[0].is_string()) continue;
        change(world, c[0].get_ref<const std::string&>(), c.size() == 2 ? &c[1] : nullptr);
      }
    }
    if (const auto entry = l->find("record"); entry != l->end()) {
      Json& r = world["record"];
      if (!r.is_array()) r = Json::array();
      r.push_back(*entry);
    }
  }
  return true;
}

std::optional<std::string> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buf;
  buf << in.rdbuf();
  return std::move(buf).str();
}

std::optional<Json> readWorld(const std::string& path) {
  auto text = readAll(path);
  if (!text) return std::nullopt;
  auto world = json::parse(*text);
  if (!world || !world->is_object()) return std::nullopt;
  if (auto j = readAll(pathFor(path))) apply(*world, *j, text->size(), fingerprint(*text));
  return world;
}

}  // namespace sim::journal
