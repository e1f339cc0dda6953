// The simulated event store's reminders: fetched per list on the virtual clock, looked up by
// identifier beside events, their due-date components as the world holds them, and saves that
// add a reminder or change one in the world. World keys: docs/world-eventkit.md.
#include "platform/eventkit.h"

#include "platform/dates.h"
#include "platform/sim/eventkit_world.h"
#include "platform/sim/world.h"

#include <algorithm>
#include <cmath>

namespace eventkit {
namespace {

using sim::eventkit::text;

constexpr const char* errorDomain = "EKErrorDomain";
// The store's own refusals (EKErrorDomain codes).
namespace code {
constexpr std::int64_t noCalendar = 1;
constexpr std::int64_t internalFailure = 5;
constexpr std::int64_t calendarReadOnly = 6;
constexpr std::int64_t calendarDoesNotAllowReminders = 23;
}  // namespace code
// The widest component values the store keeps; others make the save fail.
constexpr std::int64_t largestComponent = 1000000000;

// Returns an optional so that a failed check can return it directly; an empty optional means
// success throughout.
std::optional<Error> refusal(std::int64_t c) { return Error{errorDomain, c}; }

// A missing key and a value that is not integral both come back as nullopt, so callers cannot tell
// them apart.
std::optional<std::int64_t> integer(const Json& object, std::string_view key) {
  const Json* v = sim::member(object, key);
  return v ? json::integral(*v) : std::nullopt;
}

// Only a JSON true counts; a missing key, a number or the string "true" reads as false.
bool flag(const Json& object, std::string_view key) {
  const Json* v = sim::member(object, key);
  return v && v->is_boolean() && v->get<bool>();
}

// Paired by index with componentFields, so a key added or moved here needs the same change there;
// index 3 is "hour" and &DateComponents::hour.
constexpr std::string_view componentKeys[] = {"year", "month", "day", "hour", "minute", "second", "nanosecond"};

std::optional<std::int64_t> DateComponents::*const componentFields[] = {
    &DateComponents::year,   &DateComponents::month,  &DateComponents::day,       &DateComponents::hour,
    &DateComponents::minute, &DateComponents::second, &DateComponents::nanosecond};

// Reads by walking the two paired tables; componentsValue is the inverse, and saveReminder relies
// on both to compare old and new due dates.
DateComponents componentsOf(const Json& due) {
  DateComponents c;
  for (std::size_t i = 0; i < std::size(componentKeys); ++i) c.*componentFields[i] = integer(due, componentKeys[i]);
  c.calendar = text(due, "calendar");
  c.timeZone = text(due, "timeZone");
  return c;
}

// Absent components are left out rather than written as null, so components with nothing set
// become an empty object, which still differs from having no due date.
Json componentsValue(const DateComponents& c) {
  Json out = Json::object();
  for (std::size_t i = 0; i < std::size(componentKeys); ++i)
    if (c.*componentFields[i]) out[std::string(componentKeys[i])] = *(c.*componentFields[i]);
  if (c.calendar) out["calendar"] = *c.calendar;
  if (c.timeZone) out["timeZone"] = *c.timeZone;
  return out;
}

Reminder reminderOf(const Json& entry) {
  Reminder r;
  r.calendarItemIdentifier = text(entry, "id").value_or("");
  r.calendarIdentifier = text(entry, "calendar");
  r.title = text(entry, "title");
  r.notes = text(entry, "notes");
  // A "due" that is not an object counts as no due date.
  if (const Json* due = sim::member(entry, "due"); due && due->is_object()) r.dueDateComponents = componentsOf(*due);
  r.isCompleted = flag(entry, "completed");
  return r;
}

// Gives null unless the key holds an array. The pointer leads into the world itself, so use it
// under the lock and before the list is changed.
const Json* list(std::string_view key) {
  const Json* l = sim::member(sim::eventkit::section(), key);
  return l && l->is_array() ? l : nullptr;
}

// Accepts the null that list() gives for a missing list, and treats it as nothing found.
const Json* entryWithId(const Json* entries, std::string_view id) {
  if (!entries) return nullptr;
  for (const Json& e : *entries)
    if (sim::eventkit::textIs(e, "id", id)) return &e;
  return nullptr;
}

// The store's checks of a reminder before it keeps it.
std::optional<Error> validate(const Reminder& r) {
  // The checks run in a fixed order and the first failure decides the code, so an absent calendar
  // identifier and one the world does not know both give noCalendar.
  if (!r.calendarIdentifier) return refusal(code::noCalendar);
  const Json* entry = sim::eventkit::calendarEntry(*r.calendarIdentifier);
  if (!entry) return refusal(code::noCalendar);
  const Calendar cal = sim::eventkit::calendar(*entry);
  // Tested before the read-only check: a calendar that takes no reminders and is also read-only
  // answers 23, not 6.
  if (!(cal.allowedEntityTypes & reminderMask)) return refusal(code::calendarDoesNotAllowReminders);
  if (!cal.allowsContentModifications) return refusal(code::calendarReadOnly);
  // An error set on the calendar's own entry comes after the built-in refusals, so it shows only
  // for a calendar that would otherwise accept the reminder.
  if (auto e = sim::eventkit::error(sim::member(*entry, "saveError"))) return e;
  if (const auto& due = r.dueDateComponents) {
    if (due->timeZone && !dates::isKnownTimeZone(*due->timeZone)) return refusal(code::internalFailure);
    // Both limits are inclusive and absent components pass: 1000000000 is kept, 1000000001 is
    // refused.
    for (auto field : componentFields)
      if (const auto& v = (*due).*field; v && (*v < -largestComponent || *v > largestComponent))
        return refusal(code::internalFailure);
  }
  return std::nullopt;
}

}  // namespace

// The empty identifier is what later makes saveReminder add an entry; until then the world holds
// nothing of this reminder. It has no calendar yet, and saving it that way is refused.
Reminder newReminder(const StoreRef&) {
  sim::count("eventkit.newReminder");
  return Reminder{};
}

// Keeps only the calendars' identifiers, which fetchReminders matches against each entry. An empty
// list therefore matches no reminders, not all of them.
ReminderPredicate predicateForIncompleteReminders(const StoreRef&, std::optional<double> dueStart,
                                                  std::optional<double> dueEnd,
                                                  const std::vector<Calendar>& calendars) {
  ReminderPredicate p{dueStart, dueEnd, {}};
  for (const Calendar& c : calendars) p.calendarIdentifiers.push_back(c.calendarIdentifier);
  return p;
}

void fetchReminders(const StoreRef&, const ReminderPredicate& predicate, RemindersCompletion completion) {
  auto guard = sim::lock();
  sim::count("eventkit.fetchReminders");
  // Read before the failure check so that a failing fetch is delayed just like a successful one.
  const double after = sim::seconds(sim::member(sim::eventkit::section(), "fetchAfter"), 0);
  if (sim::eventkit::failing("fetchReminders")) {
    // Failure is delivered as nullopt, while a fetch that matches nothing delivers an empty
    // vector.
    sim::scheduleBackground(sim::clockNow() + after, [completion] { completion(std::nullopt); });
    return;
  }
  // Read now, as the store answers from what it held when asked; delivered on its own thread.
  std::vector<Reminder> found;
  if (const Json* entries = list("reminders")) {
    found.reserve(entries->size());
    for (const Json& e : *entries) {
      if (flag(e, "completed") || !sim::eventkit::textRef(e, "id")) continue;
      const std::string* in = sim::eventkit::textRef(e, "calendar");
      if (!in || std::find(predicate.calendarIdentifiers.begin(), predicate.calendarIdentifiers.end(), *in) ==
                     predicate.calendarIdentifiers.end())
        continue;
      Reminder r = reminderOf(e);
      // Due bounds, when given, keep the reminders whose due date lies within them; the bounds
      // read the components as the store does, in their zone or the current one.
      if (predicate.dueStart || predicate.dueEnd) {
        std::optional<double> due;
        if (r.dueDateComponents && r.dueDateComponents->year && r.dueDateComponents->month &&
            r.dueDateComponents->day) {
          const auto& d = *r.dueDateComponents;
          // A missing hour is passed on as missing, whereas missing minutes, seconds and
          // nanoseconds become 0.
          if (auto cal = dates::ZoneCalendar::make(d.timeZone.value_or(dates::currentTimeZone())))
            due = cal->date({*d.year, static_cast<int>(*d.month), static_cast<int>(*d.day),
                             d.hour ? std::optional<int>(static_cast<int>(*d.hour)) : std::nullopt,
                             static_cast<int>(d.minute.value_or(0)), static_cast<int>(d.second.value_or(0)),
                             d.nanosecond.value_or(0)});
        }
        // The range is half-open: with bounds 100 and 200, a due date at 100 is kept and one at
        // 200 is dropped. Once either bound is given, a reminder whose date cannot be worked out,
        // for instance for want of a day, is dropped too; with no bounds it stays.
        if (!due || (predicate.dueStart && *due < *predicate.dueStart) ||
            (predicate.dueEnd && *due >= *predicate.dueEnd))
          continue;
      }
      found.push_back(std::move(r));
    }
  }
  // The lambda is mutable because it moves the captured vector out to the completion.
  sim::scheduleBackground(sim::clockNow() + after,
                          [completion, found = std::move(found)]() mutable { completion(std::move(found)); });
}

std::optional<CalendarItem> calendarItemWithIdentifier(const StoreRef&, std::string_view identifier) {
  auto guard = sim::lock();
  sim::count("eventkit.calendarItemWithIdentifier");
  if (sim::eventkit::failing("calendarItemWithIdentifier")) return std::nullopt;
  // Reminders are searched first, so an identifier present in both lists yields the reminder.
  if (const Json* r = entryWithId(list("reminders"), identifier)) return reminderOf(*r);
  if (const Json* e = entryWithId(list("events"), identifier)) {
    // An event found this way carries just its identifier and title.
    Event event;
    event.calendarItemIdentifier = std::string(identifier);
    event.title = text(*e, "title");
    return event;
  }
  return std::nullopt;
}

std::optional<Error> saveReminder(const StoreRef&, Reminder& reminder, bool commit) {
  auto guard = sim::lock();
  sim::count("eventkit.saveReminder");
  // Every refusal up to validate() comes before the first write, so those failures leave the world
  // untouched.
  if (sim::eventkit::failing("saveReminder")) return refusal(code::internalFailure);
  if (auto e = sim::eventkit::error(sim::member(sim::eventkit::section(), "saveError"))) return e;
  if (auto e = validate(reminder)) return e;

  Json& section = sim::eventkit::mutableSection();
  Json& reminders = section["reminders"];
  // A missing or malformed list is replaced by an empty array so the new entry can be appended.
  if (!reminders.is_array()) reminders = Json::array();
  const bool isNew = reminder.calendarItemIdentifier.empty();
  if (isNew) {
    std::int64_t next = 1;
    if (const Json* n = sim::member(section, "nextReminderNumber"))
      if (auto v = json::integral(*n); v && *v >= 1) next = *v;
    std::string id;
    // Skips identifiers already used by a reminder or an event, since calendarItemWithIdentifier
    // looks in both. If the counter is 1 and "reminder-1" exists, the new one is "reminder-2" and
    // 3 is stored as the next number.
    do id = "reminder-" + std::to_string(next++);
    while (entryWithId(&reminders, id) || entryWithId(list("events"), id));
    section["nextReminderNumber"] = next;
    Json saved = {{"id", id}, {"calendar", *reminder.calendarIdentifier}, {"completed", reminder.isCompleted}};
    if (reminder.title) saved["title"] = *reminder.title;
    if (reminder.notes) saved["notes"] = *reminder.notes;
    if (reminder.dueDateComponents) saved["due"] = componentsValue(*reminder.dueDateComponents);
    if (reminder.isCompleted) saved["completionDate"] = dates::iso8601(sim::clockNow());
    reminders.push_back(std::move(saved));
    // Hands the identifier back to the caller, so saving the same object again updates this entry
    // instead of adding another.
    reminder.calendarItemIdentifier = id;
  } else {
    Json* entry = nullptr;
    for (Json& e : reminders)
      if (sim::eventkit::textIs(e, "id", reminder.calendarItemIdentifier)) entry = &e;
    if (!entry) return refusal(code::internalFailure);  // gone from the store since it was read
    // Only what changed is written, so a completion touches nothing but its two keys.
    const Reminder was = reminderOf(*entry);
    // Writes a field only if it differs from the stored one; a value cleared by the caller removes
    // the key.
    auto put = [&](const char* key, const std::optional<std::string>& now, const std::optional<std::string>& before) {
      if (now == before) return;
      if (now)
        (*entry)[key] = *now;
      else
        entry->erase(key);
    };
    put("calendar", reminder.calendarIdentifier, was.calendarIdentifier);
    put("title", reminder.title, was.title);
    put("notes", reminder.notes, was.notes);
    // No due date is a null Json here and an empty set of components is {}, so going from one to
    // the other counts as a change. A change replaces the whole "due" object.
    const Json dueNow = reminder.dueDateComponents ? componentsValue(*reminder.dueDateComponents) : Json();
    const Json dueBefore = was.dueDateComponents ? componentsValue(*was.dueDateComponents) : Json();
    if (dueNow != dueBefore) {
      if (reminder.dueDateComponents)
        (*entry)["due"] = dueNow;
      else
        entry->erase("due");
    }
    // The completion date is stamped only on the step from open to completed, so saving a
    // completed reminder again keeps its earlier date; reopening removes it.
    if (reminder.isCompleted != was.isCompleted) {
      (*entry)["completed"] = reminder.isCompleted;
      if (reminder.isCompleted)
        (*entry)["completionDate"] = dates::iso8601(sim::clockNow());
      else
        entry->erase("completionDate");
    }
  }
  // Reached only after a successful save; the calendar identifier can be dereferenced because
  // validate() refuses a reminder without one.
  sim::record({{"event", "eventkit.saveReminder"},
               {"id", reminder.calendarItemIdentifier},
               {"calendar", *reminder.calendarIdentifier},
               {"new", isNew},
               {"completed", reminder.isCompleted},
               {"commit", commit}},
              {"/eventkit/reminders", "/eventkit/nextReminderNumber"});
  return std::nullopt;
}

}  // namespace eventkit
