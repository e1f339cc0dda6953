// EventKit: the calendar-and-reminder store as the calendar and reminders commands use it. Its
// authorization per entity type, the two ways of asking for it, the store, its sources and
// calendars, and events: fetched by range, their fields and recurrence facts, a new event with a
// recurrence rule, and its save; reminders: fetched per list with a completion, looked up by
// identifier, their due-date components, a new reminder and its save. Dates are seconds since 1970
// (platform/dates.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace eventkit {

// The kinds of item a store holds (EKEntityType).
enum class EntityType { event = 0, reminder = 1 };

// Bits of a calendar's allowed-entity-types mask (EKEntityMask).
inline constexpr unsigned eventMask = 1;
inline constexpr unsigned reminderMask = 2;

// Authorization states (EKAuthorizationStatus). `fullAccess` was named "authorized" before
// macOS 14; `writeOnly` exists from macOS 14 on.
namespace status {
inline constexpr int notDetermined = 0;
inline constexpr int restricted = 1;
inline constexpr int denied = 2;
inline constexpr int fullAccess = 3;
inline constexpr int writeOnly = 4;
}  // namespace status

// An error the store reports (NSError): its domain and code.
struct Error {
  std::string domain;
  std::int64_t code = 0;
};

// The process's authorization for the entity type, one of `status`. Never prompts.
int authorizationStatus(EntityType type);

// An event store (EKEventStore). Made with its plain initialiser; kept by whoever made it.
struct Store;
using StoreRef = std::shared_ptr<Store>;
StoreRef newStore();

// Called once, on a thread of the platform's own, with whether access was granted and the error the
// request ended with, if any.
using AccessCompletion = std::function<void(bool granted, std::optional<Error> error)>;

// macOS 14 and later: asks for full access to events or to reminders, showing the system's prompt
// when the status is not determined. The completion may come at any later time, or never while the
// prompt stays open.
void requestFullAccessToEvents(const StoreRef& store, AccessCompletion completion);
void requestFullAccessToReminders(const StoreRef& store, AccessCompletion completion);
// Before macOS 14: the same request for either type.
void requestAccess(const StoreRef& store, EntityType type, AccessCompletion completion);

// An account (EKSource).
struct Source {
  std::string sourceIdentifier;
  std::string title;
};

// A calendar or reminder list (EKCalendar), as read when it was fetched.
struct Calendar {
  std::string calendarIdentifier;
  std::string title;
  unsigned allowedEntityTypes = 0;  // eventMask | reminderMask
  bool allowsContentModifications = false;
  std::optional<Source> source;  // a calendar may belong to no account
};

// The calendar or list with that identifier, whatever it holds; nothing when there is none.
[[nodiscard]] std::optional<Calendar> calendarWithIdentifier(const StoreRef& store, std::string_view identifier);

// Every calendar that holds the entity type, in the store's order.
std::vector<Calendar> calendarsForEntityType(const StoreRef& store, EntityType type);

// Event participation states (EKEventStatus).
namespace eventStatus {
inline constexpr int none = 0;
inline constexpr int confirmed = 1;
inline constexpr int tentative = 2;
inline constexpr int canceled = 3;
}  // namespace eventStatus

// An event, or one occurrence of a recurring series, as fetched (EKEvent).
struct Event {
  std::string calendarItemIdentifier;  // shared by every occurrence of a series
  std::optional<std::string> calendarItemExternalIdentifier;
  std::optional<std::string> title;
  int status = eventStatus::none;
  double startDate = 0;
  double endDate = 0;
  bool isAllDay = false;
  std::optional<std::string> timeZone;  // nothing: a floating event, read in the current zone
  bool hasRecurrenceRules = false;
  bool isDetached = false;               // an occurrence changed apart from its series
  std::optional<double> occurrenceDate;  // an occurrence's original start
};

// predicateForEventsWithStartDate:endDate:calendars:.
struct EventPredicate {
  double startDate = 0;
  double endDate = 0;
  std::vector<std::string> calendarIdentifiers;
};
EventPredicate predicateForEvents(const StoreRef& store, double startDate, double endDate,
                                  const std::vector<Calendar>& calendars);

// eventsMatchingPredicate:: the events of those calendars that overlap the range, each occurrence of
// a recurring series as its own event, in the store's order (unsorted).
std::vector<Event> eventsMatching(const StoreRef& store, const EventPredicate& predicate);
// The same fetch, counted and failed as one, for a caller that keeps only the `kept` earliest events
// by start that are not cancelled (equal starts in the store's order): a series gives only its
// occurrences up to its own `kept`-th one that is not cancelled, since none after it can be among
// those. What it gives is the same events in the same order, less those.
std::vector<Event> eventsMatching(const StoreRef& store, const EventPredicate& predicate, std::size_t kept);

// Recurrence frequencies (EKRecurrenceFrequency).
enum class Frequency { daily = 0, weekly = 1, monthly = 2, yearly = 3 };

// A recurrence rule (EKRecurrenceRule): every `interval` units of `frequency`, ending after
// `occurrenceCount` occurrences (recurrenceEndWithOccurrenceCount:), or never.
struct RecurrenceRule {
  Frequency frequency = Frequency::daily;
  std::int64_t interval = 1;
  std::optional<std::int64_t> occurrenceCount;
};

// A new event (eventWithEventStore:) and what its setters gave it. Nothing reaches the store until
// `saveEvent`.
struct NewEvent {
  std::string calendarIdentifier;  // setCalendar:
  std::string title;
  std::string location;
  std::string notes;
  std::optional<std::string> timeZone;
  bool allDay = false;
  double startDate = 0;
  double endDate = 0;
  std::vector<RecurrenceRule> recurrenceRules;
  std::string calendarItemIdentifier;  // set by a successful save
};
NewEvent newEvent(const StoreRef& store);

// What a save covers (EKSpan).
enum class Span { thisEvent = 0, futureEvents = 1 };

// saveEvent:span:commit:error:. On success gives the event its calendarItemIdentifier and returns
// nothing; otherwise returns the store's error and keeps nothing.
[[nodiscard]] std::optional<Error> saveEvent(const StoreRef& store, NewEvent& event, Span span, bool commit);

// Calendar components as a reminder's due date holds them (NSDateComponents): each field may be
// unset. A due day sets year, month and day; a due time sets hour and what follows too.
struct DateComponents {
  std::optional<std::int64_t> year, month, day, hour, minute, second, nanosecond;
  std::optional<std::string> calendar;  // the calendar's identifier, for example "gregorian"
  std::optional<std::string> timeZone;  // the zone's identifier
};

// A reminder (EKReminder), as fetched or looked up, or new (reminderWithEventStore:) with what its
// setters gave it. Nothing reaches the store until `saveReminder`.
struct Reminder {
  std::string calendarItemIdentifier;             // empty until a new reminder is saved
  std::optional<std::string> calendarIdentifier;  // its list (calendar, then calendarIdentifier); setCalendar:
  std::optional<std::string> title;               // none is kept apart from ""
  std::optional<std::string> notes;
  std::optional<DateComponents> dueDateComponents;
  bool isCompleted = false;
};
[[nodiscard]] Reminder newReminder(const StoreRef& store);

// predicateForIncompleteRemindersWithDueDateStarting:ending:calendars:; no start and no end bound
// nothing.
struct ReminderPredicate {
  std::optional<double> dueStart;
  std::optional<double> dueEnd;
  std::vector<std::string> calendarIdentifiers;
};
ReminderPredicate predicateForIncompleteReminders(const StoreRef& store, std::optional<double> dueStart,
                                                  std::optional<double> dueEnd, const std::vector<Calendar>& calendars);

// Called once, on a thread of the platform's own, with the reminders in the store's order, or with
// nothing when the fetch failed.
using RemindersCompletion = std::function<void(std::optional<std::vector<Reminder>> reminders)>;
// fetchRemindersMatchingPredicate:completion:.
void fetchReminders(const StoreRef& store, const ReminderPredicate& predicate, RemindersCompletion completion);

// calendarItemWithIdentifier:: an event, a reminder, or nothing. An event comes with its
// identifier, title and calendar facts as far as the store gives them.
using CalendarItem = std::variant<Event, Reminder>;
[[nodiscard]] std::optional<CalendarItem> calendarItemWithIdentifier(const StoreRef& store,
                                                                     std::string_view identifier);

// saveReminder:commit:error:. A new reminder is added (and given its calendarItemIdentifier); a
// fetched one is changed to what it now holds. Returns the store's error, keeping nothing, or
// nothing on success.
[[nodiscard]] std::optional<Error> saveReminder(const StoreRef& store, Reminder& reminder, bool commit);

}  // namespace eventkit
