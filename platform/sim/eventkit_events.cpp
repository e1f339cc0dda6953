// The simulated event store's events: single events, all-day or timed, in their own zone or
// floating, and recurring series expanded in wall-clock time in the event's zone, with detached
// occurrences and deleted ones. The expansion starts near the range asked for, so an old daily
// series costs what its occurrences in the range cost. World keys: docs/world-eventkit.md.
#include "platform/eventkit.h"

#include "platform/dates.h"
#include "platform/foundation/civil_days.h"
#include "platform/sim/eventkit_world.h"
#include "platform/sim/world.h"

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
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

// A zone as the expansion reads wall times in it: its calendar, and its transitions so that the
// wall times of a stretch without a change of offset are read by arithmetic. Between two changes
// the calendar reads a wall time L as L minus the offset there; that is taken only for instants
// two days or more from either change (more than any offset), elsewhere the calendar itself reads
// it. Before the Gregorian calendar's first full year the calendar reads a wall time's fields as
// a Julian date, which lies a whole number of days from the same fields' proleptic Gregorian day;
// that number changes only on the 1st of March of a century year that is a Julian leap year and
// no Gregorian one, so between two such days (in a zone whose offset has not yet changed) the
// calendar's instant is again the wall time less one fixed offset. So every occurrence gets the
// instant the calendar would give.
class Zone {
 public:
  explicit Zone(dates::ZoneCalendar calendar, std::string_view id) : calendar_(std::move(calendar)) {
    zone_.reset(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(id.data(), static_cast<std::int32_t>(id.size())))));
    rules_ = dynamic_cast<const icu::BasicTimeZone*>(zone_.get());
    earlyOffset_ = earlyOffset();
  }

  const dates::ZoneCalendar& calendar() const { return calendar_; }

  // A stretch of wall times read by arithmetic: UTC milliseconds from `from` to `to` (both in it),
  // where the zone's clock (counted in proleptic Gregorian days) is `offset` milliseconds ahead.
  // Empty when from > to.
  struct Stretch {
    std::int64_t from = 1;
    std::int64_t to = 0;
    std::int64_t offset = 0;
    // The changes of offset before and after it (milliseconds): between them the offset holds.
    // None for a stretch of Julian dates, which is found by its wall times.
    double lastChange = 1;
    double nextChange = 0;
    bool holds(std::int64_t utc) const { return utc >= from && utc <= to; }
  };
  // The kept stretch that holds the wall time `clock` (milliseconds on the zone's clock), if any:
  // at most one does, as stretches lie two margins apart, more than offsets differ.
  const Stretch* holding(std::int64_t clock) const {
    for (const Stretch& stretch : stretches_)
      if (stretch.holds(clock - stretch.offset)) return &stretch;
    return nullptr;
  }

  // The instant of UTC milliseconds and nanoseconds past them, as the calendar writes it.
  static double instant(std::int64_t utc, std::int64_t nanosecond) {
    return static_cast<double>(utc) / 1000.0 + static_cast<double>(nanosecond) / 1e9;
  }

  // ZoneCalendar::date, the same instant.
  std::optional<double> date(const dates::Components& c) {
    if (auto millis = plainMillis(c)) {
      if (const Stretch* stretch = holding(*millis)) return instant(*millis - stretch->offset, c.nanosecond);
      // The calendar gives nothing for nanoseconds beyond a second.
      if (c.nanosecond >= 0 && c.nanosecond < 1000000000) {
        if (c.year <= lastJulianYear) return instant(*millis - takeJulian(c).offset, c.nanosecond);
        return readWhole(c);
      }
    }
    auto read = calendar_.date(c);
    if (read) settle(*read * 1000.0);
    return read;
  }

 private:
  // Two days, in milliseconds: more than any zone's offset.
  static constexpr std::int64_t margin = 2LL * 86400 * 1000;
  static constexpr std::int64_t dayMillis = 86400LL * 1000;
  // The years read by arithmetic: the calendar's Gregorian ones from its first full year, with
  // whole milliseconds exact, and its Julian ones before the year of the change (in a zone whose
  // offset changed in neither).
  static constexpr std::int64_t firstPlainYear = 1583;
  static constexpr std::int64_t lastPlainYear = 9999;
  static constexpr std::int64_t firstJulianYear = -9999;
  static constexpr std::int64_t lastJulianYear = 1581;
  // The first instant of the plain Gregorian years, in milliseconds.
  static constexpr double firstPlain = static_cast<double>(civil::daysFromCivil(firstPlainYear, 1, 1)) * 86400000.0;

  static constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
  }

  // The zone's offset (milliseconds) before its first change, when no change comes before the
  // plain Gregorian years and a margin into them.
  std::optional<std::int64_t> earlyOffset() const {
    if (!rules_) return std::nullopt;
    icu::TimeZoneTransition change;
    if (rules_->getPreviousTransition(firstPlain + static_cast<double>(margin), true, change)) return std::nullopt;
    std::int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone_->getOffset(firstPlain, false, raw, dst, status);
    if (U_FAILURE(status)) return std::nullopt;
    return static_cast<std::int64_t>(raw) + dst;
  }

  // The wall time's milliseconds on the zone's clock, when arithmetic may read it.
  std::optional<std::int64_t> plainMillis(const dates::Components& c) const {
    if (!c.hour) return std::nullopt;
    const bool gregorian = c.year >= firstPlainYear && c.year <= lastPlainYear;
    const bool julian = earlyOffset_ && c.year >= firstJulianYear && c.year <= lastJulianYear;
    if (!gregorian && !julian) return std::nullopt;
    const std::int64_t day = civil::daysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day));
    return ((day * 86400 + *c.hour * 3600 + c.minute * 60 + c.second) * 1000);
  }

  // Days from 1970-01-01 to the Julian date, as the calendar counts them.
  static std::int64_t julianDays(std::int64_t y, int m, int d) {
    static constexpr int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = y % 4 == 0;
    const std::int64_t jan1 = 365 * (y - 1) + floorDiv(y - 1, 4) - 719165;  // the day before 1 January
    return jan1 + before[m - 1] + (leap && m > 2 ? 1 : 0) + d;
  }

  // A century year from which Julian and Gregorian dates of the same fields lie one more day apart.
  static bool apart(std::int64_t y) { return y % 100 == 0 && y % 400 != 0; }

  // Takes the stretch of Julian dates around the wall time (of a Julian year, in a zone with an
  // early offset) as the last one: the days between the two 1sts of March around it where the
  // Julian day moves against the Gregorian one, within the Julian years.
  const Stretch& takeJulian(const dates::Components& c) {
    const std::int64_t gregorian =
        civil::daysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day));
    const std::int64_t apartDays = julianDays(c.year, c.month, c.day) - gregorian;
    const std::int64_t marchYear = c.month >= 3 ? c.year : c.year - 1;
    std::int64_t low = floorDiv(marchYear, 100) * 100;
    while (!apart(low)) low -= 100;
    std::int64_t high = floorDiv(marchYear, 100) * 100 + 100;
    while (!apart(high)) high += 100;
    const std::int64_t first = std::max(civil::daysFromCivil(low, 3, 1), civil::daysFromCivil(firstJulianYear, 1, 1));
    const std::int64_t end = std::min(civil::daysFromCivil(high, 3, 1), civil::daysFromCivil(lastJulianYear + 1, 1, 1));
    Stretch taken;
    taken.offset = *earlyOffset_ - apartDays * dayMillis;
    taken.from = first * dayMillis - taken.offset;
    taken.to = end * dayMillis - 1 - taken.offset;
    std::rotate(stretches_.begin(), stretches_.end() - 1, stretches_.end());
    stretches_.front() = taken;
    return stretches_.front();
  }

  // The calendar's instant of a wall time of the plain Gregorian years, the stretch around it
  // then taken.
  std::optional<double> readWhole(const dates::Components& c) {
    auto read = calendar_.date(c);
    if (read) settle(*read * 1000.0);
    return read;
  }

  // Takes the stretch without a change of offset around the instant (milliseconds), when the
  // instant is in the plain Gregorian years, as the last one. A stretch once taken stays true: the
  // last few are kept (an occurrence's start and end may lie in two), and one whose changes hold
  // the instant is taken again without looking them up.
  void settle(double utc) {
    for (auto it = stretches_.begin(); it != stretches_.end(); ++it) {
      if (utc >= it->lastChange && utc < it->nextChange) {
        std::rotate(stretches_.begin(), it, it + 1);
        return;
      }
    }
    // Within the plain years, whatever the offset.
    constexpr double lastPlain = static_cast<double>(civil::daysFromCivil(lastPlainYear, 12, 31)) * 86400000.0;
    if (!rules_ || !(utc > firstPlain && utc < lastPlain)) return;
    std::int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone_->getOffset(utc, false, raw, dst, status);
    if (U_FAILURE(status)) return;
    constexpr double never = 1e300;
    icu::TimeZoneTransition change;
    Stretch taken;
    taken.lastChange = rules_->getPreviousTransition(utc, true, change) ? change.getTime() : -never;
    taken.nextChange = rules_->getNextTransition(utc, false, change) ? change.getTime() : never;
    taken.from = static_cast<std::int64_t>(std::max(taken.lastChange, firstPlain)) + margin;
    taken.to = static_cast<std::int64_t>(std::min(taken.nextChange, lastPlain)) - margin;
    taken.offset = static_cast<std::int64_t>(raw) + dst;
    std::rotate(stretches_.begin(), stretches_.end() - 1, stretches_.end());
    stretches_.front() = taken;
  }

  // How many stretches a zone keeps.
  static constexpr std::size_t keptStretches = 4;

  dates::ZoneCalendar calendar_;
  std::unique_ptr<icu::TimeZone> zone_;
  const icu::BasicTimeZone* rules_ = nullptr;
  std::optional<std::int64_t> earlyOffset_;
  std::array<Stretch, keptStretches> stretches_{};
};

// The zones, each made on first use and kept for the process: a zone's rules never change while it
// runs. Used under sim::lock().
class Zones {
 public:
  Zone* get(const std::string& id) {
    auto it = zones_.find(id);
    if (it == zones_.end()) {
      auto calendar = dates::ZoneCalendar::make(id);
      it = zones_.emplace(id, calendar ? std::make_unique<Zone>(std::move(*calendar), id) : nullptr).first;
    }
    return it->second.get();
  }

 private:
  std::map<std::string, std::unique_ptr<Zone>, std::less<>> zones_;
};

Zones& zones() {
  static Zones kept;
  return kept;
}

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
  // Of each series, the occurrences given up to this many that are not cancelled.
  std::size_t kept;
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

// What the expansion of one series walks: its first occurrence's wall times, its rule, the range
// asked for, and its deleted (sorted) and detached original starts.
struct Walk {
  const Wall& start;
  const Wall& end;
  const Rule& rule;
  const EventPredicate& range;
  const std::vector<double>& deleted;
  const std::map<double, const Json*>& detached;
};

// No bound on the occurrences kept.
constexpr std::size_t keepAll = std::numeric_limits<std::size_t>::max();

struct Expansion {
  std::vector<Occurrence> occurrences;  // the first ones given, as many as asked for
  std::uint64_t steps = 0;              // occurrences looked at
  bool outOfOrder = false;              // an occurrence given starts before one given earlier
};

// The first `i` in [from, to) where a test that holds from some point on holds, else `to`.
template <typename Test>
std::int64_t firstWhere(std::int64_t from, std::int64_t to, const Test& test) {
  while (from < to) {
    const std::int64_t mid = from + (to - from) / 2;
    if (test(mid))
      to = mid;
    else
      from = mid + 1;
  }
  return from;
}

// The series' occurrences from step `k` on, keeping the first `keep` of those given: each step
// looked at, then ending the series (its count, `until`, the range's end, a date the calendar
// cannot give) or given unless deleted, detached (given from its change) or outside the range.
//
// Where the zone's stretches of its starts and of its ends hold (one stretch or two), a daily or
// weekly series of whole seconds moves by the same milliseconds each step, so a run of steps is
// taken at once with what each step would give: its starts and ends grow with the step, so where
// the series ends and where the range begins are found by halving, and each deleted or detached
// start by the one step it can fall on.
Expansion expand(const Walk& w, Zone& zone, std::int64_t k, std::size_t keep) {
  Expansion x;
  const Rule& r = w.rule;
  const EventPredicate& p = w.range;
  std::int64_t given = 0;
  double lastStart = -std::numeric_limits<double>::infinity();
  const auto give = [&](double s, double e) {
    if (s < lastStart) x.outOfOrder = true;
    lastStart = s;
    if (x.occurrences.size() < keep) x.occurrences.push_back({s, s, e, nullptr});
    ++given;
  };
  const bool plain = (r.frequency == Frequency::daily || r.frequency == Frequency::weekly) &&
                     w.start.fields.nanosecond == 0 && w.end.fields.nanosecond == 0 && w.start.fields.hour &&
                     w.end.fields.hour;
  const std::int64_t stepDays = r.interval * (r.frequency == Frequency::weekly ? 7 : 1);
  // Day counts within this bound keep every millisecond below in 64 bits; the plain years are
  // well inside it.
  constexpr std::int64_t dayBound = 4000000;
  const bool bounded =
      plain && stepDays < dayBound && std::abs(w.start.days) < dayBound && std::abs(w.end.days) < dayBound;
  const auto clockMillis = [](const Wall& wall) {
    return wall.days * 86400000 +
           (static_cast<std::int64_t>(*wall.fields.hour) * 3600 + wall.fields.minute * 60 + wall.fields.second) * 1000;
  };
  const std::int64_t stepMillis = stepDays * 86400000;
  const std::int64_t startClock = bounded ? clockMillis(w.start) : 0;
  const std::int64_t endClock = bounded ? clockMillis(w.end) : 0;

  while (given < maxOccurrencesPerFetch) {
    if (r.count && k >= *r.count) break;
    // The kept stretches that hold this step's start and end (an occurrence may begin in one and
    // end in another).
    const Zone::Stretch* startStretch = nullptr;
    const Zone::Stretch* endStretch = nullptr;
    if (bounded && k < dayBound / stepDays) {
      startStretch = zone.holding(startClock + k * stepMillis);
      endStretch = startStretch ? zone.holding(endClock + k * stepMillis) : nullptr;
    }
    if (startStretch && endStretch) {
      const std::int64_t startUtc = startClock - startStretch->offset;  // at step 0
      const std::int64_t endUtc = endClock - endStretch->offset;
      const auto startOf = [&](std::int64_t i) { return Zone::instant(startUtc + i * stepMillis, 0); };
      const auto endOf = [&](std::int64_t i) { return Zone::instant(endUtc + i * stepMillis, 0); };
      // The steps up to `stop` lie in the stretches (and within the count).
      std::int64_t stop =
          std::min((startStretch->to - startUtc) / stepMillis, (endStretch->to - endUtc) / stepMillis) + 1;
      if (r.count) stop = std::min(stop, *r.count);
      // The step that ends the series, or `stop`.
      const std::int64_t ends = firstWhere(k, stop, [&](std::int64_t i) {
        const double s = startOf(i);
        return (r.until && s > *r.until) || s >= p.endDate;
      });
      // Before `ends` every start is before the range's end: an occurrence with length overlaps
      // once its end is past the range's start, one without once its start is in the range.
      const bool lasts = endUtc > startUtc;
      const std::int64_t from = firstWhere(
          k, ends, [&](std::int64_t i) { return lasts ? endOf(i) > p.startDate : startOf(i) >= p.startDate; });
      // The steps between `from` and `ends` whose start is deleted or detached.
      std::vector<std::int64_t> skipped;
      if (from < ends) {
        const double low = startOf(from);
        const double high = startOf(ends - 1);
        const auto skip = [&](double original) {
          const auto near = static_cast<std::int64_t>(
              std::floor((original * 1000.0 - static_cast<double>(startUtc)) / static_cast<double>(stepMillis)));
          for (std::int64_t i = std::max(near - 1, from); i <= near + 1 && i < ends; ++i)
            if (startOf(i) == original) skipped.push_back(i);
        };
        for (auto d = std::lower_bound(w.deleted.begin(), w.deleted.end(), low); d != w.deleted.end() && *d <= high;
             ++d)
          skip(*d);
        for (auto d = w.detached.lower_bound(low); d != w.detached.end() && d->first <= high; ++d) skip(d->first);
        std::sort(skipped.begin(), skipped.end());
        skipped.erase(std::unique(skipped.begin(), skipped.end()), skipped.end());
      }
      // Of the steps from `from` to `ends` less the skipped ones, as many are given as the bound
      // leaves room for; those kept one by one, the others counted.
      const std::int64_t givable = (ends - from) - static_cast<std::int64_t>(skipped.size());
      const std::int64_t take = std::min(givable, maxOccurrencesPerFetch - given);
      std::int64_t taken = 0;
      std::int64_t lastGiven = k - 1;
      std::size_t next = 0;
      std::int64_t i = from;
      for (; taken < take && x.occurrences.size() < keep; ++i) {
        if (next < skipped.size() && skipped[next] == i) {
          ++next;
          continue;
        }
        give(startOf(i), endOf(i));
        ++taken;
        lastGiven = i;
      }
      if (taken < take) {
        while (next < skipped.size() && skipped[next] == i) ++next, ++i;  // the next step given is `i`
        if (startOf(i) < lastStart) x.outOfOrder = true;
        // The step of the last one given: `need` steps from `i` on, less the skipped among them.
        const std::int64_t need = take - taken;
        const auto skippedUpTo = [&](std::int64_t j) {
          return static_cast<std::int64_t>(std::upper_bound(skipped.begin(), skipped.end(), j) -
                                           std::upper_bound(skipped.begin(), skipped.end(), i - 1));
        };
        lastGiven = firstWhere(i, ends, [&](std::int64_t j) { return j - i + 1 - skippedUpTo(j) >= need; });
        lastStart = startOf(lastGiven);
        given += need;
      }
      if (given >= maxOccurrencesPerFetch) {
        x.steps += static_cast<std::uint64_t>(lastGiven - k + 1);
        return x;
      }
      x.steps += static_cast<std::uint64_t>(ends - k);
      if (ends < stop) {
        ++x.steps;  // the step that ends the series is looked at
        return x;
      }
      k = stop;
      continue;
    }
    ++x.steps;
    const std::int64_t at = k++;
    auto startFields = stepped(w.start, r, at);
    if (!startFields) continue;
    auto endFields = stepped(w.end, r, at);
    if (!endFields) continue;
    auto s = zone.date(*startFields);
    auto e = zone.date(*endFields);
    if (!s || !e) break;
    if (r.until && *s > *r.until) break;
    if (*s >= p.endDate) break;
    if (std::binary_search(w.deleted.begin(), w.deleted.end(), *s)) continue;
    if (w.detached.count(*s)) continue;  // read from its change below
    if (!overlaps(*s, *e, p)) continue;
    give(*s, *e);
  }
  return x;
}

void readEntry(const Json& entry, Fetch& f) {
  auto id = text(entry, "id");
  const std::string* calendarId = sim::eventkit::textRef(entry, "calendar");
  if (!id || !calendarId) return;
  const auto& wanted = f.predicate.calendarIdentifiers;
  if (std::find(wanted.begin(), wanted.end(), *calendarId) == wanted.end()) return;
  // An event with a zone the system does not know is read as floating.
  auto ownZone = text(entry, "timeZone");
  Zone* reader = ownZone ? zones().get(*ownZone) : nullptr;
  const bool zoned = reader != nullptr;
  const std::string zoneId = zoned ? *ownZone : f.currentZone;
  if (!reader) reader = zones().get(f.currentZone);
  if (!reader) return;
  const dates::ZoneCalendar* zone = &reader->calendar();
  auto start = timeValue(sim::member(entry, "start"), *zone);
  auto end = timeValue(sim::member(entry, "end"), *zone);
  if (!start || !end) return;

  auto r = rule(entry, *zone);
  if (!r) {
    if (!overlaps(*start, *end, f.predicate)) return;
    Event e = base(entry, *id, zoned, zoneId);
    if (e.status == eventStatus::canceled && f.kept != keepAll) return;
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
  const int baseStatus = statusValue(sim::member(entry, "status"), eventStatus::none);
  const std::int64_t first = firstStep(*start, *end - *start, *r, f.predicate.startDate);
  const Walk walk{*startWall, *endWall, *r, f.predicate, deleted, detached};
  // A caller that keeps only events that are not cancelled needs no more of the series' own
  // occurrences than it keeps, the earliest, while they come in time order (else all are taken),
  // and none when the series is cancelled.
  const bool limited = f.kept != keepAll;
  Expansion x = expand(walk, *reader, first, limited ? (baseStatus == eventStatus::canceled ? 0 : f.kept) : keepAll);
  if (x.outOfOrder && limited) x = expand(walk, *reader, first, keepAll);
  if (x.steps > 0) sim::count("eventkit.occurrenceSteps", x.steps);
  std::vector<Occurrence>& series = x.occurrences;
  for (const auto& [original, change] : detached) {
    if (isDeleted(original)) continue;
    auto s = timeValue(sim::member(*change, "start"), *zone);
    auto e = timeValue(sim::member(*change, "end"), *zone);
    if (!s || !e || !overlaps(*s, *e, f.predicate)) continue;
    series.push_back({original, *s, *e, change});
  }
  const auto earlier = [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; };
  if (!std::is_sorted(series.begin(), series.end(), earlier)) {
    // A caller that keeps the first open events of a series that is not cancelled needs, in time
    // order, no more than those and the detached ones (only a change cancels an occurrence of
    // it): those are picked as a stable sort would order them, by start and then by place.
    const bool few = limited && baseStatus != eventStatus::canceled && f.kept < series.size() &&
                     detached.size() < series.size() - f.kept;
    if (few) {
      const std::size_t needed = f.kept + detached.size();
      std::vector<std::uint32_t> order(series.size());
      for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
      std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(needed), order.end(),
                        [&](std::uint32_t a, std::uint32_t b) {
                          return series[a].start < series[b].start || (series[a].start == series[b].start && a < b);
                        });
      std::vector<Occurrence> first;
      first.reserve(needed);
      for (std::size_t i = 0; i < needed; ++i) first.push_back(series[order[i]]);
      series = std::move(first);
    } else {
      std::stable_sort(series.begin(), series.end(), earlier);
    }
  }

  Event model = base(entry, *id, zoned, zoneId);
  model.hasRecurrenceRules = true;
  std::size_t open = 0;
  for (const Occurrence& o : series) {
    if (open == f.kept) break;
    Event& ev = f.out.emplace_back(model);
    ev.occurrenceDate = o.originalStart;
    ev.startDate = o.start;
    ev.endDate = o.end;
    if (o.change) {
      ev.isDetached = true;
      if (auto t = text(*o.change, "title")) ev.title = std::move(t);
      ev.status = statusValue(sim::member(*o.change, "status"), ev.status);
    }
    if (ev.status != eventStatus::canceled)
      ++open;
    else if (limited)
      f.out.pop_back();
  }
}

}  // namespace

EventPredicate predicateForEvents(const StoreRef&, double startDate, double endDate,
                                  const std::vector<Calendar>& calendars) {
  EventPredicate p{startDate, endDate, {}};
  for (const Calendar& c : calendars) p.calendarIdentifiers.push_back(c.calendarIdentifier);
  return p;
}

std::vector<Event> eventsMatching(const StoreRef& store, const EventPredicate& predicate) {
  return eventsMatching(store, predicate, keepAll);
}

std::vector<Event> eventsMatching(const StoreRef&, const EventPredicate& predicate, std::size_t kept) {
  auto guard = sim::lock();
  sim::count("eventkit.eventsMatching");
  if (sim::eventkit::failing("eventsMatching")) return {};
  if (!(predicate.startDate < predicate.endDate)) return {};
  Fetch f{predicate, dates::currentTimeZone(), kept, {}};
  const Json* events = sim::member(sim::eventkit::section(), "events");
  if (!events || !events->is_array()) return {};
  for (const Json& entry : *events) readEntry(entry, f);
  return std::move(f.out);
}

}  // namespace eventkit
