// The world format as tables, one section per area, following docs/world-*.md. A key added to an
// area's page is added to its table here; `sim-world check` then knows it.
#include "tools/sim-world/check.h"

#include <array>

namespace simworld::shapes {

using namespace std::string_view_literals;

// Plain kinds shared by every area.
const Shape any{.kind = Kind::any};
// Tables refer to a shape by its address, so each shape is a namespace-scope constant that lives
// as long as the program, and it must be declared above the first table that names it. The one
// place where that order cannot hold is `element`, which needs a forward declaration.
const Shape text{.kind = Kind::text, .about = "text"};
const Shape boolean{.kind = Kind::boolean, .about = "a boolean"};
// No min or max is set, so negative values fit. Result codes and error codes use this shape for
// that reason: platform errors are often negative.
const Shape integer{.kind = Kind::integer, .about = "an integer"};
// Like `integer` but closed at zero from below and open above. Where an upper end matters as well,
// the tables use shapes of their own, such as `bufferCount` or `repeatCount`.
const Shape count{.kind = Kind::integer, .min = 0, .about = "an integer >= 0"};
// The upper end is the largest signed 32-bit value, and 0 and negative numbers are left out. At
// the top level `frontmost` and `parentPid` use `integer` instead, so 0 or -1 fits there but not
// as the `pid` of an application, a launch or a tree.
const Shape pid{.kind = Kind::integer, .min = 1, .max = 2147483647, .about = "an integer 1..2147483647"};
const Shape number{.kind = Kind::number, .about = "a number"};
// Fractions fit, as in 0.25. The shape also serves as "a number that is not negative" for the
// sample rate of the audio input, so a maximum added here would limit that too.
const Shape seconds{.kind = Kind::number, .min = 0, .about = "a number of seconds >= 0"};
// Both spellings of a moment share this one kind, so clocks, event dates and position timestamps
// can each be written either way. For an offset from some start, the tables use `seconds`.
const Shape time{.kind = Kind::time, .about = "seconds since 1970 or an ISO 8601 text"};
const Shape texts{.kind = Kind::array, .items = &text, .about = "an array of texts"};
const Shape secondsList{.kind = Kind::array, .items = &seconds, .about = "an array of seconds"};
const Shape times{.kind = Kind::array, .items = &time, .about = "an array of times"};

// A status: one of `names`, or its integer 0..max.
constexpr Shape statusOf(std::span<const std::string_view> names, double max) {
  // `max` is handed in, not taken from the number of names, because the two can differ:
  // `eventStatusNames` has five entries for the integers 0..3. The shape keeps only a span, so
  // `names` must outlive it; the namespace-scope arrays passed below do.
  return {.kind = Kind::status, .min = 0, .max = max, .names = names, .about = "a status name or its integer"};
}

// ---- installed applications and opening them (world-applications.md) ----
constexpr std::array openFields{Field{"after", &seconds}, Field{"fails", &boolean}, Field{"never", &boolean}};
// Each Field pairs a key with the shape of its value. Nothing in the pair says that a key is
// required, or that `fails` and `never` rule each other out, so this table describes keys one at a
// time.
const Shape open{.kind = Kind::object, .fields = openFields, .about = "an open object {after, fails, never}"};
// The first three keys repeat those of `openFields`, since an array cannot extend another one. A
// key meant for both opening and launching has to be added to both tables.
constexpr std::array launchFields{
    Field{"after", &seconds}, Field{"fails", &boolean}, Field{"never", &boolean},
    Field{"pid", &pid},       Field{"name", &text},     Field{"policy", &integer},
};
const Shape launch{.kind = Kind::object, .fields = launchFields, .about = "a launch object"};
// `launch` nests a whole launch object in the folder entry, so what happens when a bundle is
// opened is written beside the bundle. `launchFields` and `launch` must therefore come first.
constexpr std::array bundleFields{
    Field{"file", &text},          Field{"hidden", &boolean},     Field{"bundleId", &text},
    Field{"unreadable", &boolean}, Field{"registered", &boolean}, Field{"launch", &launch},
};
const Shape bundle{.kind = Kind::object, .fields = bundleFields, .about = "a folder entry"};
// A folder given as anything but an array cannot be listed, which a world may mean ("denied").
const Shape folder{.kind = Kind::array, .items = &bundle, .othersAsIs = true, .about = "an array of folder entries"};
// These paths are the usual application folders of macOS. They serve as `known` keys next to
// `anyKey`, so a world can still describe a folder of its own, such as "/Users/me/Applications".
constexpr std::array folderPaths{"/Applications"sv, "/System/Applications"sv, "/System/Applications/Utilities"sv,
                                 "/Applications/Utilities"sv};
// With `anyKey` the keys are data, not field names, and `items` then gives the shape of the value
// under each key: here every path leads to a `folder`. `actions` and `images` are built the same
// way.
const Shape installed{.kind = Kind::object,
                      .items = &folder,
                      .anyKey = true,
                      .known = folderPaths,
                      .about = "an object: folder path to entries"};

// ---- core (world-format.md) ----
constexpr std::array applicationFields{
    Field{"pid", &pid},
    Field{"bundleId", &text},
    Field{"name", &text},
    Field{"policy", &integer},
    Field{"terminated", &boolean},
    Field{"active", &boolean},
    Field{"listed", &boolean},
    Field{"instance", &integer},
    Field{"bundlePath", &text},
    Field{"executablePath", &text},
    Field{"open", &open},
    Field{"refusesActivation", &boolean},
};
// The `open` key nests the same object described above for opening, so an application can carry
// its own delay or failure. `policy`, `instance` and the paths have no limits here beyond their
// kind.
const Shape application{.kind = Kind::object, .fields = applicationFields, .about = "an application object"};
const Shape applications{.kind = Kind::array, .items = &application, .about = "an array of applications"};
// Values of other kinds are passed on as they are, and other keys too: the system's dictionary.
constexpr std::array sessionKeys{"CGSSessionScreenIsLocked"sv, "kCGSSessionOnConsoleKey"sv,
                                 "kCGSSessionUserNameKey"sv,   "kCGSSessionUserIDKey"sv,
                                 "kCGSSessionLoginDoneKey"sv,  "kCGSSessionSystemSafeBoot"sv};
// There is no `about` text because no value can be of the wrong kind: `othersAsIs` lets through
// even a session that is not an object. Only the `known` keys give a reader something to compare a
// spelling with.
const Shape session{.kind = Kind::object, .anyKey = true, .othersAsIs = true, .known = sessionKeys};

// Neither fields nor items are listed, so any object fits whatever its keys and values. The only
// thing fixed about an entry is that it is an object, and `record` adds that entries come in an
// array.
const Shape recordEntry{.kind = Kind::object, .anyKey = true, .about = "an object"};
const Shape record{.kind = Kind::array, .items = &recordEntry, .about = "an array of objects"};
// Serves both `nth` and `times` of a fault rule. Calls are counted from 1, so 0 is outside the
// range for either key.
const Shape firstCall{.kind = Kind::integer, .min = 1, .about = "an integer >= 1"};
// Every call the faults can fail, as each area's page lists it under "Faults": a rule naming another
// call never fires.
constexpr std::array callNames{
    // core (world-format.md)
    "session.currentDictionary"sv,
    "workspace.runningApplications"sv,
    "workspace.frontmostApplication"sv,
    "workspace.applicationWithPid"sv,
    "workspace.bundleIdentifier"sv,
    "workspace.localizedName"sv,
    "workspace.bundlePath"sv,
    "workspace.executablePath"sv,
    "workspace.activate"sv,
    "process.homeFolder"sv,
    "haptics.perform"sv,
    // accessibility and the window server (world-accessibility.md)
    "ax.copyAttributeValue"sv,
    "ax.copyElementAtPosition"sv,
    "ax.setAttributeValue"sv,
    "ax.performAction"sv,
    "ax.setMessagingTimeout"sv,
    "ax.isProcessTrusted"sv,
    "ax.owningPid"sv,
    "ax.valueGetValue"sv,
    "windowServer.copyWindowInfo"sv,
    // installed applications (world-applications.md)
    "files.contentsOfDirectory"sv,
    "files.bundleIdentifier"sv,
    "workspace.runningApplicationsWithBundleIdentifier"sv,
    "workspace.urlForApplicationWithBundleIdentifier"sv,
    "workspace.open"sv,
    // screen capture and pictures (world-capture.md, world-pictures.md)
    "capture.preflightScreenCaptureAccess"sv,
    "capture.shareableContent"sv,
    "capture.addScreenOutput"sv,
    "capture.startCapture"sv,
    "capture.sampleAttachments"sv,
    "capture.imageBuffer"sv,
    "image.jpegRepresentation"sv,
    "vision.perform"sv,
    // Messages (world-pim.md)
    "store.open"sv,
    "store.read"sv,
    "store.fileSize"sv,
    "store.lock"sv,
    "store.shmMap"sv,
    "store.shmLock"sv,
    "scripting.scriptWithSource"sv,
    "scripting.executeAppleEvent"sv,
    // calendars and reminders (world-eventkit.md)
    "eventkit.authorizationStatus"sv,
    "eventkit.requestFullAccessToEvents"sv,
    "eventkit.requestFullAccessToReminders"sv,
    "eventkit.requestAccess"sv,
    "eventkit.calendarWithIdentifier"sv,
    "eventkit.calendarsForEntityType"sv,
    "eventkit.eventsMatching"sv,
    "eventkit.saveEvent"sv,
    "eventkit.fetchReminders"sv,
    "eventkit.calendarItemWithIdentifier"sv,
    "eventkit.saveReminder"sv,
    // contacts (world-contacts.md)
    "contacts.authorizationStatus"sv,
    "contacts.requestAccess"sv,
    "contacts.enumerate"sv,
    "contacts.stringFromContact"sv,
    // location (world-location.md)
    "location.locationServicesEnabled"sv,
    "location.authorizationStatus"sv,
    "location.requestWhenInUseAuthorization"sv,
    "location.startUpdatingLocation"sv,
    "location.stopUpdatingLocation"sv,
    // voice (world-voice.md)
    "audio.microphoneStatus"sv,
    "audio.requestMicrophoneAccess"sv,
    "audio.inputFormat"sv,
    "audio.makeFormat"sv,
    "audio.makeBuffer"sv,
    "audio.installTap"sv,
    "audio.prepare"sv,
    "audio.start"sv,
    "speech.authorizationStatus"sv,
    "speech.requestAuthorization"sv,
    "speech.supportedLocales"sv,
    "speech.makeRecognizer"sv,
    "speech.isAvailable"sv,
    "speech.supportsOnDeviceRecognition"sv,
    "speech.recognitionTask"sv,
    "transcriber.isAvailable"sv,
    "transcriber.supportedLocale"sv,
    "transcriber.installedLocales"sv,
    "transcriber.start"sv,
    "transcriber.results"sv,
    "transcriber.finalize"sv,
};
// The list is attached as `known` to a text, not as the `names` of a choice. Any text is still of
// the right kind; the list tells which names mean something. A choice, as used for `automation`,
// is a closed set.
const Shape callName{.kind = Kind::text, .known = callNames, .about = "call name"};
// `nth` and `times` share a shape but are separate keys, and `target` is free text because what it
// names depends on the call. `code` is a plain integer, so negative platform errors can be given.
constexpr std::array faultFields{Field{"call", &callName}, Field{"target", &text}, Field{"nth", &firstCall},
                                 Field{"times", &firstCall}, Field{"code", &integer}};
// Not to be confused with `fault` in the capture section: this one is a rule that picks calls by
// name, while `fault` is a value telling how one particular step of a capture fails.
const Shape callFault{
    .kind = Kind::object, .fields = faultFields, .about = "a fault object {call, target, nth, times, code}"};
const Shape faults{.kind = Kind::array, .items = &callFault, .about = "an array of fault objects"};

// ---- accessibility and the window server (world-accessibility.md) ----
// The platform's role and subrole names (a misspelt one reads as a role of its own, which the
// helpers treat as any other element), and the attributes it defines (a misspelt one reads as an
// attribute the element does not have: a missing AXRole makes the element protected).
constexpr std::array roleNames{
    "AXApplication"sv,
    "AXBrowser"sv,
    "AXBusyIndicator"sv,
    "AXButton"sv,
    "AXCell"sv,
    "AXCheckBox"sv,
    "AXColorWell"sv,
    "AXColumn"sv,
    "AXComboBox"sv,
    "AXDateField"sv,
    "AXDisclosureTriangle"sv,
    "AXDockItem"sv,
    "AXDrawer"sv,
    "AXGrid"sv,
    "AXGroup"sv,
    "AXGrowArea"sv,
    "AXHandle"sv,
    "AXHeading"sv,
    "AXHelpTag"sv,
    "AXImage"sv,
    "AXIncrementor"sv,
    "AXLayoutArea"sv,
    "AXLayoutItem"sv,
    "AXLevelIndicator"sv,
    "AXLink"sv,
    "AXList"sv,
    "AXMatte"sv,
    "AXMenu"sv,
    "AXMenuBar"sv,
    "AXMenuBarItem"sv,
    "AXMenuButton"sv,
    "AXMenuItem"sv,
    "AXOutline"sv,
    "AXPopUpButton"sv,
    "AXPopover"sv,
    "AXProgressIndicator"sv,
    "AXRadioButton"sv,
    "AXRadioGroup"sv,
    "AXRelevanceIndicator"sv,
    "AXRow"sv,
    "AXRuler"sv,
    "AXRulerMarker"sv,
    "AXScrollArea"sv,
    "AXScrollBar"sv,
    "AXSheet"sv,
    "AXSlider"sv,
    "AXSplitGroup"sv,
    "AXSplitter"sv,
    "AXStaticText"sv,
    "AXSystemWide"sv,
    "AXTabGroup"sv,
    "AXTable"sv,
    "AXTextArea"sv,
    "AXTextField"sv,
    "AXTimeField"sv,
    "AXToolbar"sv,
    "AXUnknown"sv,
    "AXValueIndicator"sv,
    "AXWebArea"sv,
    "AXWindow"sv,
};
// Roles and subroles are kept apart because each list backs its own key. AXUnknown is in both
// lists, as the platform defines it for both, so it is no duplicate to be removed.
constexpr std::array subroleNames{
    "AXApplicationDockItem"sv,
    "AXCloseButton"sv,
    "AXCollectionList"sv,
    "AXContentList"sv,
    "AXDecrementArrow"sv,
    "AXDecrementPage"sv,
    "AXDefinitionList"sv,
    "AXDescriptionList"sv,
    "AXDialog"sv,
    "AXFloatingWindow"sv,
    "AXFullScreenButton"sv,
    "AXIncrementArrow"sv,
    "AXIncrementPage"sv,
    "AXMinimizeButton"sv,
    "AXOutlineRow"sv,
    "AXRatingIndicator"sv,
    "AXSearchField"sv,
    "AXSectionList"sv,
    "AXSecureTextField"sv,
    "AXSortButton"sv,
    "AXStandardWindow"sv,
    "AXSwitch"sv,
    "AXSystemDialog"sv,
    "AXSystemFloatingWindow"sv,
    "AXTabButton"sv,
    "AXTableRow"sv,
    "AXTextAttachment"sv,
    "AXTextLink"sv,
    "AXTimeline"sv,
    "AXToggle"sv,
    "AXToolbarButton"sv,
    "AXUnknown"sv,
    "AXZoomButton"sv,
};
// These are keys of an element, where the two lists above are values. Some names occur in both
// senses: AXWindow is a role and also the attribute that leads to an element's window, and
// AXCloseButton is a subrole and an attribute.
constexpr std::array attributeNames{
    "AXRole"sv,
    "AXSubrole"sv,
    "AXRoleDescription"sv,
    "AXTitle"sv,
    "AXDescription"sv,
    "AXHelp"sv,
    "AXValue"sv,
    "AXValueDescription"sv,
    "AXPlaceholderValue"sv,
    "AXEnabled"sv,
    "AXFocused"sv,
    "AXParent"sv,
    "AXChildren"sv,
    "AXVisibleChildren"sv,
    "AXSelectedChildren"sv,
    "AXWindow"sv,
    "AXTopLevelUIElement"sv,
    "AXPosition"sv,
    "AXSize"sv,
    "AXFrame"sv,
    "AXWindows"sv,
    "AXMainWindow"sv,
    "AXFocusedWindow"sv,
    "AXFocusedUIElement"sv,
    "AXFrontmost"sv,
    "AXHidden"sv,
    "AXMain"sv,
    "AXMinimized"sv,
    "AXModal"sv,
    "AXURL"sv,
    "AXDocument"sv,
    "AXIdentifier"sv,
    "AXSelected"sv,
    "AXSelectedText"sv,
    "AXSelectedTextRange"sv,
    "AXNumberOfCharacters"sv,
    "AXVisibleCharacterRange"sv,
    "AXTitleUIElement"sv,
    "AXLinkedUIElements"sv,
    "AXContents"sv,
    "AXTabs"sv,
    "AXRows"sv,
    "AXColumns"sv,
    "AXExpanded"sv,
    "AXEdited"sv,
    "AXRequired"sv,
    "AXElementBusy"sv,
    "AXCloseButton"sv,
    "AXZoomButton"sv,
    "AXMinimizeButton"sv,
    "AXFullScreenButton"sv,
    "AXDefaultButton"sv,
    "AXCancelButton"sv,
    "AXMenuBar"sv,
    "AXEnhancedUserInterface"sv,
    "AXManualAccessibility"sv,
};
// In a text shape `known` holds values, while in an object shape such as `element` it holds keys.
// The list used here must therefore be the role names and not the attribute names.
const Shape roleText{.kind = Kind::text, .known = roleNames, .about = "role name"};
const Shape subroleText{.kind = Kind::text, .known = subroleNames, .about = "subrole name"};
const Shape anyValue{.kind = Kind::any};
// An attribute whose value is a `value`: that value, an answer object {code, delay, value, setCode},
// or a value of any other kind, taken as it is.
template <const Shape& value>
struct Answer {
  // Only the `value` entry differs between instances of the template; code, delay and setCode are
  // the same for each attribute. The template parameter is a reference, so the argument must be an
  // object with static storage, which a local shape is not.
  static constexpr std::array fields{
      Field{"code", &integer},
      Field{"delay", &seconds},
      Field{"value", &value},
      Field{"setCode", &integer},
  };
  // An inline member may be defined inside the class and still has a single address for the whole
  // program. `forms` needs that address, and each instance of the template gets an object of its
  // own, since its `fields` differ.
  static inline const Shape object{.kind = Kind::object, .fields = fields, .othersAsIs = true, .about = "an answer"};
  // An AXRole of "AXButton" fits the first form, and {"value": "AXButton", "delay": 0.5} fits the
  // second with its value again held to the role names. `anyValue` has no limits, so no kind of
  // value is left without a form.
  static constexpr std::array<const Shape*, 3> forms{&value, &object, &anyValue};
};
// Naming Answer<roleText> here is what instantiates the template. Another attribute with a
// vocabulary of its own would need a text shape, a line like this one, and an entry in
// `elementFields`.
const Shape role{.kind = Kind::either, .alternatives = Answer<roleText>::forms, .about = "a role"};
const Shape subrole{.kind = Kind::either, .alternatives = Answer<subroleText>::forms, .about = "a subrole"};
// An element holds `children`, which are elements again, so the chain element, elementFields,
// elements, element is a circle. This declaration supplies the address before the definition
// exists. `extern` is required, as a const at namespace scope would otherwise be a definition,
// local to this file.
extern const Shape element;
const Shape elements{.kind = Kind::array, .items = &element, .about = "an array of elements"};
// The shape fixes that the items are numbers but holds no length; the four values are named only
// in the description. The lookups below use it for `at` as well as for `within`.
const Shape frame{.kind = Kind::array, .items = &number, .about = "[x, y, width, height]"};
constexpr std::array actionFields{Field{"code", &integer}, Field{"delay", &seconds}};
const Shape actionObject{.kind = Kind::object, .fields = actionFields, .about = "{code, delay}"};
// The count in the angle brackets is written by hand. A third form without raising it does not
// compile, while raising it without adding a form leaves a null pointer at the end. The same holds
// for the other arrays of alternatives.
constexpr std::array<const Shape*, 2> actionForms{&integer, &actionObject};
// A bare number is the short way to write an object with only a code: 0 and {"code": 0} both fit.
// The object form is needed as soon as the result should also have a delay.
const Shape action{.kind = Kind::either, .alternatives = actionForms, .about = "a result code or {code, delay}"};
// Action names are free keys and no `known` list goes with them, as applications can define
// actions of their own. An entry could read {"AXPress": {"code": 0, "delay": 2}}.
const Shape actions{
    .kind = Kind::object, .items = &action, .anyKey = true, .about = "an object: action name to result"};
constexpr std::array elementFields{
    Field{"id", &text},         Field{"frame", &frame},  Field{"children", &elements},
    Field{"delay", &seconds},   Field{"gone", &boolean}, Field{"writable", &boolean},
    Field{"actions", &actions}, Field{"AXRole", &role},  Field{"AXSubrole", &subrole},
};
// Keys come from two places: the fields, and whatever starts with the prefix. AXTitle is in no
// field but has the prefix and is in `known`; AXTitel has the prefix only; "title" has neither.
// AXRole and AXSubrole are fields because their values have shapes of their own.
const Shape element{.kind = Kind::object,
                    .fields = elementFields,
                    .openPrefix = "AX",
                    .known = attributeNames,
                    .about = "an element object"};
// `element` is a text, so a lookup refers to an element by name and does not nest one. A table of
// shapes cannot tell whether an element with that `id` exists in the tree.
constexpr std::array atPointFields{
    Field{"at", &frame},      Field{"within", &frame}, Field{"code", &integer},
    Field{"delay", &seconds}, Field{"element", &text}, Field{"pid", &pid},
};
const Shape atPointEntry{.kind = Kind::object, .fields = atPointFields, .about = "an element lookup object"};
const Shape atPoint{.kind = Kind::array, .items = &atPointEntry, .about = "an array of lookups"};
// `windows` uses the same `elements` shape as an element's children, so a window is an ordinary
// element. AXRole is the one attribute with a shape here; other attributes of the application,
// AXSubrole included, come in through the AX prefix.
constexpr std::array treeFields{
    Field{"pid", &pid},         Field{"windows", &elements},   Field{"delay", &seconds},       Field{"code", &integer},
    Field{"atPoint", &atPoint}, Field{"focusedWindow", &text}, Field{"focusedElement", &text}, Field{"AXRole", &role},
};
const Shape tree{.kind = Kind::object,
                 .fields = treeFields,
                 .openPrefix = "AX",
                 .known = attributeNames,
                 .about = "an application tree"};
// The window server's keys: entries of other kinds, and other keys, are handed over as they are.
constexpr std::array windowKeys{
    "kCGWindowOwnerPID"sv,     "kCGWindowLayer"sv,     "kCGWindowBounds"sv,      "kCGWindowAlpha"sv,
    "kCGWindowOwnerName"sv,    "kCGWindowNumber"sv,    "kCGWindowName"sv,        "kCGWindowIsOnscreen"sv,
    "kCGWindowSharingState"sv, "kCGWindowStoreType"sv, "kCGWindowMemoryUsage"sv,
};
// Even a value that is not an object fits, and so do unlisted keys. This lets a world hold damaged
// window entries on purpose, such as a number in the place of a window, to see how a reader copes.
const Shape windowEntry{.kind = Kind::object, .anyKey = true, .othersAsIs = true, .known = windowKeys};
// The flag is set on the list as well as on its entries because each level is described
// separately: without it here, a window list given as null or as a text would be of the wrong
// kind.
const Shape windowList{.kind = Kind::array, .items = &windowEntry, .othersAsIs = true};

const Shape accessibility{.kind = Kind::array, .items = &tree, .about = "an array of application trees"};
const Shape windowListFails{.kind = Kind::array, .items = &integer, .about = "an array of integers"};
constexpr std::array windowLevelFields{Field{"floating", &integer}, Field{"popUpMenu", &integer}};
// Both levels are unlimited integers, since window levels on macOS may lie below zero as well as
// above it.
const Shape windowLevels{.kind = Kind::object, .fields = windowLevelFields, .about = "an object"};

// ---- permissions shared by the areas (world-format.md, "Permission prompts") ----
constexpr std::array promptFields{Field{"answer", &any}, Field{"after", &any}, Field{"error", &any}};
// One prompt shape serves events, reminders, contacts, location, speech and the microphone. Their
// answers are not all of one type, so the three values are `any`: the table fixes the key names
// and leaves the values to each area.
const Shape prompt{.kind = Kind::object, .fields = promptFields, .about = "a prompt object {answer, after}"};

// ---- Messages (world-pim.md) ----
constexpr std::array automationNames{"allowed"sv, "denied"sv, "ask"sv};
const Shape automation{.kind = Kind::choice, .names = automationNames, .about = "\"allowed\", \"denied\" or \"ask\""};
constexpr std::array participantFields{Field{"id", &text}, Field{"handle", &text}};
// `id` and `handle` are both free text. Nothing is said about their form, so a phone number, a
// mail address or an invented name fits equally well.
const Shape participant{.kind = Kind::object, .fields = participantFields, .about = "a participant object"};
const Shape participants{.kind = Kind::array, .items = &participant, .about = "an array of participants"};
constexpr std::array chatFields{Field{"id", &text}, Field{"participants", &participants}};
const Shape chat{.kind = Kind::object, .fields = chatFields, .about = "a chat object"};
const Shape chats{.kind = Kind::array, .items = &chat, .about = "an array of chats"};
// `automation` is a closed choice, while `promptAnswer` is any text. The chats are plain objects
// of this format, separate from the store, whose location is given by the top-level text
// `messagesStore`.
constexpr std::array messagesFields{
    Field{"automation", &automation},
    Field{"promptAnswer", &text},
    Field{"chats", &chats},
    Field{"sendError", &integer},
};
const Shape messages{.kind = Kind::object, .fields = messagesFields, .about = "an object"};
// `refuseSource` is a simple switch, but `executeError` is `any`, so the table accepts an error in
// whatever form the area's page gives it.
constexpr std::array scriptingFields{Field{"refuseSource", &boolean}, Field{"executeError", &any}};
const Shape scripting{.kind = Kind::object, .fields = scriptingFields, .about = "an object"};

// ---- the event store (world-eventkit.md) ----
constexpr std::array eventkitStatusNames{"notDetermined"sv, "restricted"sv, "denied"sv, "fullAccess"sv, "writeOnly"sv};
// The names stand in the order of EventKit's own integers, from notDetermined as 0 to writeOnly as
// 4, so "fullAccess" and 3 mean the same status. Sorting the list or inserting a name in the
// middle would break that match.
const Shape eventkitStatus = statusOf(eventkitStatusNames, 4);
// Events and reminders are separate permissions on macOS, hence one status per entity type. The
// prompts below are split in the same way, so one can be granted while the other is refused.
constexpr std::array entityFields{Field{"event", &eventkitStatus}, Field{"reminder", &eventkitStatus}};
const Shape eventkitAuthorization{.kind = Kind::object, .fields = entityFields, .about = "{\"event\", \"reminder\"}"};
constexpr std::array entityPromptFields{Field{"event", &prompt}, Field{"reminder", &prompt}};
const Shape eventkitPrompt{.kind = Kind::object, .fields = entityPromptFields, .about = "{\"event\", \"reminder\"}"};
constexpr std::array errorFields{Field{"domain", &text}, Field{"code", &integer}};
// The domain and code pair is how the platform's NSError is identified. Calendars, speech, capture
// and pictures all point to this one shape, so a key added to `errorFields` becomes known in each
// of those places.
const Shape error{.kind = Kind::object, .fields = errorFields, .about = "an error {domain, code}"};
constexpr std::array sourceFields{Field{"id", &text}, Field{"title", &text}};
const Shape source{.kind = Kind::object, .fields = sourceFields, .about = "an account object"};
const Shape sources{.kind = Kind::array, .items = &source, .about = "an array of accounts"};
// The range matches EventKit's entity mask, with one bit for events (1) and one for reminders (2).
// A calendar for both has 3, and 0 stands for neither.
const Shape entityTypes{.kind = Kind::integer, .min = 0, .max = 3, .about = "an integer 0..3"};
// `source` is a text although `source` above is also the name of an object shape: a calendar
// refers to its account and does not contain it. Events and reminders refer to their `calendar` in
// the same manner.
constexpr std::array calendarFields{
    Field{"id", &text},          Field{"source", &text},     Field{"title", &text}, Field{"entityTypes", &entityTypes},
    Field{"writable", &boolean}, Field{"saveError", &error},
};
const Shape calendar{.kind = Kind::object, .fields = calendarFields, .about = "a calendar object"};
const Shape calendars{.kind = Kind::array, .items = &calendar, .about = "an array of calendars"};
// Both spellings of the last status are listed, so the position of a name equals its integer only
// for the first four. This is why the highest integer is given separately below.
constexpr std::array eventStatusNames{"none"sv, "confirmed"sv, "tentative"sv, "canceled"sv, "cancelled"sv};
// The maximum is 3 and not 4: the integers are none 0, confirmed 1, tentative 2 and canceled 3.
// The fifth name is another way to write 3 and has no integer of its own.
const Shape eventStatus = statusOf(eventStatusNames, 3);
constexpr std::array frequencyNames{"daily"sv, "weekly"sv, "monthly"sv, "yearly"sv};
const Shape frequency{.kind = Kind::choice, .names = frequencyNames, .about = "daily, weekly, monthly or yearly"};
const Shape positive{.kind = Kind::integer, .min = 1, .about = "an integer >= 1"};
// Each key is limited by itself. `interval` and `count` start at 1, so 0 is outside the range for
// both, and no entry here relates `count` to `until`.
constexpr std::array recurrenceFields{
    Field{"frequency", &frequency},
    Field{"interval", &positive},
    Field{"count", &positive},
    Field{"until", &time},
};
const Shape recurrence{.kind = Kind::object, .fields = recurrenceFields, .about = "a recurrence rule"};
// An occurrence has no `id` here; `originalStart` is the key that can tell which repetition of the
// event is meant, apart from the `start` it was moved to. Removed repetitions need only a time and
// go under `deleted` of the event.
constexpr std::array exceptionFields{
    Field{"originalStart", &time}, Field{"start", &time},         Field{"end", &time},
    Field{"title", &text},         Field{"status", &eventStatus},
};
const Shape exception{.kind = Kind::object, .fields = exceptionFields, .about = "a detached occurrence"};
const Shape exceptions{.kind = Kind::array, .items = &exception, .about = "an array of occurrences"};
// `start` and `end` are both of the kind `time`, so one may be in seconds and the other an ISO
// 8601 text. That `end` lies after `start` is a relation between two keys, which a table of single
// keys cannot express.
constexpr std::array eventFields{
    Field{"id", &text},
    Field{"externalId", &text},
    Field{"calendar", &text},
    Field{"title", &text},
    Field{"location", &text},
    Field{"notes", &text},
    Field{"status", &eventStatus},
    Field{"allDay", &boolean},
    Field{"timeZone", &text},
    Field{"start", &time},
    Field{"end", &time},
    Field{"recurrence", &recurrence},
    Field{"exceptions", &exceptions},
    Field{"deleted", &times},
};
const Shape event{.kind = Kind::object, .fields = eventFields, .about = "an event object"};
const Shape events{.kind = Kind::array, .items = &event, .about = "an array of events"};
// A due date is given in parts, like the platform's date components, so a reminder can have a day
// without an hour. The parts are plain integers: a month of 13 fits the shape. `completionDate`,
// by contrast, is a single moment.
constexpr std::array dueFields{
    Field{"year", &integer},       Field{"month", &integer},  Field{"day", &integer},
    Field{"hour", &integer},       Field{"minute", &integer}, Field{"second", &integer},
    Field{"nanosecond", &integer}, Field{"calendar", &text},  Field{"timeZone", &text},
};
const Shape due{.kind = Kind::object, .fields = dueFields, .about = "due-date components"};
constexpr std::array reminderFields{
    Field{"id", &text},           Field{"calendar", &text},       Field{"title", &text}, Field{"notes", &text},
    Field{"completed", &boolean}, Field{"completionDate", &time}, Field{"due", &due},
};
const Shape reminder{.kind = Kind::object, .fields = reminderFields, .about = "a reminder object"};
const Shape reminders{.kind = Kind::array, .items = &reminder, .about = "an array of reminders"};
// Each of these is a name from `callNames` without its "eventkit." prefix: "saveEvent" here,
// "eventkit.saveEvent" in a fault rule. The permission calls of the event store are not in this
// list.
constexpr std::array failNames{
    "calendarWithIdentifier"sv, "calendarsForEntityType"sv,     "eventsMatching"sv, "saveEvent"sv,
    "fetchReminders"sv,         "calendarItemWithIdentifier"sv, "saveReminder"sv};
// This is a choice, so the set is closed, unlike `callName` for the general faults, where other
// texts are still of the right kind.
const Shape failName{.kind = Kind::choice, .names = failNames, .about = "a call name of the event store"};
const Shape fails{.kind = Kind::array, .items = &failName, .about = "an array of call names"};
// `saveError` occurs here and also in each calendar, with the same shape, so a failure can be
// written for the whole event store or for a single calendar. `fail` only names calls and carries
// no error code.
constexpr std::array eventkitFields{
    Field{"authorization", &eventkitAuthorization},
    Field{"prompt", &eventkitPrompt},
    Field{"sources", &sources},
    Field{"calendars", &calendars},
    Field{"events", &events},
    Field{"saveError", &error},
    Field{"fail", &fails},
    Field{"nextEventNumber", &positive},
    Field{"reminders", &reminders},
    Field{"fetchAfter", &seconds},
    Field{"nextReminderNumber", &positive},
};
const Shape eventkit{.kind = Kind::object, .fields = eventkitFields, .about = "an object"};

// ---- contacts (world-contacts.md) ----
constexpr std::array contactsStatusNames{"notDetermined"sv, "restricted"sv, "denied"sv, "authorized"sv};
// The same four names, in the order of the integers 0..3, also describe the microphone status
// further down. A name added here for contacts would turn up there as well.
const Shape contactsStatus = statusOf(contactsStatusNames, 3);
constexpr std::array contactTypeNames{"person"sv, "organization"sv};
const Shape contactType{.kind = Kind::choice, .names = contactTypeNames, .about = "\"person\" or \"organization\""};
// The value may be a text or null, and no single plain kind covers both, so the shape takes
// anything. Its name states the intent; a number would fit too.
const Shape nullableText{.kind = Kind::any};
constexpr std::array contactFields{
    Field{"type", &contactType}, Field{"namePrefix", &text},       Field{"givenName", &text},
    Field{"middleName", &text},  Field{"familyName", &text},       Field{"nameSuffix", &text},
    Field{"nickname", &text},    Field{"organizationName", &text}, Field{"fullName", &nullableText},
    Field{"emails", &texts},     Field{"phones", &texts},
};
const Shape contact{.kind = Kind::object, .fields = contactFields, .about = "a contact object"};
const Shape contactList{.kind = Kind::array, .items = &contact, .about = "an array of contacts"};
// `after` is a count, not a time: it takes whole numbers from 0. The similarly named `after` of an
// open or launch object is in seconds.
constexpr std::array enumerateErrorFields{Field{"domain", &text}, Field{"code", &integer}, Field{"after", &count}};
const Shape enumerateError{.kind = Kind::object, .fields = enumerateErrorFields, .about = "{domain, code, after}"};
constexpr std::array contactsFields{
    Field{"authorization", &contactsStatus},
    Field{"prompt", &prompt},
    Field{"contacts", &contactList},
    Field{"enumerateError", &enumerateError},
};
const Shape contacts{.kind = Kind::object, .fields = contactsFields, .about = "an object"};

// ---- location (world-location.md) ----
constexpr std::array locationStatusNames{"notDetermined"sv, "restricted"sv, "denied"sv, "authorized"sv,
                                         "authorizedWhenInUse"sv};
// The order follows Core Location's integers, where authorized is 3 and authorizedWhenInUse is 4.
// The maximum is therefore 4, one more than for contacts.
const Shape locationStatus = statusOf(locationStatusNames, 4);
const Shape latitude{.kind = Kind::number, .min = -90, .max = 90, .about = "degrees -90..90"};
const Shape longitude{.kind = Kind::number, .min = -180, .max = 180, .about = "degrees -180..180"};
// `age` and `horizontalAccuracy` use `number` and not a shape with a minimum, so negative values
// fit. Core Location itself reports a negative accuracy for a position that is not valid.
constexpr std::array positionFields{
    Field{"latitude", &latitude}, Field{"longitude", &longitude}, Field{"horizontalAccuracy", &number},
    Field{"age", &number},        Field{"timestamp", &time},
};
const Shape position{.kind = Kind::object, .fields = positionFields, .about = "a position object"};
const Shape positions{.kind = Kind::array, .items = &position, .about = "an array of positions"};
// One update holds an array of positions because Core Location hands over several at a time. `at`
// belongs to the batch, while each position can have an `age` or a `timestamp` of its own.
constexpr std::array updateFields{Field{"at", &seconds}, Field{"locations", &positions}};
const Shape update{.kind = Kind::object, .fields = updateFields, .about = "{at, locations}"};
const Shape updates{.kind = Kind::array, .items = &update, .about = "an array of batches"};
// Next to an error's domain and code, a failure can carry an authorization status and the state of
// the services. It lists domain and code directly instead of nesting `error`, so all five keys sit
// on one level.
constexpr std::array failureFields{
    Field{"at", &seconds},
    Field{"domain", &text},
    Field{"code", &integer},
    Field{"authorization", &locationStatus},
    Field{"servicesEnabled", &boolean},
};
const Shape failure{.kind = Kind::object, .fields = failureFields, .about = "a failure object"};
const Shape failures{.kind = Kind::array, .items = &failure, .about = "an array of failures"};
constexpr std::array locationFields{
    Field{"servicesEnabled", &boolean}, Field{"authorization", &locationStatus},
    Field{"prompt", &prompt},           Field{"updates", &updates},
    Field{"failures", &failures},
};
const Shape location{.kind = Kind::object, .fields = locationFields, .about = "an object"};

// ---- speech and audio (world-voice.md) ----
constexpr std::array speechStatusNames{"notDetermined"sv, "denied"sv, "restricted"sv, "authorized"sv};
// Here denied is 1 and restricted is 2, the reverse of the contacts and location lists, because
// the Speech framework numbers them that way. The list cannot be replaced by
// `contactsStatusNames`, even though the four names are the same.
const Shape speechStatus = statusOf(speechStatusNames, 3);
constexpr std::array localeFields{
    Field{"identifier", &text},
    Field{"available", &boolean},
    Field{"onDevice", &boolean},
    Field{"initFails", &boolean},
};
const Shape localeObject{.kind = Kind::object, .fields = localeFields, .about = "a locale object"};
constexpr std::array<const Shape*, 2> localeForms{&text, &localeObject};
// A locale with nothing special about it can be just its identifier. In ["en-US", {"identifier":
// "de-DE", "onDevice": false}] the first entry fits the text form and the second the object form.
const Shape localeEntry{.kind = Kind::either, .alternatives = localeForms, .about = "an identifier or a locale object"};
const Shape locales{.kind = Kind::array, .items = &localeEntry, .about = "an array of locales"};
constexpr std::array segmentFields{Field{"timestamp", &seconds}, Field{"duration", &seconds}};
const Shape segment{.kind = Kind::object, .fields = segmentFields, .about = "a segment object"};
const Shape segments{.kind = Kind::array, .items = &segment, .about = "an array of segments"};
// `text` and `segments` are independent keys: the shape does not tie the number of segments to the
// words of the text. A segment has only its times and no text of its own.
constexpr std::array resultFields{
    Field{"text", &text},
    Field{"segments", &segments},
    Field{"metadata", &boolean},
    Field{"final", &boolean},
};
const Shape result{.kind = Kind::object, .fields = resultFields, .about = "a result object"};
constexpr std::array<const Shape*, 2> errorForms{&boolean, &error};
// `true` is for a test that needs some failure and does not care which; the object sets the domain
// and code. The plain `boolean` form also admits false.
const Shape speechError{.kind = Kind::either, .alternatives = errorForms, .about = "an error {domain, code} or true"};
// A delivery has room for both a result and an error at the same moment, and neither excludes the
// other here. `at` is not negative, but nothing in the shape asks for deliveries in order of time.
constexpr std::array deliveryFields{Field{"at", &seconds}, Field{"result", &result}, Field{"error", &speechError}};
const Shape delivery{.kind = Kind::object, .fields = deliveryFields, .about = "a delivery {at, result, error}"};
const Shape deliveries{.kind = Kind::array, .items = &delivery, .about = "an array of deliveries"};
// `timeline` and `afterEndAudio` share one shape, so a new key in a delivery applies to both. The
// `timeline` of a capture is something else: an array of changes with patches.
constexpr std::array speechFields{
    Field{"locales", &locales},     Field{"authorization", &speechStatus}, Field{"prompt", &prompt},
    Field{"timeline", &deliveries}, Field{"afterEndAudio", &deliveries},
};
const Shape speech{.kind = Kind::object, .fields = speechFields, .about = "an object"};
// The names are borrowed from contacts on purpose of their order: AVFoundation also numbers
// restricted as 1 and denied as 2. Using `speechStatusNames` here would swap the meaning of those
// two integers.
const Shape microphoneStatus = statusOf(contactsStatusNames, 3);
// `sampleRate` takes `seconds` only for its limit, a number from 0 up; the value is a rate. Zero
// fits for both keys, so an input with no channels can be described.
constexpr std::array inputFields{Field{"sampleRate", &seconds}, Field{"channels", &count}};
const Shape input{.kind = Kind::object, .fields = inputFields, .about = "{sampleRate, channels}"};
const Shape bufferCount{.kind = Kind::integer, .min = 0, .max = 100000, .about = "an integer 0..100000"};
// The failures of this area are plain switches with no domain or code, unlike those of the
// transcriber below, which accept `true` or an error object.
constexpr std::array audioFields{
    Field{"microphone", &microphoneStatus}, Field{"microphonePrompt", &prompt}, Field{"input", &input},
    Field{"engineStartFails", &boolean},    Field{"buffers", &bufferCount},     Field{"formatFails", &boolean},
    Field{"bufferFails", &boolean},
};
const Shape audio{.kind = Kind::object, .fields = audioFields, .about = "an object"};
// The transcriber's results have no segments or metadata, so they have a small shape of their own
// instead of sharing `result` with the speech recognizer.
constexpr std::array transcriberResultFields{Field{"text", &text}, Field{"final", &boolean}};
const Shape transcriberResult{.kind = Kind::object, .fields = transcriberResultFields, .about = "{text, final}"};
const Shape transcriberResults{.kind = Kind::array, .items = &transcriberResult, .about = "an array of results"};
// The locales are plain texts here, while the speech area also takes locale objects. Each of the
// three failure keys belongs to a separate stage, so a world can let the start succeed and the
// results fail.
constexpr std::array transcriberFields{
    Field{"available", &boolean},          Field{"supportedLocales", &texts}, Field{"installedLocales", &texts},
    Field{"results", &transcriberResults}, Field{"startFails", &speechError}, Field{"resultsFail", &speechError},
    Field{"finalizeFails", &speechError},
};
const Shape transcriber{.kind = Kind::object, .fields = transcriberFields, .about = "an object"};

// ---- screen capture and pictures (world-capture.md, world-pictures.md) ----
constexpr std::array<const Shape*, 2> failureForms{&boolean, &error};
// Same alternatives as `speechError`, in an array of its own, so the capture area can get another
// form without changing speech.
const Shape fault{.kind = Kind::either, .alternatives = failureForms, .about = "true or an error {domain, code}"};
// The owner is a pid, or absent or null for a window of no application.
const Shape owner{.kind = Kind::any};
constexpr std::array shareableFields{Field{"windowID", &integer}, Field{"owner", &owner}, Field{"frame", &frame}};
const Shape shareable{.kind = Kind::object, .fields = shareableFields, .about = "a shareable window"};
const Shape shareables{.kind = Kind::array, .items = &shareable, .about = "an array of shareable windows"};
const Shape repeatCount{.kind = Kind::integer, .min = 0, .max = 1000000, .about = "an integer 0..1000000"};
// A picture's name, or null for a sample without an image buffer.
const Shape pictureName{.kind = Kind::any};
// `status` and `attachments` are `any`, so a sample can hold values no real frame would have.
// `repeat` is a bounded whole number and `every` a length of time, which lets one entry describe a
// run of samples without writing each out.
constexpr std::array sampleFields{
    Field{"at", &seconds},      Field{"image", &pictureName},  Field{"status", &any},
    Field{"attachments", &any}, Field{"repeat", &repeatCount}, Field{"every", &seconds},
};
const Shape sample{.kind = Kind::object, .fields = sampleFields, .about = "a sample object"};
const Shape samples{.kind = Kind::array, .items = &sample, .about = "an array of samples"};
// Only the outer array is described. An operation such as {"op": "replace", "path": "/uptime",
// "value": 5} fits, but its inner keys are not looked at through this shape, because `any` goes no
// deeper.
const Shape patch{.kind = Kind::array, .items = &any, .about = "an array of RFC 6902 operations"};
constexpr std::array changeFields{Field{"at", &seconds}, Field{"patch", &patch}};
const Shape change{.kind = Kind::object, .fields = changeFields, .about = "a change {at, patch}"};
const Shape changes{.kind = Kind::array, .items = &change, .about = "an array of changes"};
// `error` is the plain error object here, so the short form `true` that `fault` allows does not
// fit. A stop is written with a domain and a code, as in {"at": 3, "error": {"domain": "test",
// "code": 1}}.
constexpr std::array stopFields{Field{"at", &seconds}, Field{"error", &error}};
const Shape stop{.kind = Kind::object, .fields = stopFields, .about = "a stop {at, error}"};
// Failing and hanging are separate keys for the content request: `contentFails` takes `true` or an
// error, while `contentHangs` is only a switch, since a call that does not return has no error to
// give.
constexpr std::array captureFields{
    Field{"permitted", &boolean},    Field{"contentFails", &fault}, Field{"windows", &shareables},
    Field{"addOutputFails", &fault}, Field{"startFails", &fault},   Field{"samples", &samples},
    Field{"timeline", &changes},     Field{"stop", &stop},          Field{"contentHangs", &boolean},
};
const Shape capture{.kind = Kind::object, .fields = captureFields, .about = "an object"};
const Shape channel{.kind = Kind::integer, .min = 0, .max = 255, .about = "an integer 0..255"};
// The channels are held to 0..255 each, the range of one byte. As with `frame`, the number of
// items is named in the description and is not part of the shape.
const Shape colour{.kind = Kind::array, .items = &channel, .about = "[red, green, blue]"};
const Shape candidates{.kind = Kind::array, .items = &text, .about = "an array of texts"};
constexpr std::array<const Shape*, 2> observationForms{&text, &candidates};
// In ["OK", ["l0", "10"]] the first entry fits the text form and the second the array form, which
// gives several readings for one observation.
const Shape observation{.kind = Kind::either, .alternatives = observationForms, .about = "a text or an array of texts"};
// The array may be replaced by null, which is what `othersAsIs` is for. An empty array is still an
// array, so the two can be told apart.
const Shape observations{.kind = Kind::array, .items = &observation, .othersAsIs = true, .about = "an array or null"};
const Shape textSize{.kind = Kind::integer, .min = 1, .max = 512, .about = "an integer 1..512"};
// Spelling out std::string_view does the same as the `sv` suffix elsewhere: the array's element
// type is deduced from its entries. Plain literals would make it an array of const char*, which
// does not convert to a span of string views.
constexpr std::array recognizers{std::string_view("world"), std::string_view("tesseract")};
const Shape recognizer{.kind = Kind::choice, .names = recognizers, .about = "\"world\" or \"tesseract\""};
// `recognized` takes observations, whose entries may be lists of alternatives, whereas `text`
// takes plain texts only. `renderFails` is a switch and `recognizeFails` needs an error object, so
// `true` fits the first and not the second.
constexpr std::array pictureFields{
    Field{"fill", &colour},
    Field{"noise", &count},
    Field{"jpegSize", &count},
    Field{"renderFails", &boolean},
    Field{"recognized", &observations},
    Field{"recognizeFails", &error},
    Field{"text", &texts},
    Field{"textSize", &textSize},
    Field{"ink", &colour},
};
const Shape picture{.kind = Kind::object, .fields = pictureFields, .about = "a picture object"};
// The keys are picture names chosen by the world, and a sample refers to one through its `image`
// key. Whether the name used there exists among these keys lies outside what the shapes can say.
const Shape images{.kind = Kind::object, .items = &picture, .anyKey = true, .about = "an object: name to picture"};

// ---- the top level: every area's keys ----
constexpr std::array top{
    // core
    Field{"clock", &time},
    Field{"uptime", &seconds},
    Field{"osVersion", &text},
    Field{"timeZone", &text},
    Field{"home", &text},
    Field{"parentPid", &integer},
    Field{"session", &session},
    Field{"applications", &applications},
    Field{"frontmost", &integer},
    Field{"record", &record},
    Field{"faults", &faults},
    Field{"clockPauses", &secondsList},
    Field{"installed", &installed},
    // accessibility and the window server
    Field{"trusted", &boolean},
    Field{"windowList", &windowList},
    Field{"windowListFails", &windowListFails},
    Field{"windowLevels", &windowLevels},
    Field{"accessibility", &accessibility},
    // the live window
    Field{"capture", &capture},
    Field{"images", &images},
    Field{"recognizer", &recognizer},
    // pim-helper
    Field{"messages", &messages},
    Field{"messagesStore", &text},
    Field{"scripting", &scripting},
    Field{"eventkit", &eventkit},
    Field{"contacts", &contacts},
    Field{"location", &location},
    // voice-helper
    Field{"locale", &text},
    Field{"speech", &speech},
    Field{"audio", &audio},
    Field{"transcriber", &transcriber},
};

}  // namespace simworld::shapes

namespace simworld {
// Every nested shape is reached from this one table by following pointers, so a shape that no
// entry of `top` leads to has no effect. The span points into a constexpr array with static
// storage, so it stays valid for the whole run and the caller owns nothing.
std::span<const Field> areas() { return shapes::top; }
}  // namespace simworld
