// The calendar application's commands: "access", "calendars", "events" and "create-event".
#include "pim/apps.h"
#include "pim/calendar.h"
#include "pim/calendar_dates.h"
#include "pim/eventkit_access.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace CalendarApp {

const eventkit::StoreRef& store() {
  static const eventkit::StoreRef made = eventkit::newStore();
  return made;
}

eventkit::Calendar target(const Json& reference, bool writable) {
  return EventKitAccess::container(reference, "calendarId", eventkit::EntityType::event, store(), writable);
}

namespace {

// "events" answers at most this many records, the earliest by start.
constexpr std::size_t maxEvents = 101;
// What every calendar record says it comes from.
constexpr std::string_view calendarSource = "device";

Json access(const Json&) {
  EventKitAccess::request(eventkit::EntityType::event, store());
  return true;
}

Json calendars(const Json&) {
  EventKitAccess::require(eventkit::EntityType::event);
  Json out = Json::array();
  for (const eventkit::Calendar& c : eventkit::calendarsForEntityType(store(), eventkit::EntityType::event)) {
    // A calendar of no account can never pass the gate, so it is not offered.
    if (!c.source) continue;
    out.push_back({{"source", calendarSource},
                   {"accountId", c.source->sourceIdentifier},
                   {"calendarId", c.calendarIdentifier},
                   {"accountName", c.source->title},
                   {"name", c.title},
                   {"writable", c.allowsContentModifications}});
  }
  return out;
}

// The system's current zone, asked once and only when an event floats.
class CurrentZone {
 public:
  const std::string& get() {
    if (!zone_) zone_ = dates::currentTimeZone();
    return *zone_;
  }

 private:
  std::optional<std::string> zone_;
};

Json eventRecord(const eventkit::Event& e, CurrentZone& current) {
  const std::string& zone = e.timeZone ? *e.timeZone : current.get();
  auto write = [&](double date) { return e.isAllDay ? day(date, zone) : dates::iso8601(date); };
  // Built member by member: an initializer list copies every value once more.
  Json record = Json::object();
  record["id"] = e.calendarItemIdentifier;
  record["title"] = e.title ? *e.title : std::string();
  record["start"] = write(e.startDate);
  record["end"] = write(e.isAllDay ? exclusiveDayEnd(e.startDate, e.endDate, zone) : e.endDate);
  record["allDay"] = e.isAllDay;
  if (e.timeZone) record["timeZone"] = *e.timeZone;
  if (e.hasRecurrenceRules || e.isDetached) {
    Json& recurrence = record["recurrence"];
    recurrence["seriesId"] =
        e.calendarItemExternalIdentifier ? *e.calendarItemExternalIdentifier : e.calendarItemIdentifier;
    recurrence["exception"] = e.isDetached;
    if (e.occurrenceDate) recurrence["originalStart"] = write(*e.occurrenceDate);
  }
  return record;
}

Json events(const Json& arguments) {
  const auto reference = pim::field<Json>(arguments, "target");
  const eventkit::Calendar calendar = target(reference);
  const double from = instant(pim::field<std::string>(arguments, "from"));
  const double to = instant(pim::field<std::string>(arguments, "to"));
  return eventRecords(
      eventkit::eventsMatching(store(), eventkit::predicateForEvents(store(), from, to, {calendar}), maxEvents));
}

std::optional<eventkit::RecurrenceRule> recurrenceRule(const Json& draft) {
  auto recurrence = pim::optionalField<Json>(draft, "recurrence");
  if (!recurrence) return std::nullopt;  // absent, or not an object: no rule
  eventkit::RecurrenceRule rule;
  const auto frequency = pim::field<std::string>(*recurrence, "frequency");
  if (frequency == "daily")
    rule.frequency = eventkit::Frequency::daily;
  else if (frequency == "weekly")
    rule.frequency = eventkit::Frequency::weekly;
  else
    throw pim::HelperError(pim::ErrorCode::date);
  // A count the store cannot take, or one of the wrong kind, would otherwise become a series that
  // never ends, saved into the user's calendar: refused before anything is saved.
  if (pim::hasField(*recurrence, "count")) {
    auto count = pim::optionalField<std::int64_t>(*recurrence, "count");
    if (!count || *count < 1) throw pim::HelperError(pim::ErrorCode::date);
    rule.occurrenceCount = *count;
  }
  rule.interval = pim::field<std::int64_t>(*recurrence, "interval");
  if (rule.interval < 1) throw pim::HelperError(pim::ErrorCode::date);
  return rule;
}

Json createEvent(const Json& arguments) {
  const auto reference = pim::field<Json>(arguments, "target");
  const eventkit::Calendar calendar = target(reference, true);
  const auto draft = pim::field<Json>(arguments, "draft");
  const auto timing = pim::field<Json>(draft, "timing");
  const bool allDay = pim::field<bool>(timing, "allDay");
  const auto zone = pim::field<std::string>(timing, "timeZone");
  if (!dates::isKnownTimeZone(zone)) throw pim::HelperError(pim::ErrorCode::date);

  eventkit::NewEvent event = eventkit::newEvent(store());
  event.calendarIdentifier = calendar.calendarIdentifier;
  event.title = pim::field<std::string>(draft, "title");
  event.location = pim::optionalField<std::string>(draft, "location").value_or("");
  event.notes = pim::optionalField<std::string>(draft, "notes").value_or("");
  event.timeZone = zone;
  event.allDay = allDay;
  event.startDate = eventDate(pim::field<std::string>(timing, "start"), allDay, zone);
  event.endDate = eventDate(pim::field<std::string>(timing, "end"), allDay, zone);
  if (auto rule = recurrenceRule(draft)) event.recurrenceRules = {*rule};

  if (eventkit::saveEvent(store(), event, eventkit::Span::thisEvent, true))
    throw pim::HelperError(pim::ErrorCode::failed);
  return event.calendarItemIdentifier;
}

constexpr std::array<pim::Command, 4> table{{
    {"access", access},
    {"calendars", calendars},
    {"events", events},
    {"create-event", createEvent},
}};

}  // namespace

const pim::Commands commands{table};

Json eventRecords(const std::vector<eventkit::Event>& fetched) {
  // Cancelled events go before the cut. The earliest by start, equal starts in the store's order:
  // ordering by (start, place) picks and orders exactly what a stable sort of all would.
  struct Entry {
    double start;
    std::uint32_t place;
    bool operator<(const Entry& o) const { return start < o.start || (start == o.start && place < o.place); }
  };
  std::vector<Entry> kept;
  kept.reserve(fetched.size());
  for (std::size_t i = 0; i < fetched.size(); ++i)
    if (fetched[i].status != eventkit::eventStatus::canceled)
      kept.push_back({fetched[i].startDate, static_cast<std::uint32_t>(i)});
  const std::size_t answered = std::min(kept.size(), maxEvents);
  std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(answered), kept.end());

  Json out = Json::array();
  CurrentZone current;
  out.get_ref<Json::array_t&>().reserve(answered);
  for (std::size_t i = 0; i < answered; ++i) out.push_back(eventRecord(fetched[kept[i].place], current));
  return out;
}

}  // namespace CalendarApp
