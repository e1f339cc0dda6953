// The simulated event store's events: single events, all-day or timed, in their own zone or
// floating, and recurring series expanded in wall-clock time in the event's zone, with detached
// occurrences and deleted ones. The expansion starts near the range asked for, so an old daily
// series costs what its occurrences in the range cost. World keys: docs/world-eventkit.md.
#include "platform/eventkit.h"

#include "platform/dates.h"
#include "platform/foundation/civil_days.h"
#include "platform/sim/eventkit_world.h"
#include "platform/sim/world.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace eventkit {
namespace {

using sim::eventkit::text;

// Occurrences one series may give in one fetch; a range longer than that is cut there.
constexpr std::int64_t maxOccurrencesPerFetch = 100000;
// Candidate occurrences stepped over before the range, at most, once the arithmetic start is
// taken (months of unequal length, a year's leap day).
constexpr std::int64_t leadSteps = 2;

int monthLength(std::int64_t y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

// Zone calendars made once per fetch.
class Zones {
 public:
  const dates::ZoneCalendar* get(const std::string& id) {
    auto it = zones_.find(id);
    if (it == zones_.end()) it = zones_.emplace(id, dates::ZoneCalendar::make(id)).first;
    return it->second ? &*it->second : nullptr;
  }

 private:
  std::map<std::string, std::optional<dates::ZoneCalendar>, std::less<>> zones_;
};

bool digitsAt(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// A time of the world: an instant (a number, or a text with a zone designator), a wall time
// ("2025-03-10T09:00:00") or a day ("2025-03-10"), the last two read in the event's zone.
std::optional<double> timeValue(const Json* value, const dates::ZoneCalendar& zone) {
  if (!value) return std::nullopt;
  if (value->is_number()) {
    auto n = json::number(*value);
    if (n && std::isfinite(*n)) return n;
    return std::nullopt;
  }
  if (!value->is_string()) return std::nullopt;
  const std::string_view s = value->get_ref<const std::string&>();
  if (auto t = dates::parseIso8601(s)) return t;
  if (auto t = dates::parseIso8601(s, true)) return t;
  int y, mo, d, h = 0, mi = 0, se = 0;
  if (!digitsAt(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digitsAt(s, 5, 2, mo) || s[7] != '-' ||
      !digitsAt(s, 8, 2, d))
    return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > monthLength(y, mo)) return std::nullopt;
  dates::Components c{y, mo, d, std::nullopt, 0, 0, 0};
  if (s.size() == 10) return zone.date(c);
  if (s.size() != 19 || s[10] != 'T' || !digitsAt(s, 11, 2, h) || s[13] != ':' || !digitsAt(s, 14, 2, mi) ||
      s[16] != ':' || !digitsAt(s, 17, 2, se) || h > 23 || mi > 59 || se > 59)
    return std::nullopt;
  c.hour = h;
  c.minute = mi;
  c.second = se;
  return zone.date(c);
}

int statusValue(const Json* value, int fallback) {
  static constexpr const char* names[] = {"none", "confirmed", "tentative", "canceled"};
  if (!value) return fallback;
  if (value->is_string()) {
    for (int i = 0; i < 4; ++i)
      if (value->get_ref<const std::string&>() == names[i]) return i;
    if (value->get_ref<const std::string&>() == "cancelled") return eventStatus::canceled;
    return fallback;
  }
  if (auto n = json::integral(*value); n && *n >= 0 && *n <= 3) return static_cast<int>(*n);
  return fallback;
}

bool flag(const Json& object, std::string_view key) {
  const Json* v = sim::member(object, key);
  return v && v->is_boolean() && v->get<bool>();
}

// Overlap with the range: the event ends after it starts and starts before it ends; an event
// without length counts when it starts within it.
bool overlaps(double start, double end, const EventPredicate& p) {
  if (end > start) return start < p.endDate && end > p.startDate;
  return start >= p.startDate && start < p.endDate;
}

struct Rule {
  Frequency frequency = Frequency::daily;
  std::int64_t interval = 1;
  std::optional<std::int64_t> count;
  std::optional<double> until;
};

std::optional<Rule> rule(const Json& entry, const dates::ZoneCalendar& zone) {
  const Json* r = sim::member(entry, "recurrence");
  if (!r || !r->is_object()) return std::nullopt;
  Rule out;
  auto f = text(*r, "frequency");
  if (f == "daily")
    out.frequency = Frequency::daily;
  else if (f == "weekly")
    out.frequency = Frequency::weekly;
  else if (f == "monthly")
    out.frequency = Frequency::monthly;
  else if (f == "yearly")
    out.frequency = Frequency::yearly;
  else
    return std::nullopt;
  if (const Json* i = sim::member(*r, "interval")) {
    auto v = json::integral(*i);
    if (!v || *v < 1 || *v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    out.interval = *v;
  }
  if (const Json* c = sim::member(*r, "count")) {
    auto v = json::integral(*c);
    if (!v || *v < 1) return std::nullopt;
    out.count = *v;
  }
  out.until = timeValue(sim::member(*r, "until"), zone);
  return out;
}

// A wall time in the zone, as civil days and the time of day.
struct Wall {
  std::int64_t days = 0;
  dates::Components fields;
};

std::optional<Wall> wall(double date, const dates::ZoneCalendar& zone) {
  auto c = zone.components(date);
  if (!c) return std::nullopt;
  return Wall{civil::daysFromCivil(c->year, static_cast<unsigned>(c->month), static_cast<unsigned>(c->day)), *c};
}

// The wall time `k` steps of the rule after `w`; nothing when that day does not exist (the 31st in
// a shorter month, 29 February in another year), as such occurrences are skipped.
std::optional<dates::Components> stepped(const Wall& w, const Rule& r, std::int64_t k) {
  dates::Components c = w.fields;
  const std::int64_t n = k * r.interval;
  switch (r.frequency) {
    case Frequency::daily:
    case Frequency::weekly: {
      const civil::Date day = civil::civilFromDays(w.days + n * (r.frequency == Frequency::weekly ? 7 : 1));
      c.year = day.year;
      c.month = static_cast<int>(day.month);
      c.day = static_cast<int>(day.day);
      return c;
    }
    case Frequency::monthly:
    case Frequency::yearly: {
      const std::int64_t months = c.year * 12 + (c.month - 1) + n * (r.frequency == Frequency::yearly ? 12 : 1);
      c.year = months >= 0 ? months / 12 : (months - 11) / 12;
      c.month = static_cast<int>(months - c.year * 12) + 1;
      if (c.day > monthLength(c.year, c.month)) return std::nullopt;
      return c;
    }
  }
  return std::nullopt;
}

// The first step worth trying for a range that starts at `from`: the occurrences before it end
// before it, give or take the lead steps.
std::int64_t firstStep(double seriesStart, double duration, const Rule& r, double from) {
  const double gap = from - seriesStart - std::max(duration, 0.0);
  if (gap <= 0) return 0;
  double stepSeconds = 86400.0 * static_cast<double>(r.interval);
  switch (r.frequency) {
    case Frequency::daily:
      break;
    case Frequency::weekly:
      stepSeconds *= 7;
      break;
    // Months and years by their mean length: the estimate is off by a few days at most.
    case Frequency::monthly:
      stepSeconds *= 30.436875;
      break;
    case Frequency::yearly:
      stepSeconds *= 365.2425;
      break;
  }
  // A zone's offset moves a wall time by at most a day against the instant.
  const double k = std::floor((gap - 2 * 86400.0) / stepSeconds) - leadSteps;
  if (k <= 0) return 0;
  return static_cast<std::int64_t>(std::min(k, 1e15));
}

struct Fetch {
  const EventPredicate& predicate;
  std::string currentZone;
  Zones zones;
  std::vector<Event> out;
};

Event base(const Json& entry, const std::string& id, bool zoned, const std::string& zoneId) {
  Event e;
  e.calendarItemIdentifier = id;
  e.calendarItemExternalIdentifier = text(entry, "externalId");
  e.title = text(entry, "title");
  e.status = statusValue(sim::member(entry, "status"), eventStatus::none);
  e.isAllDay = flag(entry, "allDay");
  if (zoned) e.timeZone = zoneId;
  return e;
}

// One occurrence of a series before it becomes an event: its times, and its change if detached.
struct Occurrence {
  double originalStart;
  double start;
  double end;
  const Json* change;
};

void readEntry(const Json& entry, Fetch& f) {
  auto id = text(entry, "id");
  auto calendarId = text(entry, "calendar");
  if (!id || !calendarId) return;
  const auto& wanted = f.predicate.calendarIdentifiers;
  if (std::find(wanted.begin(), wanted.end(), *calendarId) == wanted.end()) return;
  // An event with a zone the system does not know is read as floating.
  auto ownZone = text(entry, "timeZone");
  const dates::ZoneCalendar* zone = ownZone ? f.zones.get(*ownZone) : nullptr;
  const bool zoned = zone != nullptr;
  const std::string zoneId = zoned ? *ownZone : f.currentZone;
  if (!zone) zone = f.zones.get(f.currentZone);
  if (!zone) return;
  auto start = timeValue(sim::member(entry, "start"), *zone);
  auto end = timeValue(sim::member(entry, "end"), *zone);
  if (!start || !end) return;

  auto r = rule(entry, *zone);
  if (!r) {
    if (!overlaps(*start, *end, f.predicate)) return;
    Event e = base(entry, *id, zoned, zoneId);
    e.startDate = *start;
    e.endDate = *end;
    f.out.push_back(std::move(e));
    return;
  }

  // Changed and deleted occurrences, by their original start.
  std::map<double, const Json*> detached;
  if (const Json* list = sim::member(entry, "exceptions"); list && list->is_array()) {
    for (const Json& x : *list)
      if (auto original = timeValue(sim::member(x, "originalStart"), *zone)) detached.emplace(*original, &x);
  }
  // Sorted, so each step looks an original start up rather than walking the list.
  std::vector<double> deleted;
  if (const Json* list = sim::member(entry, "deleted"); list && list->is_array()) {
    for (const Json& d : *list)
      if (auto original = timeValue(&d, *zone)) deleted.push_back(*original);
  }
  std::sort(deleted.begin(), deleted.end());
  const auto isDeleted = [&](double original) { return std::binary_search(deleted.begin(), deleted.end(), original); };
  auto startWall = wall(*start, *zone);
  auto endWall = wall(*end, *zone);
  if (!startWall || !endWall) return;

  // The occurrences are gathered as times and put in time order; only then is each made an event,
  // from the series' own fields read once.
  std::vector<Occurrence> series;
  const std::int64_t first = firstStep(*start, *end - *start, *r, f.predicate.startDate);
  std::int64_t given = 0;
  std::uint64_t steps = 0;
  for (std::int64_t k = first; given < maxOccurrencesPerFetch; ++k) {
    if (r->count && k >= *r->count) break;
    ++steps;
    auto startFields = stepped(*startWall, *r, k);
    if (!startFields) continue;
    auto endFields = stepped(*endWall, *r, k);
    if (!endFields) continue;
    auto s = zone->date(*startFields);
    auto e = zone->date(*endFields);
    if (!s || !e) break;
    if (r->until && *s > *r->until) break;
    if (*s >= f.predicate.endDate) break;
    if (isDeleted(*s)) continue;
    if (detached.count(*s)) continue;  // read from its change below
    if (!overlaps(*s, *e, f.predicate)) continue;
    series.push_back({*s, *s, *e, nullptr});
    ++given;
  }
  if (steps > 0) sim::count("eventkit.occurrenceSteps", steps);
  for (const auto& [original, change] : detached) {
    if (isDeleted(original)) continue;
    auto s = timeValue(sim::member(*change, "start"), *zone);
    auto e = timeValue(sim::member(*change, "end"), *zone);
    if (!s || !e || !overlaps(*s, *e, f.predicate)) continue;
    series.push_back({original, *s, *e, change});
  }
  std::stable_sort(series.begin(), series.end(),
                   [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; });

  Event model = base(entry, *id, zoned, zoneId);
  model.hasRecurrenceRules = true;
  f.out.reserve(f.out.size() + series.size());
  for (const Occurrence& o : series) {
    Event& ev = f.out.emplace_back(model);
    ev.occurrenceDate = o.originalStart;
    ev.startDate = o.start;
    ev.endDate = o.end;
    if (o.change) {
      ev.isDetached = true;
      if (auto t = text(*o.change, "title")) ev.title = std::move(t);
      ev.status = statusValue(sim::member(*o.change, "status"), ev.status);
    }
  }
}

}  // namespace

EventPredicate predicateForEvents(const StoreRef&, double startDate, double endDate,
                                  const std::vector<Calendar>& calendars) {
  EventPredicate p{startDate, endDate, {}};
  for (const Calendar& c : calendars) p.calendarIdentifiers.push_back(c.calendarIdentifier);
  return p;
}

std::vector<Event> eventsMatching(const StoreRef&, const EventPredicate& predicate) {
  auto guard = sim::lock();
  sim::count("eventkit.eventsMatching");
  if (sim::eventkit::failing("eventsMatching")) return {};
  if (!(predicate.startDate < predicate.endDate)) return {};
  Fetch f{predicate, dates::currentTimeZone(), {}, {}};
  const Json* events = sim::member(sim::eventkit::section(), "events");
  if (!events || !events->is_array()) return {};
  for (const Json& entry : *events) readEntry(entry, f);
  return std::move(f.out);
}

}  // namespace eventkit
