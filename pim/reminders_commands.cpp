// The reminders application's commands: "access", "lists", "reminders", "reminder",
// "create-reminder" and "complete-reminder".
#include "pim/apps.h"
#include "pim/calendar_dates.h"
#include "pim/eventkit_access.h"
#include "pim/reminders.h"

#include "platform/dispatch.h"

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace RemindersApp {

const eventkit::StoreRef& store() {
  static const eventkit::StoreRef made = eventkit::newStore();
  return made;
}

eventkit::Calendar target(const Json& reference, bool writable) {
  return EventKitAccess::container(reference, "listId", eventkit::EntityType::reminder, store(), writable);
}

namespace {

// "reminders" answers at most this many records, the first the store delivers.
constexpr std::size_t maxReminders = 101;
// The fetch has no time limit: the host app owns the process's lifetime.
constexpr double waitForever = -1;
// A due date read back this far or further from "at" was moved by the zone's rules (a repeated
// wall time read as its other instant)...
constexpr double zoneMovedBy = 1;
// ...and one this far or further from "at" even in a fixed-offset zone cannot be kept.
constexpr double keptWithin = 0.000001;
// The calendar due components name when they name none, and the only one this system reads.
constexpr std::string_view gregorianCalendar = "gregorian";

Json access(const Json&) {
  EventKitAccess::request(eventkit::EntityType::reminder, store());
  return true;
}

Json lists(const Json&) {
  EventKitAccess::require(eventkit::EntityType::reminder);
  Json out = Json::array();
  for (const eventkit::Calendar& c : eventkit::calendarsForEntityType(store(), eventkit::EntityType::reminder)) {
    // A list of no account has no account to name, and can never pass the gate.
    if (!c.source) continue;
    out.push_back({{"accountId", c.source->sourceIdentifier},
                   {"listId", c.calendarIdentifier},
                   {"accountName", c.source->title},
                   {"name", c.title},
                   {"writable", c.allowsContentModifications}});
  }
  return out;
}

// A zone calendar made once per zone for the process (a command runs once per process, on the main
// thread); nothing for a zone the system does not know.
const dates::ZoneCalendar* zoneCalendar(const std::string& id) {
  static std::map<std::string, std::optional<dates::ZoneCalendar>, std::less<>> calendars;
  auto it = calendars.find(id);
  if (it == calendars.end()) it = calendars.emplace(id, dates::ZoneCalendar::make(id)).first;
  return it->second ? &*it->second : nullptr;
}

// The zones of one command's records: their own, or the current one, asked once when needed.
class Zones {
 public:
  const dates::ZoneCalendar* get(const std::optional<std::string>& zone) {
    return zoneCalendar(zone ? *zone : current());
  }
  const std::string& current() {
    if (!current_) current_ = dates::currentTimeZone();
    return *current_;
  }

 private:
  std::optional<std::string> current_;
};

// The components as the calendar's fields; nothing when they cannot name a date (no year, month
// or day, or fields beyond what the calendar takes).
std::optional<dates::Components> calendarFields(const eventkit::DateComponents& c) {
  constexpr std::int64_t fieldLimit = 1000000000;
  auto fits = [&](const std::optional<std::int64_t>& v) { return !v || (*v > -fieldLimit && *v < fieldLimit); };
  if (!c.year || !c.month || !c.day) return std::nullopt;
  for (const auto* v : {&c.year, &c.month, &c.day, &c.hour, &c.minute, &c.second})
    if (!fits(*v)) return std::nullopt;
  dates::Components out;
  out.year = *c.year;
  out.month = static_cast<int>(*c.month);
  out.day = static_cast<int>(*c.day);
  if (c.hour) out.hour = static_cast<int>(*c.hour);
  out.minute = static_cast<int>(c.minute.value_or(0));
  out.second = static_cast<int>(c.second.value_or(0));
  out.nanosecond = c.nanosecond.value_or(0);
  return out;
}

std::optional<double> dueDate(const eventkit::DateComponents& c, const dates::ZoneCalendar& calendar) {
  auto fields = calendarFields(c);
  if (!fields) return std::nullopt;
  return calendar.date(*fields);
}

Json reminderRecord(const eventkit::Reminder& r, Zones& zones) {
  Json record = {{"id", r.calendarItemIdentifier}, {"title", r.title.value_or("")}};
  if (!r.dueDateComponents) return record;
  const eventkit::DateComponents& c = *r.dueDateComponents;
  // Only the Gregorian calendar is read; components of another give no date.
  if (c.calendar && *c.calendar != gregorianCalendar) return record;
  const dates::ZoneCalendar* calendar = zones.get(c.timeZone);
  if (!calendar) return record;
  auto date = dueDate(c, *calendar);
  if (!date) return record;
  // A due day is written in the zone it was read in: its own, else the current one.
  record["due"] = c.hour ? dates::iso8601(*date) : CalendarApp::day(*date, c.timeZone ? *c.timeZone : zones.current());
  if (c.timeZone) record["timeZone"] = *c.timeZone;
  return record;
}

Json reminders(const Json& arguments) {
  const auto reference = pim::field<Json>(arguments, "target");
  const eventkit::Calendar list = target(reference);

  // The completion runs on a thread of the platform's and touches only these two.
  auto fetched = std::make_shared<std::optional<std::vector<eventkit::Reminder>>>();
  auto done = std::make_shared<dispatch::Semaphore>();
  eventkit::fetchReminders(store(),
                           eventkit::predicateForIncompleteReminders(store(), std::nullopt, std::nullopt, {list}),
                           [fetched, done](std::optional<std::vector<eventkit::Reminder>> got) {
                             *fetched = std::move(got);
                             done->signal();
                           });
  done->wait(waitForever);
  if (!*fetched) throw pim::HelperError(pim::ErrorCode::target);

  // The first ones in the order delivered; only those are converted.
  const auto& all = **fetched;
  const std::size_t answered = std::min(all.size(), maxReminders);
  Json out = Json::array();
  Zones zones;
  for (std::size_t i = 0; i < answered; ++i) out.push_back(reminderRecord(all[i], zones));
  return out;
}

// The reminder "id" names, in the approved list.
eventkit::Reminder approvedReminder(const Json& arguments, bool writable) {
  const auto reference = pim::field<Json>(arguments, "target");
  const eventkit::Calendar list = target(reference, writable);
  const auto id = pim::field<std::string>(arguments, "id");
  auto item = eventkit::calendarItemWithIdentifier(store(), id);
  if (!item) throw pim::HelperError(pim::ErrorCode::identifier);
  auto* reminder = std::get_if<eventkit::Reminder>(&*item);
  // An event, a reminder of another list, or one of no list at all.
  if (!reminder || !reminder->calendarIdentifier ||
      !pim::sameText(*reminder->calendarIdentifier, list.calendarIdentifier))
    throw pim::HelperError(pim::ErrorCode::identifier);
  return std::move(*reminder);
}

Json reminder(const Json& arguments) {
  Zones zones;
  return reminderRecord(approvedReminder(arguments, false), zones);
}

Json completeReminder(const Json& arguments) {
  eventkit::Reminder r = approvedReminder(arguments, true);
  const auto title = pim::field<std::string>(arguments, "title");
  if (!r.title || !pim::sameText(*r.title, title)) throw pim::HelperError(pim::ErrorCode::target);
  if (!r.isCompleted) {
    r.isCompleted = true;
    if (eventkit::saveReminder(store(), r, true)) throw pim::HelperError(pim::ErrorCode::failed);
  }
  return r.calendarItemIdentifier;
}

// The due components of "due": "at" split in the zone, kept in a fixed-offset zone when the zone
// reads that wall time as another instant. Throws "failed" or "date".
eventkit::DateComponents dueComponents(const Json& due) {
  const auto zone = pim::field<std::string>(due, "timeZone");
  auto calendar = dates::ZoneCalendar::make(zone);
  if (!calendar) throw pim::HelperError(pim::ErrorCode::date);
  const double at = CalendarApp::instant(pim::field<std::string>(due, "at"));
  auto fields = calendar->components(at);
  if (!fields) throw pim::HelperError(pim::ErrorCode::date);

  std::string kept = zone;
  if (auto back = calendar->date(*fields); back && std::fabs(*back - at) >= zoneMovedBy) {
    auto offset = dates::gmtOffset(zone, at);
    if (!offset) throw pim::HelperError(pim::ErrorCode::date);
    kept = dates::fixedOffsetZone(*offset);
    calendar = dates::ZoneCalendar::make(kept);
    if (!calendar) throw pim::HelperError(pim::ErrorCode::date);
  }
  auto back = calendar->date(*fields);
  if (!back || std::fabs(*back - at) >= keptWithin) throw pim::HelperError(pim::ErrorCode::date);

  eventkit::DateComponents c;
  c.year = fields->year;
  c.month = fields->month;
  c.day = fields->day;
  c.hour = fields->hour;
  c.minute = fields->minute;
  c.second = fields->second;
  c.nanosecond = fields->nanosecond;
  c.timeZone = kept;
  return c;
}

Json createReminder(const Json& arguments) {
  const auto reference = pim::field<Json>(arguments, "target");
  const eventkit::Calendar list = target(reference, true);
  eventkit::Reminder r = eventkit::newReminder(store());
  r.calendarIdentifier = list.calendarIdentifier;
  r.title = pim::field<std::string>(arguments, "title");
  r.notes = pim::optionalField<std::string>(arguments, "notes");
  // A "due" that is not an object leaves the reminder without a due date.
  if (auto due = pim::optionalField<Json>(arguments, "due")) r.dueDateComponents = dueComponents(*due);
  if (eventkit::saveReminder(store(), r, true)) throw pim::HelperError(pim::ErrorCode::failed);
  return r.calendarItemIdentifier;
}

constexpr std::array<pim::Command, 6> table{{
    {"access", access},
    {"lists", lists},
    {"reminders", reminders},
    {"reminder", reminder},
    {"create-reminder", createReminder},
    {"complete-reminder", completeReminder},
}};

}  // namespace

const pim::Commands commands{table};

}  // namespace RemindersApp
