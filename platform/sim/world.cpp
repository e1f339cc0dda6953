#include "platform/sim/world.h"

#include "platform/dates.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {
namespace detail {
void resetDispatch(double start);
}

namespace {

constexpr double defaultClock = 1767225600;  // 2026-01-01T00:00:00Z
// A numeric start beyond 9999-12-31T23:59:59Z (either way) is not taken: far out, a double can no
// longer hold the helpers' 0.01-second steps, so a wait in slices would never move the clock.
constexpr double maxClockMagnitude = 253402300799;

struct Stamp {
  dev_t dev;
  ino_t ino;
  off_t size;
  long long mtimeNs;
  bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> stampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

struct State {
  std::recursive_mutex mutex;
  bool loaded = false;
  Json world = Json::object();
  std::optional<std::string> path;
  std::optional<Stamp> stamp;  // the world file as last read or written
  std::uint64_t generation = 0;
  std::mutex countsMutex;
  std::map<std::string, std::uint64_t, std::less<>> counts;
};

// Never destroyed: simulated operations may run on other threads while the process exits.
State& state() {
  static State* s = new State;
  return *s;
}

double startClock(const Json& world) {
  if (const Json* c = member(world, "clock")) {
    if (c->is_number()) {
      const double start = c->get<double>();
      return std::fabs(start) <= maxClockMagnitude ? start : defaultClock;
    }
    if (c->is_string()) {
      if (auto t = dates::parseIso8601(c->get<std::string>())) return *t;
    }
  }
  return defaultClock;
}

// Reads the world file; a file that cannot be read is the empty world, so everything fails closed.
void readFile(State& s) {
  s.world = Json::object();
  ++s.generation;
  s.stamp = stampOf(*s.path);
  std::ifstream in(*s.path, std::ios::binary);
  if (!in) return;
  std::stringstream buf;
  buf << in.rdbuf();
  auto parsed = json::parse(buf.str());
  if (parsed && parsed->is_object()) s.world = std::move(*parsed);
}

void loadFromEnvironment(State& s) {
  s.loaded = true;
  // Nothing in the helpers changes the environment, so reading it races with nothing.
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  const char* path = std::getenv(worldVariable);
  if (path == nullptr || *path == '\0') return;
  s.path = path;
  readFile(s);
  detail::resetDispatch(startClock(s.world));
}

}  // namespace

std::unique_lock<std::recursive_mutex> lock() {
  State& s = state();
  std::unique_lock<std::recursive_mutex> guard(s.mutex);
  if (!s.loaded) loadFromEnvironment(s);
  return guard;
}

Json& world() { return state().world; }

void reset(Json w, std::optional<std::string> path) {
  State& s = state();
  {
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    s.loaded = true;
    s.world = w.is_object() ? std::move(w) : Json::object();
    s.path = std::move(path);
    s.stamp = s.path ? stampOf(*s.path) : std::nullopt;
    ++s.generation;
  }
  resetCounts();
  detail::resetDispatch(startClock(s.world));
}

void save() {
  State& s = state();
  if (!s.path) return;
  const std::string tmp = *s.path + ".tmp." + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << s.world.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    if (!out) return;
  }
  if (std::rename(tmp.c_str(), s.path->c_str()) == 0) s.stamp = stampOf(*s.path);
}

void refresh() {
  auto guard = lock();
  State& s = state();
  if (!s.path) return;
  if (stampOf(*s.path) != s.stamp) readFile(s);
}

void changed() { ++state().generation; }

std::uint64_t generation() {
  auto guard = lock();
  return state().generation;
}

void record(Json entry, bool saved) {
  auto guard = lock();
  Json& r = world()["record"];
  if (!r.is_array()) r = Json::array();
  // Stamped here so that a test can tell from outside when each action happened.
  if (entry.is_object()) entry["time"] = clockNow();
  r.push_back(std::move(entry));
  if (saved) save();
}

double seconds(const Json* value, double fallback) {
  if (value == nullptr) return fallback;
  auto n = json::number(*value);
  if (!n || !std::isfinite(*n) || *n < 0) return fallback;
  return *n;
}

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

void count(std::string_view key, std::uint64_t times) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.countsMutex);
  auto it = s.counts.find(key);
  if (it == s.counts.end()) it = s.counts.emplace(std::string(key), 0).first;
  it->second += times;
}

std::uint64_t counted(std::string_view key) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.countsMutex);
  auto it = s.counts.find(key);
  return it == s.counts.end() ? 0 : it->second;
}

void resetCounts() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.countsMutex);
  s.counts.clear();
}

}  // namespace sim
