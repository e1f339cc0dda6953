// The world format as tables, one section per area, following docs/world-*.md. A key added to an
// area's page is added to its table here; `sim-world check` then knows it.
#include "tools/sim-world/check.h"

#include <array>

namespace simworld::shapes {

using namespace std::string_view_literals;

// Plain kinds shared by every area.
const Shape any{.kind = Kind::any};
const Shape text{.kind = Kind::text, .about = "text"};
const Shape boolean{.kind = Kind::boolean, .about = "a boolean"};
const Shape integer{.kind = Kind::integer, .about = "an integer"};
const Shape count{.kind = Kind::integer, .min = 0, .about = "an integer >= 0"};
const Shape pid{.kind = Kind::integer, .min = 1, .max = 2147483647, .about = "an integer 1..2147483647"};
const Shape number{.kind = Kind::number, .about = "a number"};
const Shape seconds{.kind = Kind::number, .min = 0, .about = "a number of seconds >= 0"};
const Shape time{.kind = Kind::time, .about = "seconds since 1970 or an ISO 8601 text"};
const Shape texts{.kind = Kind::array, .items = &text, .about = "an array of texts"};
const Shape secondsList{.kind = Kind::array, .items = &seconds, .about = "an array of seconds"};
const Shape times{.kind = Kind::array, .items = &time, .about = "an array of times"};

// ---- installed applications and opening them (world-applications.md) ----
constexpr std::array openFields{Field{"after", &seconds}, Field{"fails", &boolean}, Field{"never", &boolean}};
const Shape open{.kind = Kind::object, .fields = openFields, .about = "an open object {after, fails, never}"};
constexpr std::array launchFields{
    Field{"after", &seconds}, Field{"fails", &boolean}, Field{"never", &boolean},
    Field{"pid", &pid},       Field{"name", &text},     Field{"policy", &integer},
};
const Shape launch{.kind = Kind::object, .fields = launchFields, .about = "a launch object"};
constexpr std::array bundleFields{
    Field{"file", &text},         Field{"hidden", &boolean},     Field{"bundleId", &text},
    Field{"unreadable", &boolean}, Field{"registered", &boolean}, Field{"launch", &launch},
};
const Shape bundle{.kind = Kind::object, .fields = bundleFields, .about = "a folder entry"};
// A folder given as anything but an array cannot be listed, which a world may mean ("denied").
const Shape folder{.kind = Kind::array, .items = &bundle, .othersAsIs = true, .about = "an array of folder entries"};
const Shape installed{.kind = Kind::object, .items = &folder, .anyKey = true, .about = "an object: folder path to entries"};

// ---- core (world-format.md) ----
constexpr std::array applicationFields{
    Field{"pid", &pid},        Field{"bundleId", &text},       Field{"name", &text},
    Field{"policy", &integer}, Field{"terminated", &boolean},  Field{"active", &boolean},
    Field{"listed", &boolean}, Field{"instance", &integer},    Field{"bundlePath", &text},
    Field{"executablePath", &text}, Field{"open", &open},        Field{"refusesActivation", &boolean},
};
const Shape application{.kind = Kind::object, .fields = applicationFields, .about = "an application object"};
const Shape applications{.kind = Kind::array, .items = &application, .about = "an array of applications"};
// Values of other kinds are passed on as they are, and other keys too: the system's dictionary.
const Shape session{.kind = Kind::any};
const Shape recordEntry{.kind = Kind::object, .anyKey = true, .about = "an object"};
const Shape record{.kind = Kind::array, .items = &recordEntry, .about = "an array of objects"};

// ---- accessibility and the window server (world-accessibility.md) ----
extern const Shape element;
const Shape elements{.kind = Kind::array, .items = &element, .about = "an array of elements"};
const Shape frame{.kind = Kind::array, .items = &number, .about = "[x, y, width, height]"};
constexpr std::array actionFields{Field{"code", &integer}, Field{"delay", &seconds}};
const Shape actionObject{.kind = Kind::object, .fields = actionFields, .about = "{code, delay}"};
constexpr std::array<const Shape*, 2> actionForms{&integer, &actionObject};
const Shape action{.kind = Kind::either, .alternatives = actionForms, .about = "a result code or {code, delay}"};
const Shape actions{.kind = Kind::object, .items = &action, .anyKey = true, .about = "an object: action name to result"};
constexpr std::array elementFields{
    Field{"id", &text},        Field{"frame", &frame},  Field{"children", &elements},
    Field{"delay", &seconds},  Field{"gone", &boolean}, Field{"writable", &boolean},
    Field{"actions", &actions},
};
const Shape element{.kind = Kind::object, .fields = elementFields, .openPrefix = "AX", .about = "an element object"};
constexpr std::array atPointFields{
    Field{"at", &frame},      Field{"within", &frame}, Field{"code", &integer},
    Field{"delay", &seconds}, Field{"element", &text}, Field{"pid", &pid},
};
const Shape atPointEntry{.kind = Kind::object, .fields = atPointFields, .about = "an element lookup object"};
const Shape atPoint{.kind = Kind::array, .items = &atPointEntry, .about = "an array of lookups"};
constexpr std::array treeFields{
    Field{"pid", &pid},          Field{"windows", &elements},     Field{"delay", &seconds},
    Field{"code", &integer},     Field{"atPoint", &atPoint},      Field{"focusedWindow", &text},
    Field{"focusedElement", &text},
};
const Shape tree{.kind = Kind::object, .fields = treeFields, .openPrefix = "AX", .about = "an application tree"};
const Shape accessibility{.kind = Kind::array, .items = &tree, .about = "an array of application trees"};
const Shape windowListFails{.kind = Kind::array, .items = &integer, .about = "an array of integers"};
constexpr std::array windowLevelFields{Field{"floating", &integer}, Field{"popUpMenu", &integer}};
const Shape windowLevels{.kind = Kind::object, .fields = windowLevelFields, .about = "an object"};

// ---- permissions shared by the areas (world-format.md, "Permission prompts") ----
constexpr std::array promptFields{Field{"answer", &any}, Field{"after", &any}, Field{"error", &any}};
const Shape prompt{.kind = Kind::object, .fields = promptFields, .about = "a prompt object {answer, after}"};

// ---- Messages (world-pim.md) ----
constexpr std::array automationNames{"allowed"sv, "denied"sv, "ask"sv};
const Shape automation{.kind = Kind::choice, .names = automationNames, .about = "\"allowed\", \"denied\" or \"ask\""};
constexpr std::array participantFields{Field{"id", &text}, Field{"handle", &text}};
const Shape participant{.kind = Kind::object, .fields = participantFields, .about = "a participant object"};
const Shape participants{.kind = Kind::array, .items = &participant, .about = "an array of participants"};
constexpr std::array chatFields{Field{"id", &text}, Field{"participants", &participants}};
const Shape chat{.kind = Kind::object, .fields = chatFields, .about = "a chat object"};
const Shape chats{.kind = Kind::array, .items = &chat, .about = "an array of chats"};
constexpr std::array messagesFields{
    Field{"automation", &automation}, Field{"promptAnswer", &text}, Field{"chats", &chats},
    Field{"sendError", &integer},
};
const Shape messages{.kind = Kind::object, .fields = messagesFields, .about = "an object"};
constexpr std::array scriptingFields{Field{"refuseSource", &boolean}, Field{"executeError", &any}};
const Shape scripting{.kind = Kind::object, .fields = scriptingFields, .about = "an object"};

// ---- the event store (world-eventkit.md) ----
constexpr std::array eventkitStatusNames{"notDetermined"sv, "restricted"sv, "denied"sv, "fullAccess"sv, "writeOnly"sv};
const Shape eventkitStatus{.kind = Kind::status, .min = 0, .max = 4, .names = eventkitStatusNames,
                           .about = "a status name or its integer"};
constexpr std::array entityFields{Field{"event", &eventkitStatus}, Field{"reminder", &eventkitStatus}};
const Shape eventkitAuthorization{.kind = Kind::object, .fields = entityFields, .about = "{\"event\", \"reminder\"}"};
constexpr std::array entityPromptFields{Field{"event", &prompt}, Field{"reminder", &prompt}};
const Shape eventkitPrompt{.kind = Kind::object, .fields = entityPromptFields, .about = "{\"event\", \"reminder\"}"};
constexpr std::array errorFields{Field{"domain", &text}, Field{"code", &integer}};
const Shape error{.kind = Kind::object, .fields = errorFields, .about = "an error {domain, code}"};
constexpr std::array sourceFields{Field{"id", &text}, Field{"title", &text}};
const Shape source{.kind = Kind::object, .fields = sourceFields, .about = "an account object"};
const Shape sources{.kind = Kind::array, .items = &source, .about = "an array of accounts"};
const Shape entityTypes{.kind = Kind::integer, .min = 0, .max = 3, .about = "an integer 0..3"};
constexpr std::array calendarFields{
    Field{"id", &text},           Field{"source", &text},     Field{"title", &text},
    Field{"entityTypes", &entityTypes}, Field{"writable", &boolean}, Field{"saveError", &error},
};
const Shape calendar{.kind = Kind::object, .fields = calendarFields, .about = "a calendar object"};
const Shape calendars{.kind = Kind::array, .items = &calendar, .about = "an array of calendars"};
constexpr std::array eventStatusNames{"none"sv, "confirmed"sv, "tentative"sv, "canceled"sv, "cancelled"sv};
const Shape eventStatus{.kind = Kind::status, .min = 0, .max = 3, .names = eventStatusNames,
                        .about = "a status name or its integer"};
constexpr std::array frequencyNames{"daily"sv, "weekly"sv, "monthly"sv, "yearly"sv};
const Shape frequency{.kind = Kind::choice, .names = frequencyNames, .about = "daily, weekly, monthly or yearly"};
const Shape positive{.kind = Kind::integer, .min = 1, .about = "an integer >= 1"};
constexpr std::array recurrenceFields{
    Field{"frequency", &frequency}, Field{"interval", &positive}, Field{"count", &positive}, Field{"until", &time},
};
const Shape recurrence{.kind = Kind::object, .fields = recurrenceFields, .about = "a recurrence rule"};
constexpr std::array exceptionFields{
    Field{"originalStart", &time}, Field{"start", &time}, Field{"end", &time}, Field{"title", &text},
    Field{"status", &eventStatus},
};
const Shape exception{.kind = Kind::object, .fields = exceptionFields, .about = "a detached occurrence"};
const Shape exceptions{.kind = Kind::array, .items = &exception, .about = "an array of occurrences"};
constexpr std::array eventFields{
    Field{"id", &text},          Field{"externalId", &text},     Field{"calendar", &text},
    Field{"title", &text},       Field{"location", &text},       Field{"notes", &text},
    Field{"status", &eventStatus}, Field{"allDay", &boolean},    Field{"timeZone", &text},
    Field{"start", &time},       Field{"end", &time},            Field{"recurrence", &recurrence},
    Field{"exceptions", &exceptions}, Field{"deleted", &times},
};
const Shape event{.kind = Kind::object, .fields = eventFields, .about = "an event object"};
const Shape events{.kind = Kind::array, .items = &event, .about = "an array of events"};
constexpr std::array dueFields{
    Field{"year", &integer},   Field{"month", &integer},      Field{"day", &integer},
    Field{"hour", &integer},   Field{"minute", &integer},     Field{"second", &integer},
    Field{"nanosecond", &integer}, Field{"calendar", &text},  Field{"timeZone", &text},
};
const Shape due{.kind = Kind::object, .fields = dueFields, .about = "due-date components"};
constexpr std::array reminderFields{
    Field{"id", &text},         Field{"calendar", &text},     Field{"title", &text},
    Field{"notes", &text},      Field{"completed", &boolean}, Field{"completionDate", &time},
    Field{"due", &due},
};
const Shape reminder{.kind = Kind::object, .fields = reminderFields, .about = "a reminder object"};
const Shape reminders{.kind = Kind::array, .items = &reminder, .about = "an array of reminders"};
constexpr std::array failNames{"calendarWithIdentifier"sv, "calendarsForEntityType"sv, "eventsMatching"sv,
                               "saveEvent"sv, "fetchReminders"sv, "calendarItemWithIdentifier"sv, "saveReminder"sv};
const Shape failName{.kind = Kind::choice, .names = failNames, .about = "a call name of the event store"};
const Shape fails{.kind = Kind::array, .items = &failName, .about = "an array of call names"};
constexpr std::array eventkitFields{
    Field{"authorization", &eventkitAuthorization}, Field{"prompt", &eventkitPrompt}, Field{"sources", &sources},
    Field{"calendars", &calendars}, Field{"events", &events}, Field{"saveError", &error}, Field{"fail", &fails},
    Field{"nextEventNumber", &positive}, Field{"reminders", &reminders}, Field{"fetchAfter", &seconds},
    Field{"nextReminderNumber", &positive},
};
const Shape eventkit{.kind = Kind::object, .fields = eventkitFields, .about = "an object"};

// ---- contacts (world-contacts.md) ----
constexpr std::array contactsStatusNames{"notDetermined"sv, "restricted"sv, "denied"sv, "authorized"sv};
const Shape contactsStatus{.kind = Kind::status, .min = 0, .max = 3, .names = contactsStatusNames,
                           .about = "a status name or its integer"};
constexpr std::array contactTypeNames{"person"sv, "organization"sv};
const Shape contactType{.kind = Kind::choice, .names = contactTypeNames, .about = "\"person\" or \"organization\""};
const Shape nullableText{.kind = Kind::any};
constexpr std::array contactFields{
    Field{"type", &contactType},       Field{"namePrefix", &text},   Field{"givenName", &text},
    Field{"middleName", &text},        Field{"familyName", &text},   Field{"nameSuffix", &text},
    Field{"nickname", &text},          Field{"organizationName", &text}, Field{"fullName", &nullableText},
    Field{"emails", &texts},           Field{"phones", &texts},
};
const Shape contact{.kind = Kind::object, .fields = contactFields, .about = "a contact object"};
const Shape contactList{.kind = Kind::array, .items = &contact, .about = "an array of contacts"};
constexpr std::array enumerateErrorFields{Field{"domain", &text}, Field{"code", &integer}, Field{"after", &count}};
const Shape enumerateError{.kind = Kind::object, .fields = enumerateErrorFields, .about = "{domain, code, after}"};
constexpr std::array contactsFields{
    Field{"authorization", &contactsStatus}, Field{"prompt", &prompt}, Field{"contacts", &contactList},
    Field{"enumerateError", &enumerateError},
};
const Shape contacts{.kind = Kind::object, .fields = contactsFields, .about = "an object"};

// ---- location (world-location.md) ----
constexpr std::array locationStatusNames{"notDetermined"sv, "restricted"sv, "denied"sv, "authorized"sv,
                                         "authorizedWhenInUse"sv};
const Shape locationStatus{.kind = Kind::status, .min = 0, .max = 4, .names = locationStatusNames,
                           .about = "a status name or its integer"};
const Shape latitude{.kind = Kind::number, .min = -90, .max = 90, .about = "degrees -90..90"};
const Shape longitude{.kind = Kind::number, .min = -180, .max = 180, .about = "degrees -180..180"};
constexpr std::array positionFields{
    Field{"latitude", &latitude}, Field{"longitude", &longitude}, Field{"horizontalAccuracy", &number},
    Field{"age", &number},        Field{"timestamp", &time},
};
const Shape position{.kind = Kind::object, .fields = positionFields, .about = "a position object"};
const Shape positions{.kind = Kind::array, .items = &position, .about = "an array of positions"};
constexpr std::array updateFields{Field{"at", &seconds}, Field{"locations", &positions}};
const Shape update{.kind = Kind::object, .fields = updateFields, .about = "{at, locations}"};
const Shape updates{.kind = Kind::array, .items = &update, .about = "an array of batches"};
constexpr std::array failureFields{
    Field{"at", &seconds}, Field{"domain", &text}, Field{"code", &integer},
    Field{"authorization", &locationStatus}, Field{"servicesEnabled", &boolean},
};
const Shape failure{.kind = Kind::object, .fields = failureFields, .about = "a failure object"};
const Shape failures{.kind = Kind::array, .items = &failure, .about = "an array of failures"};
constexpr std::array locationFields{
    Field{"servicesEnabled", &boolean}, Field{"authorization", &locationStatus}, Field{"prompt", &prompt},
    Field{"updates", &updates},         Field{"failures", &failures},
};
const Shape location{.kind = Kind::object, .fields = locationFields, .about = "an object"};

// ---- speech and audio (world-voice.md) ----
constexpr std::array speechStatusNames{"notDetermined"sv, "denied"sv, "restricted"sv, "authorized"sv};
const Shape speechStatus{.kind = Kind::status, .min = 0, .max = 3, .names = speechStatusNames,
                         .about = "a status name or its integer"};
constexpr std::array localeFields{
    Field{"identifier", &text}, Field{"available", &boolean}, Field{"onDevice", &boolean}, Field{"initFails", &boolean},
};
const Shape localeObject{.kind = Kind::object, .fields = localeFields, .about = "a locale object"};
constexpr std::array<const Shape*, 2> localeForms{&text, &localeObject};
const Shape localeEntry{.kind = Kind::either, .alternatives = localeForms, .about = "an identifier or a locale object"};
const Shape locales{.kind = Kind::array, .items = &localeEntry, .about = "an array of locales"};
constexpr std::array segmentFields{Field{"timestamp", &seconds}, Field{"duration", &seconds}};
const Shape segment{.kind = Kind::object, .fields = segmentFields, .about = "a segment object"};
const Shape segments{.kind = Kind::array, .items = &segment, .about = "an array of segments"};
constexpr std::array resultFields{
    Field{"text", &text}, Field{"segments", &segments}, Field{"metadata", &boolean}, Field{"final", &boolean},
};
const Shape result{.kind = Kind::object, .fields = resultFields, .about = "a result object"};
constexpr std::array<const Shape*, 2> errorForms{&boolean, &error};
const Shape speechError{.kind = Kind::either, .alternatives = errorForms, .about = "an error {domain, code} or true"};
constexpr std::array deliveryFields{Field{"at", &seconds}, Field{"result", &result}, Field{"error", &speechError}};
const Shape delivery{.kind = Kind::object, .fields = deliveryFields, .about = "a delivery {at, result, error}"};
const Shape deliveries{.kind = Kind::array, .items = &delivery, .about = "an array of deliveries"};
constexpr std::array speechFields{
    Field{"locales", &locales},   Field{"authorization", &speechStatus}, Field{"prompt", &prompt},
    Field{"timeline", &deliveries}, Field{"afterEndAudio", &deliveries},
};
const Shape speech{.kind = Kind::object, .fields = speechFields, .about = "an object"};
const Shape microphoneStatus{.kind = Kind::status, .min = 0, .max = 3, .names = contactsStatusNames,
                             .about = "a status name or its integer"};
constexpr std::array inputFields{Field{"sampleRate", &seconds}, Field{"channels", &count}};
const Shape input{.kind = Kind::object, .fields = inputFields, .about = "{sampleRate, channels}"};
const Shape bufferCount{.kind = Kind::integer, .min = 0, .max = 100000, .about = "an integer 0..100000"};
constexpr std::array audioFields{
    Field{"microphone", &microphoneStatus}, Field{"microphonePrompt", &prompt}, Field{"input", &input},
    Field{"engineStartFails", &boolean},    Field{"buffers", &bufferCount},     Field{"formatFails", &boolean},
    Field{"bufferFails", &boolean},
};
const Shape audio{.kind = Kind::object, .fields = audioFields, .about = "an object"};
constexpr std::array transcriberResultFields{Field{"text", &text}, Field{"final", &boolean}};
const Shape transcriberResult{.kind = Kind::object, .fields = transcriberResultFields, .about = "{text, final}"};
const Shape transcriberResults{.kind = Kind::array, .items = &transcriberResult, .about = "an array of results"};
constexpr std::array transcriberFields{
    Field{"available", &boolean},       Field{"supportedLocales", &texts}, Field{"installedLocales", &texts},
    Field{"results", &transcriberResults}, Field{"startFails", &speechError}, Field{"resultsFail", &speechError},
    Field{"finalizeFails", &speechError},
};
const Shape transcriber{.kind = Kind::object, .fields = transcriberFields, .about = "an object"};

// ---- the top level: every area's keys ----
constexpr std::array top{
    // core
    Field{"clock", &time}, Field{"uptime", &seconds}, Field{"osVersion", &text}, Field{"timeZone", &text},
    Field{"home", &text}, Field{"parentPid", &integer}, Field{"session", &session},
    Field{"applications", &applications}, Field{"frontmost", &integer}, Field{"record", &record},
    Field{"clockPauses", &secondsList}, Field{"installed", &installed},
    // accessibility and the window server
    Field{"trusted", &boolean}, Field{"windowList", &any}, Field{"windowListFails", &windowListFails},
    Field{"windowLevels", &windowLevels}, Field{"accessibility", &accessibility},
    // pim-helper
    Field{"messages", &messages}, Field{"scripting", &scripting}, Field{"eventkit", &eventkit},
    Field{"contacts", &contacts}, Field{"location", &location},
    // voice-helper
    Field{"locale", &text}, Field{"speech", &speech}, Field{"audio", &audio}, Field{"transcriber", &transcriber},
};

}  // namespace simworld::shapes

namespace simworld {
std::span<const Field> areas() { return shapes::top; }
}  // namespace simworld
