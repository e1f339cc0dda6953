// The simulated event store: authorization per entity type with its prompt on the virtual clock,
// the store, sources and calendars, and saving a new event into the world. Events and their
// recurring series are read in eventkit_events.cpp. World keys: docs/world-eventkit.md.
#include "platform/eventkit.h"

#include "platform/dates.h"
#include "platform/sim/eventkit_world.h"
#include "platform/sim/permission.h"
#include "platform/sim/world.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace sim::eventkit {

// Gives the object under the world's "eventkit" key. When the key is missing or holds something
// else it gives one shared empty object, so readers look members up without a null check. The
// reference points into the world itself, so callers hold sim::lock() while they use it.
const Json& section() {
  static const Json none = Json::object();
  const Json* s = member(sim::world(), "eventkit");
  return s && s->is_object() ? *s : none;
}

// The writing side of section(): a missing key is created, and a value that is not an object is
// replaced by an empty one. saveEvent calls it only after its last check, so a refused save leaves
// the world as it was.
Json& mutableSection() {
  Json& s = sim::world()["eventkit"];
  if (!s.is_object()) s = Json::object();
  return s;
}

bool failing(std::string_view call) {
  // The n-th call failed by the world's faults, or every call the store's "fail" list names. The
  // fault's name is put together where it fits, without a string made for each call.
  constexpr std::string_view area = "eventkit.";
  // Room for 64 characters, nine of them "eventkit.", so call names up to 55 fit;
  // "calendarsForEntityType" makes 31 in all. No terminator is written, as the view carries the
  // length.
  std::array<char, 64> room{};
  if (area.size() + call.size() <= room.size()) {
    std::copy(area.begin(), area.end(), room.begin());
    std::copy(call.begin(), call.end(), room.begin() + static_cast<std::ptrdiff_t>(area.size()));
    if (fault(std::string_view(room.data(), area.size() + call.size()), noCode)) return true;
  } else if (fault(std::string(area).append(call), noCode)) {
    return true;
  }
  // This list holds bare call names such as "saveEvent", without the "eventkit." the fault names
  // carry. Entries that are not texts are passed over.
  const Json* list = member(section(), "fail");
  if (!list || !list->is_array()) return false;
  for (const Json& entry : *list)
    if (entry.is_string() && entry.get_ref<const std::string&>() == call) return true;
  return false;
}

// Points at the text inside `object` without copying it; null when the key is missing or holds
// another type. The pointer is good only as long as that object is neither changed nor destroyed.
const std::string* textRef(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

std::optional<std::string> text(const Json& object, std::string_view key) {
  if (const std::string* t = textRef(object, key)) return *t;
  return std::nullopt;
}

// A missing key or a value of another type equals nothing, not even an empty `value`.
bool textIs(const Json& object, std::string_view key, std::string_view value) {
  const std::string* t = textRef(object, key);
  return t && *t == value;
}

// Walks the list in the world's order, so of two calendars with the same id the first is found. An
// entry without a text id never matches.
const Json* calendarEntry(std::string_view identifier) {
  const Json* list = member(section(), "calendars");
  if (!list || !list->is_array()) return nullptr;
  for (const Json& c : *list)
    if (textIs(c, "id", identifier)) return &c;
  return nullptr;
}

::eventkit::Calendar calendar(const Json& entry) {
  ::eventkit::Calendar c;
  c.calendarIdentifier = text(entry, "id").value_or("");
  c.title = text(entry, "title").value_or("");
  // Masks 0 to 3 are taken; 4, -1 or a text leaves the default of Calendar in place. With mask 0
  // the calendar is listed for neither type and validate refuses events in it.
  if (const Json* m = member(entry, "entityTypes"))
    if (auto mask = json::integral(*m); mask && *mask >= 0 && *mask <= 3)
      c.allowedEntityTypes = static_cast<unsigned>(*mask);
  if (const Json* w = member(entry, "writable"); w && w->is_boolean()) c.allowsContentModifications = w->get<bool>();
  // A calendar names its account by id; an id no source carries is no account.
  if (const std::string* sourceId = textRef(entry, "source")) {
    if (const Json* sources = member(section(), "sources"); sources && sources->is_array()) {
      for (const Json& s : *sources) {
        // The first source with the id is used; one without a title still counts, with an empty
        // title.
        if (!textIs(s, "id", *sourceId)) continue;
        c.source = ::eventkit::Source{*sourceId, text(s, "title").value_or("")};
        break;
      }
    }
  }
  return c;
}

// Null or a value that is no object means no error, so callers pass a lookup's result straight in.
// An empty object is still an error, with EKErrorDomain and code 0.
std::optional<::eventkit::Error> error(const Json* value) {
  if (!value || !value->is_object()) return std::nullopt;
  ::eventkit::Error e{"EKErrorDomain", 0};
  if (auto d = text(*value, "domain")) e.domain = *d;
  if (const Json* c = member(*value, "code"))
    if (auto code = json::integral(*c)) e.code = *code;
  return e;
}

}  // namespace sim::eventkit

namespace eventkit {

// Carries no state: calendars, events and authorization live in the world, so two stores see the
// same data.
struct Store {
  int unused = 0;
};

namespace {

// The order is that of EventKit's EKAuthorizationStatus values, 0 to 4. request writes
// "fullAccess" and "denied" into the world, so those spellings must agree with this table.
constexpr const char* statusNames[] = {"notDetermined", "restricted", "denied", "fullAccess", "writeOnly"};

const char* typeName(EntityType type) { return type == EntityType::event ? "event" : "reminder"; }

int statusOf(EntityType type) {
  const Json* authorization = sim::member(sim::eventkit::section(), "authorization");
  return sim::permission::status(authorization ? sim::member(*authorization, typeName(type)) : nullptr, statusNames,
                                 status::denied);
}

// The store's own refusals (EKErrorDomain codes).
namespace code {
constexpr std::int64_t noCalendar = 1;
constexpr std::int64_t datesInverted = 4;
// Also the answer where no closer code is listed here: dates that are not finite, an unknown time
// zone, a recurrence value out of range.
constexpr std::int64_t internalFailure = 5;
constexpr std::int64_t calendarReadOnly = 6;
constexpr std::int64_t invalidSpan = 13;
constexpr std::int64_t calendarDoesNotAllowEvents = 22;
}  // namespace code
constexpr const char* errorDomain = "EKErrorDomain";

// The largest recurrence interval or count the store's calendar arithmetic takes.
constexpr std::int64_t largestRecurrenceValue = std::numeric_limits<std::int32_t>::max();

// Shows the prompt for the type unless the status is already settled. A settled status answers at
// once; an unanswered prompt never calls back.
void request(EntityType type, const char* call, AccessCompletion completion) {
  // Held for the whole request. scheduleBackground takes the same lock again, so it has to be one
  // a thread may take twice.
  auto guard = sim::lock();
  sim::count(std::string("eventkit.") + call);
  if (auto failed = sim::fault(std::string("eventkit.") + call, code::internalFailure)) {
    // The system could not ask: no prompt is shown or kept, and the completion comes at once.
    const Error error{errorDomain, *failed};
    // Queued for the present clock time rather than called here: the completion runs when a wait
    // next advances the clock, not inside the caller's own request.
    sim::scheduleBackground(sim::clockNow(), [completion, error] { completion(false, error); });
    return;
  }
  // Recorded before the status is looked at, so a settled request leaves a trace as a prompting
  // one does; a failed one has returned already.
  sim::record({{"event", std::string("eventkit.") + call}, {"type", typeName(type)}});
  if (const int now = statusOf(type); now != status::notDetermined) {
    // Only full access counts as granted: a status of writeOnly answers false, without an error.
    sim::scheduleBackground(sim::clockNow(),
                            [completion, now] { completion(now == status::fullAccess, std::nullopt); });
    return;
  }
  const Json* prompts = sim::member(sim::eventkit::section(), "prompt");
  const Json* prompt = prompts ? sim::member(*prompts, typeName(type)) : nullptr;
  auto answer = sim::permission::promptAnswer(prompt);
  if (!answer) return;  // the user never answers
  // An answer that is not a boolean counts as a refusal.
  const bool granted = answer->answer.is_boolean() && answer->answer.get<bool>();
  auto err = sim::eventkit::error(sim::member(*prompt, "error"));
  // Both types' states live in one object: the answer is kept in it, the other type's untouched.
  Json kept = Json::object();
  if (const Json* now = sim::member(sim::eventkit::section(), "authorization"); now && now->is_object()) kept = *now;
  kept[typeName(type)] = granted ? "fullAccess" : "denied";
  sim::permission::answerAfter(answer->after, "eventkit", "authorization", std::move(kept),
                               [completion, granted, err] { completion(granted, err); });
}

std::string instantText(double date) {
  // Whole seconds as the world's own texts; a fraction as a number, which loses nothing.
  return dates::iso8601(date);
}

// 1767225600 becomes a text and 1767225600.5 stays a number; timeValue reads both forms back.
// Infinity would pass the floor test, but validate has refused it by then.
Json instantValue(double date) {
  if (std::floor(date) == date) return instantText(date);
  return date;
}

// These are the spellings rule() accepts when events are read; with any other, the saved series
// would be read as a single event.
const char* frequencyName(Frequency f) {
  switch (f) {
    case Frequency::daily:
      return "daily";
    case Frequency::weekly:
      return "weekly";
    case Frequency::monthly:
      return "monthly";
    case Frequency::yearly:
      return "yearly";
  }
  return "daily";
}

std::optional<Error> refusal(std::int64_t c) { return Error{errorDomain, c}; }

// The store's checks of a new event before it keeps it.
std::optional<Error> validate(const NewEvent& event, Span span) {
  // The order of the checks decides which code comes back: an event with an unknown calendar and
  // inverted dates is refused with 1, not 4.
  if (span != Span::thisEvent && span != Span::futureEvents) return refusal(code::invalidSpan);
  const Json* entry = sim::eventkit::calendarEntry(event.calendarIdentifier);
  if (!entry) return refusal(code::noCalendar);
  const Calendar cal = sim::eventkit::calendar(*entry);
  if (!(cal.allowedEntityTypes & eventMask)) return refusal(code::calendarDoesNotAllowEvents);
  if (!cal.allowsContentModifications) return refusal(code::calendarReadOnly);
  if (auto e = sim::eventkit::error(sim::member(*entry, "saveError"))) return e;
  // Has to come before the comparison below, which is false for NaN and would let it through.
  // Equal start and end pass: an event may have no length.
  if (!std::isfinite(event.startDate) || !std::isfinite(event.endDate)) return refusal(code::internalFailure);
  if (event.endDate < event.startDate) return refusal(code::datesInverted);
  if (event.timeZone && !dates::isKnownTimeZone(*event.timeZone)) return refusal(code::internalFailure);
  for (const RecurrenceRule& r : event.recurrenceRules) {
    // The reader takes intervals in this same range, 1 to 2147483647, and drops a rule outside it,
    // which would leave a single event.
    if (r.interval < 1 || r.interval > largestRecurrenceValue) return refusal(code::internalFailure);
    if (r.occurrenceCount && (*r.occurrenceCount < 1 || *r.occurrenceCount > largestRecurrenceValue))
      return refusal(code::internalFailure);
  }
  return std::nullopt;
}

bool idTaken(const Json& events, const std::string& id) {
  if (!events.is_array()) return false;
  for (const Json& e : events)
    if (sim::eventkit::textIs(e, "id", id)) return true;
  return false;
}

}  // namespace

// The status is read from the world on each call, so an answer kept there by an earlier prompt
// shows at once.
int authorizationStatus(EntityType type) {
  auto guard = sim::lock();
  sim::count("eventkit.authorizationStatus");
  // A failed check answers the rule's code as the status (by default denied).
  if (auto failed = sim::fault("eventkit.authorizationStatus", status::denied)) return *failed;
  return statusOf(type);
}

StoreRef newStore() {
  sim::count("eventkit.newStore");
  return std::make_shared<Store>();
}

// The three request functions differ only in type and call name. The name keys the count, the
// fault and the trace, so a world can fail one of them and leave the others working.
void requestFullAccessToEvents(const StoreRef&, AccessCompletion completion) {
  request(EntityType::event, "requestFullAccessToEvents", std::move(completion));
}

void requestFullAccessToReminders(const StoreRef&, AccessCompletion completion) {
  request(EntityType::reminder, "requestFullAccessToReminders", std::move(completion));
}

void requestAccess(const StoreRef&, EntityType type, AccessCompletion completion) {
  request(type, "requestAccess", std::move(completion));
}

std::optional<Calendar> calendarWithIdentifier(const StoreRef&, std::string_view identifier) {
  auto guard = sim::lock();
  sim::count("eventkit.calendarWithIdentifier");
  // A forced failure and an unknown identifier look the same to the caller: no calendar.
  if (sim::eventkit::failing("calendarWithIdentifier")) return std::nullopt;
  const Json* entry = sim::eventkit::calendarEntry(identifier);
  if (!entry) return std::nullopt;
  return sim::eventkit::calendar(*entry);
}

std::vector<Calendar> calendarsForEntityType(const StoreRef&, EntityType type) {
  auto guard = sim::lock();
  sim::count("eventkit.calendarsForEntityType");
  std::vector<Calendar> out;
  if (sim::eventkit::failing("calendarsForEntityType")) return out;
  const Json* list = sim::member(sim::eventkit::section(), "calendars");
  if (!list || !list->is_array()) return out;
  const unsigned bit = type == EntityType::event ? eventMask : reminderMask;
  for (const Json& entry : *list) {
    // Without an id the calendar could not be named in a later save or search, so it is left out.
    if (!sim::eventkit::textRef(entry, "id")) continue;
    Calendar c = sim::eventkit::calendar(entry);
    // A calendar whose mask has both bits appears in the lists of both types.
    if (c.allowedEntityTypes & bit) out.push_back(std::move(c));
  }
  return out;
}

NewEvent newEvent(const StoreRef&) {
  sim::count("eventkit.newEvent");
  return NewEvent{};
}

// Forced failures come first, then the store-wide "saveError", then the checks of the event
// itself, and only then is the world written. The lock is held throughout, so no other holder sees
// a half-made save.
std::optional<Error> saveEvent(const StoreRef&, NewEvent& event, Span span, bool commit) {
  auto guard = sim::lock();
  sim::count("eventkit.saveEvent");
  if (sim::eventkit::failing("saveEvent")) return refusal(code::internalFailure);
  if (auto e = sim::eventkit::error(sim::member(sim::eventkit::section(), "saveError"))) return e;
  if (auto e = validate(event, span)) return e;

  Json& section = sim::eventkit::mutableSection();
  Json& events = section["events"];
  if (!events.is_array()) events = Json::array();
  std::int64_t next = 1;
  if (const Json* n = sim::member(section, "nextEventNumber"))
    if (auto v = json::integral(*n); v && *v >= 1) next = *v;
  std::string id;
  // Steps over ids the world already uses: with next at 1 and "event-1" and "event-2" present, the
  // event becomes "event-3" and 4 is stored below.
  do id = "event-" + std::to_string(next++);
  while (idTaken(events, id));
  section["nextEventNumber"] = next;

  // The keys are the ones readEntry looks up, so the next eventsMatching finds the event. No
  // "status" is written, which reads back as none.
  Json saved = {{"id", id},
                {"calendar", event.calendarIdentifier},
                {"title", event.title},
                {"location", event.location},
                {"notes", event.notes},
                {"allDay", event.allDay},
                {"start", instantValue(event.startDate)},
                {"end", instantValue(event.endDate)}};
  // Without this key the event is read as floating, in the current zone.
  if (event.timeZone) saved["timeZone"] = *event.timeZone;
  if (!event.recurrenceRules.empty()) {
    const RecurrenceRule& r = event.recurrenceRules.front();
    saved["recurrence"] = {{"frequency", frequencyName(r.frequency)}, {"interval", r.interval}};
    // Left out when the rule has no count, which the reader takes as a series without a last
    // occurrence.
    if (r.occurrenceCount) saved["recurrence"]["count"] = *r.occurrenceCount;
  }
  events.push_back(std::move(saved));
  // Set only once the event is stored, so after a refusal the caller's event is unchanged.
  event.calendarItemIdentifier = id;
  // `commit` is only recorded: the event is stored whether it is true or false. The two paths name
  // the places in the world this save changed.
  sim::record({{"event", "eventkit.saveEvent"},
               {"id", id},
               {"calendar", event.calendarIdentifier},
               {"span", static_cast<int>(span)},
               {"commit", commit}},
              {"/eventkit/events", "/eventkit/nextEventNumber"});
  return std::nullopt;
}

}  // namespace eventkit
