#include "tools/sim-world/check.h"

#include "platform/dates.h"
#include "platform/json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <variant>

namespace simworld {
namespace {

using Json = nlohmann::json;

std::string keyPath(const std::string& parent, std::string_view key) { return parent + "." + std::string(key); }

std::string indexPath(const std::string& parent, std::size_t i) { return parent + "[" + std::to_string(i) + "]"; }

// Where the reader stopped, as a JSON path: followed event by event so that a text that is not
// valid JSON is reported at the member it broke in.
class PathTracker : public nlohmann::json_sax<Json> {
 public:
  std::string path() const {
    std::string out = "$";
    for (const auto& step : steps_) {
      if (const auto* k = std::get_if<std::string>(&step.at))
        out = keyPath(out, *k);
      else if (std::get<std::size_t>(step.at) > 0)
        out = indexPath(out, std::get<std::size_t>(step.at) - 1);
    }
    return out;
  }
  std::string error;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    if (tooDeep()) return false;
    value();
    steps_.push_back({std::string()});
    return true;
  }
  bool key(string_t& k) override {
    steps_.back().at = k;
    return true;
  }
  bool end_object() override { return pop(); }
  bool start_array(std::size_t) override {
    if (tooDeep()) return false;
    value();
    steps_.push_back({std::size_t{0}});
    return true;
  }
  bool end_array() override { return pop(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
    // Values inside the innermost array are complete (an object or array still open would be
    // innermost), so the text broke in the next entry.
    if (!steps_.empty()) {
      if (auto* i = std::get_if<std::size_t>(&steps_.back().at)) ++*i;
    }
    std::string what = e.what();
    if (auto p = what.find("] "); p != std::string::npos) what.erase(0, p + 2);
    error = "not valid JSON at byte " + std::to_string(position) + " (" + what + ")";
    return false;
  }

 private:
  struct Step {
    std::variant<std::string, std::size_t> at;  // the member's key, or the entry's index + 1
  };
  bool value() {
    if (!steps_.empty()) {
      if (auto* i = std::get_if<std::size_t>(&steps_.back().at)) ++*i;
    }
    return true;
  }
  // The helpers read nothing nested deeper than json::maxDepth: such a world is the empty world.
  bool tooDeep() {
    if (steps_.size() < json::maxDepth) return false;
    error = "nested deeper than " + std::to_string(json::maxDepth) + " levels";
    return true;
  }
  bool pop() {
    steps_.pop_back();
    return true;
  }
  std::vector<Step> steps_;
};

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

void walk(const Json& v, const Shape& shape, const std::string& path, std::vector<Problem>& out);

// Edits (insertions, deletions, substitutions, letter case aside) between two short names, when
// there are at most `bound` of them; more than `bound` otherwise. `row` is the caller's buffer.
std::size_t distance(std::string_view a, std::string_view b, std::size_t bound, std::vector<std::size_t>& row) {
  // Each edit changes the length by one at most.
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > bound) return bound + 1;
  row.resize(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t least = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const bool same =
          std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      least = std::min(least, row[j]);
      diagonal = above;
    }
    // Entries never fall from one row to the next: past the bound here, past it at the end.
    if (least > bound) return bound + 1;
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

void walkObject(const Json& v, const Shape& shape, const std::string& path, std::vector<Problem>& out) {
  if (!v.is_object()) return shape.othersAsIs ? void() : expected(v, shape, path, out);
  if (shape.anyKey) {
    for (const auto& [key, member] : v.items()) {
      if (!isKnown(key, shape.known))
        if (auto like = lookalike(key, shape.known))
          warn(keyPath(path, key), "looks like \"" + std::string(*like) + "\" misspelt", out);
      if (shape.items != nullptr) walk(member, *shape.items, keyPath(path, key), out);
    }
    return;
  }
  for (const auto& [key, member] : v.items()) {
    const Field* field = nullptr;
    for (const Field& f : shape.fields)
      if (f.key == key) field = &f;
    const std::string at = keyPath(path, key);
    if (field != nullptr) {
      walk(member, *field->shape, at, out);
    } else if (shape.openPrefix.empty() || !std::string_view(key).starts_with(shape.openPrefix)) {
      std::string known;
      std::vector<std::string_view> names;
      for (const Field& f : shape.fields) {
        known += (known.empty() ? "" : ", ") + std::string(f.key);
        names.push_back(f.key);
      }
      if (!shape.openPrefix.empty()) known += ", or " + std::string(shape.openPrefix) + "…";
      names.insert(names.end(), shape.known.begin(), shape.known.end());
      std::string message = "unknown key";
      if (auto like = lookalike(key, names)) message += " (\"" + std::string(*like) + "\" misspelt?)";
      message.append("; expected one of ").append(known);
      out.push_back({at, message});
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

void walk(const Json& v, const Shape& shape, const std::string& path, std::vector<Problem>& out) {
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
      for (std::size_t i = 0; i < v.size(); ++i) walk(v[i], *shape.items, indexPath(path, i), out);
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
  std::vector<std::size_t> row;
  for (std::string_view n : names) {
    if (n == key) return std::nullopt;
    // Only a name closer than the best so far replaces it.
    if (bestDistance == 0) continue;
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
  // refuses is read again event by event, which finds where it broke.
  auto parsed = json::parse(text);
  if (!parsed || deeperThan(*parsed, json::maxDepth)) {
    PathTracker tracker;
    if (!Json::sax_parse(text, &tracker, nlohmann::detail::input_format_t::json, true, false))
      return {{tracker.path(), tracker.error}};
    if (!parsed) return {{"$", "not valid JSON for the helpers' reader (a number out of range?)"}};
  }
  std::vector<Problem> out;
  Shape top = world;
  top.fields = areas();
  walk(*parsed, top, "$", out);
  return out;
}

}  // namespace simworld
