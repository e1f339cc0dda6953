#include "platform/sim/world_journal.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace sim::journal {
namespace {

constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ULL;

std::optional<std::string> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buf;
  buf << in.rdbuf();
  return std::move(buf).str();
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

std::string header(std::uint64_t size, std::uint64_t print) {
  return Json{{"journal", 1}, {"size", size}, {"fingerprint", std::to_string(print)}}.dump() + "\n";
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
  auto head = json::parse(text.substr(0, end));
  if (!head || !head->is_object() || head->value("journal", 0) != 1 || head->value("size", std::uint64_t{0}) != size ||
      head->value("fingerprint", std::string()) != std::to_string(print))
    return false;
  for (auto at = end + 1; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    // A last line without its line feed was cut short: the process writing it was killed.
    if (end == std::string_view::npos) break;
    auto l = json::parse(text.substr(at, end - at));
    if (!l || !l->is_object()) continue;
    if (const auto set = l->find("set"); set != l->end() && set->is_array()) {
      for (const Json& change : *set) {
        if (!change.is_array() || change.empty() || change.size() > 2 || !change[0].is_string() || change[0].empty())
          continue;
        try {
          const Json::json_pointer at(change[0].get<std::string>());
          if (change.size() == 2) {
            world[at] = change[1];
          } else if (world.contains(at)) {
            Json& parent = world[at.parent_pointer()];
            if (parent.is_object()) parent.erase(at.back());
          }
        } catch (const Json::exception&) {
          // A pointer this world cannot hold (its parent changed kind): the change is passed over.
        }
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

std::optional<Json> readWorld(const std::string& path) {
  auto text = readAll(path);
  if (!text) return std::nullopt;
  auto world = json::parse(*text);
  if (!world || !world->is_object()) return std::nullopt;
  if (auto j = readAll(pathFor(path))) apply(*world, *j, text->size(), fingerprint(*text));
  return world;
}

}  // namespace sim::journal
