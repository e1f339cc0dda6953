#include "platform/sim/world.h"

#include "platform/dates.h"
#include "platform/process.h"
#include "platform/sim/world_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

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

std::optional<off_t> sizeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_size;
}

// One entry of the world's "faults", with how many matching calls it has seen.
struct FaultRule {
  std::string call;
  std::optional<std::string> target;
  std::uint64_t nth = 1;
  std::uint64_t times = 1;
  std::optional<int> code;
  std::uint64_t seen = 0;
};

// Hashes a count's key as a string or as a view, so a count is looked up without building a string.
struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};

struct State {
  std::recursive_mutex mutex;
  bool loaded = false;
  // Set once the world is loaded (and the clock started from it), read without the lock: the
  // clock's readers need the world only to have been loaded.
  std::atomic<bool> ready = false;
  Json world = Json::object();
  std::optional<std::string> path;
  std::optional<Stamp> stamp;  // the world file as last read or written
  // The world text as last read or written, which the journal follows; nothing when the world did
  // not come from its file (a test's reset), so that no journal is written for it.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> text;  // size and fingerprint
  // The journal as far as this process knows it: its size (what was read, plus what was appended
  // since), or nothing when there is none that follows the world text.
  std::optional<off_t> journal;
  bool journalEndsLine = true;  // false: its last line was cut short, and the next append ends it
  // The journal, kept open between appends: an action then costs one write. Closed whenever the
  // world is read or written anew, so it never outlives the journal it was opened for.
  int journalFd = -1;
  // Changed under the lock, read without it.
  std::atomic<std::uint64_t> generation = 0;
  // What the actions recorded now were done for: a request's id or a command's name, or nothing.
  enum class Cause { none, request, command } cause = Cause::none;
  std::int64_t causeRequest = 0;
  std::string causeCommand;
  std::mutex countsMutex;
  // Unordered: every report and countsObject() gives them as a JSON object, ordered by key.
  std::unordered_map<std::string, std::uint64_t, KeyHash, std::equal_to<>> counts;
  std::uint64_t countsEpoch = 1;          // goes up whenever the counts are forgotten, which ends every slot
  std::optional<std::string> reportPath;  // where the run's report goes at exit (SIM_REPORT)
  std::vector<std::string> trace;         // guarded by countsMutex; kept only for a report
  std::vector<FaultRule> faults;
  std::uint64_t reads = 0;                  // goes up whenever the world is replaced or read
  std::optional<std::uint64_t> faultsRead;  // the world the rules were read from
  // True once the rules of the world as last replaced or read are known to be none: a call then
  // asks without taking the lock. Cleared whenever the world is replaced or read.
  std::atomic<bool> noFaults = false;
  // The world's "uptime" as of one generation: the uptime clock is read before every request to
  // another application, and the value changes only with the world. Written under the lock, read
  // without it once known for the current generation.
  std::atomic<std::uint64_t> uptimeGeneration = std::numeric_limits<std::uint64_t>::max();  // none yet
  std::atomic<double> uptimeAtStart = 0;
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

void closeJournal(State& s) {
  if (s.journalFd >= 0) ::close(s.journalFd);
  s.journalFd = -1;
}

// Reads the world file and then its journal; a file that cannot be read is the empty world, so
// everything fails closed.
void readFile(State& s) {
  closeJournal(s);
  s.world = Json::object();
  ++s.generation;
  ++s.reads;
  s.noFaults = false;
  s.stamp = stampOf(*s.path);
  s.text.reset();
  s.journal.reset();
  s.journalEndsLine = true;
  auto text = journal::readAll(*s.path);
  if (!text) return;
  s.text = {{text->size(), journal::fingerprint(*text)}};
  auto parsed = json::parse(*text);
  if (parsed && parsed->is_object()) s.world = std::move(*parsed);
  if (auto j = journal::readAll(journal::pathFor(*s.path));
      j && journal::apply(s.world, *j, s.text->first, s.text->second)) {
    s.journal = static_cast<off_t>(j->size());
    s.journalEndsLine = j->empty() || j->back() == '\n';
  }
}

// Appends one line to the journal (starting a journal for the present world text when there is
// none), in one write, so that a process killed at any moment leaves whole lines before it.
void append(State& s, const std::string& line) {
  if (!s.path || !s.text) return;
  std::string bytes;
  if (!s.journal) {
    // A journal of an earlier world text, if any, is replaced.
    closeJournal(s);
    bytes = journal::header(s.text->first, s.text->second);
    s.journalFd = ::open(journal::pathFor(*s.path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  } else {
    if (!s.journalEndsLine) bytes = "\n";
    if (s.journalFd < 0) s.journalFd = ::open(journal::pathFor(*s.path).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  }
  if (s.journalFd < 0) return;
  bytes += line;
  const ssize_t written = ::write(s.journalFd, bytes.data(), bytes.size());
  if (written != static_cast<ssize_t>(bytes.size())) {
    // A short write leaves a cut line, passed over by every reader; the next append ends it.
    s.journalEndsLine = false;
    if (written <= 0 && !s.journal) return;
  } else {
    s.journalEndsLine = true;
  }
  s.journal = s.journal.value_or(0) + static_cast<off_t>(written > 0 ? written : 0);
}

// Writes the whole world to its file (renamed into place) and drops the journal it now holds.
void writeWhole(State& s) {
  if (!s.path) return;
  const std::string tmp = *s.path + ".tmp." + std::to_string(::getpid());
  const std::string text = s.world.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << text;
    if (!out) return;
  }
  if (std::rename(tmp.c_str(), s.path->c_str()) != 0) return;
  s.stamp = stampOf(*s.path);
  s.text = {{text.size(), journal::fingerprint(text)}};
  ::unlink(journal::pathFor(*s.path).c_str());
  closeJournal(s);
  s.journal.reset();
  s.journalEndsLine = true;
}

// At exit the journal is folded into the world file, so a world that ends with its helper holds
// everything in itself; unless the file was written anew meanwhile, or another thread holds the
// world (the journal then stays, and is read with the world).
void foldAtExit() {
  State& s = state();
  if (!s.path || !s.journal) return;
  if (stampOf(*s.path) != s.stamp || sizeOf(journal::pathFor(*s.path)) != s.journal) return;
  writeWhole(s);
}

// Writes what the run asked of the simulated applications where SIM_REPORT names: the call counts,
// the request trace and where the virtual clock stands, written whole and renamed into place.
void writeReport(bool withClock) {
  State& s = state();
  if (!s.reportPath) return;
  Json report = Json::object();
  if (withClock) report = {{"clock", clockNow()}, {"clockStart", clockStart()}};
  {
    std::lock_guard<std::mutex> guard(s.countsMutex);
    report["counts"] = Json::object();
    for (const auto& [key, n] : s.counts) report["counts"][key] = n;
    report["trace"] = s.trace;
  }
  const std::string tmp = *s.reportPath + ".tmp." + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << report.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    if (!out) return;
  }
  (void)std::rename(tmp.c_str(), s.reportPath->c_str());
}

// Run as the process ends, from whichever thread ends it. When another thread holds the world
// (in the middle of an action) nothing waits for it: the journal stays, to be read with the world,
// and the report goes without the clock.
void atExit() {
  State& s = state();
  std::unique_lock<std::recursive_mutex> guard(s.mutex, std::try_to_lock);
  if (guard.owns_lock()) foldAtExit();
  writeReport(guard.owns_lock());
}

void loadFromEnvironment(State& s) {
  s.loaded = true;
  // Nothing in the helpers changes the environment, so reading it races with nothing.
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  const char* report = std::getenv(reportVariable);
  if (report != nullptr && *report != '\0') {
    std::lock_guard<std::mutex> guard(s.countsMutex);
    s.reportPath = report;
  }
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  const char* path = std::getenv(worldVariable);
  if (path != nullptr && *path != '\0') {
    s.path = path;
    readFile(s);
  }
  if (s.path || s.reportPath) (void)process::atExit(atExit);
  detail::resetDispatch(startClock(s.world));
  s.ready = true;
}

// A whole number of at least 1, else `fallback`.
std::uint64_t positive(const Json* value, std::uint64_t fallback) {
  if (value == nullptr) return fallback;
  auto n = json::integral(*value);
  return n && *n >= 1 ? static_cast<std::uint64_t>(*n) : fallback;
}

// The rules of the world's "faults"; entries without a call name are ignored.
std::vector<FaultRule> faultRules(const Json& w) {
  std::vector<FaultRule> rules;
  const Json* list = member(w, "faults");
  if (!list || !list->is_array()) return rules;
  for (const Json& entry : *list) {
    const Json* call = member(entry, "call");
    if (!call || !call->is_string()) continue;
    FaultRule rule;
    rule.call = call->get<std::string>();
    if (const Json* t = member(entry, "target"); t && t->is_string()) rule.target = t->get<std::string>();
    rule.nth = positive(member(entry, "nth"), 1);
    rule.times = positive(member(entry, "times"), 1);
    if (const Json* c = member(entry, "code")) {
      auto n = json::integral(*c);
      if (n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max())
        rule.code = static_cast<int>(*n);
    }
    rules.push_back(std::move(rule));
  }
  return rules;
}

}  // namespace

std::unique_lock<std::recursive_mutex> lock() {
  State& s = state();
  std::unique_lock<std::recursive_mutex> guard(s.mutex);
  if (!s.loaded) loadFromEnvironment(s);
  return guard;
}

Json& world() { return state().world; }

namespace {
// What reset() calls; guarded by the world's lock.
std::vector<void (*)()>& resetHooks() {
  static auto* hooks = new std::vector<void (*)()>;
  return *hooks;
}
}  // namespace

void onReset(void (*forget)()) {
  std::lock_guard<std::recursive_mutex> guard(state().mutex);
  resetHooks().push_back(forget);
}

namespace detail {
void ensureLoaded() {
  if (!state().ready) (void)lock();
}
}  // namespace detail

void reset(Json w, std::optional<std::string> path) {
  State& s = state();
  {
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    s.loaded = true;
    s.world = w.is_object() ? std::move(w) : Json::object();
    s.path = std::move(path);
    s.stamp = s.path ? stampOf(*s.path) : std::nullopt;
    closeJournal(s);
    s.text.reset();
    s.journal.reset();
    s.journalEndsLine = true;
    s.cause = State::Cause::none;
    ++s.generation;
    ++s.reads;
    s.noFaults = false;
    s.ready = true;
    // The file then holds this world, and what is kept and recorded goes to its journal.
    if (s.path) writeWhole(s);
    for (void (*forget)() : resetHooks()) forget();
  }
  resetCounts();
  detail::resetDispatch(startClock(s.world));
}

std::optional<std::string> worldFile() {
  auto guard = lock();
  return state().path;
}

namespace {
DescribedStoreHome storeHomeBuilder = nullptr;
}  // namespace

void setDescribedStoreHome(DescribedStoreHome builder) { storeHomeBuilder = builder; }

std::optional<std::string> describedStoreHome() { return storeHomeBuilder ? storeHomeBuilder() : std::nullopt; }

void save() { writeWhole(state()); }

namespace {
std::vector<std::pair<std::string, std::optional<Json>>> keptValues(std::initializer_list<std::string_view> kept) {
  std::vector<std::pair<std::string, std::optional<Json>>> out;
  const Json& w = state().world;
  for (std::string_view text : kept) {
    if (text.empty()) continue;
    const Json::json_pointer p{std::string(text)};
    out.emplace_back(p.to_string(), w.contains(p) ? std::optional<Json>(w.at(p)) : std::nullopt);
  }
  return out;
}
}  // namespace

void keep(std::initializer_list<std::string_view> kept) {
  State& s = state();
  if (!s.text) return save();
  append(s, journal::line(keptValues(kept), nullptr));
}

void refresh() {
  auto guard = lock();
  State& s = state();
  if (!s.path) return;
  // Another process may have written the world anew or added to its journal.
  if (stampOf(*s.path) != s.stamp || (s.text && sizeOf(journal::pathFor(*s.path)) != s.journal)) readFile(s);
}

void changed() { ++state().generation; }

std::uint64_t generation() {
  detail::ensureLoaded();
  return state().generation;
}

void record(Json entry, std::initializer_list<std::string_view> kept) {
  auto guard = lock();
  State& s = state();
  Json& r = world()["record"];
  if (!r.is_array()) r = Json::array();
  // Stamped here so that a test can tell from outside when each action happened, and for what.
  if (entry.is_object()) {
    entry["time"] = clockNow();
    if (s.cause == State::Cause::request) entry["request"] = s.causeRequest;
    if (s.cause == State::Cause::command) entry["command"] = s.causeCommand;
  }
  if (s.path && s.text) append(s, journal::line(keptValues(kept), &entry));
  r.push_back(std::move(entry));
  if (s.path && !s.text) save();
}

void clearRecord() {
  auto guard = lock();
  state().world.erase("record");
}

std::optional<int> fault(std::string_view call, int defaultCode, std::string_view target) {
  State& s = state();
  if (s.noFaults) return std::nullopt;
  auto guard = lock();
  // Counted afresh only for a world replaced or read again, not for an area's change to it.
  if (s.faultsRead != s.reads) {
    s.faults = faultRules(s.world);
    s.faultsRead = s.reads;
  }
  if (s.faults.empty()) {
    s.noFaults = true;
    return std::nullopt;
  }
  std::optional<int> injected;
  std::uint64_t nth = 0;
  // Every matching rule counts the call, whichever of them fails it.
  for (FaultRule& rule : s.faults) {
    if (rule.call != call || (rule.target && *rule.target != target)) continue;
    const std::uint64_t n = ++rule.seen;
    if (injected || n < rule.nth || n - rule.nth >= rule.times) continue;
    injected = rule.code.value_or(defaultCode);
    nth = n;
  }
  if (injected) record({{"event", "fault"}, {"call", call}, {"target", target}, {"nth", nth}, {"code", *injected}});
  return injected;
}

double uptimeAtClockStart() {
  State& s = state();
  if (s.uptimeGeneration == s.generation) return s.uptimeAtStart;
  auto guard = lock();
  if (s.uptimeGeneration != s.generation) {
    double uptime = 0;
    if (const Json* u = member(s.world, "uptime"); u && u->is_number() && u->get<double>() >= 0)
      uptime = u->get<double>();
    s.uptimeAtStart = uptime;
    s.uptimeGeneration = s.generation.load();
  }
  return s.uptimeAtStart;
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

namespace {
// The count under `key`, made at 0 on its first use; the caller holds the counts' lock. The map's
// entries stay where they are until it is cleared.
std::uint64_t& countOf(State& s, std::string_view key) {
  auto it = s.counts.find(key);
  if (it == s.counts.end()) it = s.counts.emplace(std::string(key), 0).first;
  return it->second;
}
}  // namespace

void count(std::string_view key, std::uint64_t times) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.countsMutex);
  countOf(s, key) += times;
}

bool count(CountSlot& slot, std::uint64_t times) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.countsMutex);
  if (slot.epoch != s.countsEpoch || slot.value == nullptr) return false;
  *slot.value += times;
  return true;
}

bool count(CountSlot& first, CountSlot& second) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.countsMutex);
  if (first.epoch != s.countsEpoch || first.value == nullptr || second.epoch != s.countsEpoch ||
      second.value == nullptr)
    return false;
  ++*first.value;
  ++*second.value;
  return true;
}

void count(CountSlot& slot, std::string_view key, std::uint64_t times) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.countsMutex);
  std::uint64_t& value = countOf(s, key);
  value += times;
  slot.value = &value;
  slot.epoch = s.countsEpoch;
}

std::uint64_t counted(std::string_view key) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.countsMutex);
  auto it = s.counts.find(key);
  return it == s.counts.end() ? 0 : it->second;
}

Json countsObject() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.countsMutex);
  Json out = Json::object();
  for (const auto& [key, n] : s.counts) out[key] = n;
  return out;
}

void resetCounts() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.countsMutex);
  s.counts.clear();
  ++s.countsEpoch;
  s.trace.clear();
}

bool tracing() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.countsMutex);
  return s.reportPath.has_value();
}

void trace(std::string_view entry) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.countsMutex);
  if (s.reportPath) s.trace.emplace_back(entry);
}

void setRequestCause(std::int64_t id) {
  auto guard = lock();
  state().cause = State::Cause::request;
  state().causeRequest = id;
}

void setCommandCause(std::string_view name) {
  auto guard = lock();
  state().cause = State::Cause::command;
  state().causeCommand.assign(name);
}

void clearCause() {
  auto guard = lock();
  state().cause = State::Cause::none;
}

}  // namespace sim
