// The Accessibility API on a Linux desktop: AT-SPI, spoken to directly over the accessibility bus
// so that every request keeps to its element's messaging time-out (libatspi's time-outs are
// process-wide and some of its calls give up silently). See docs/linux.md for the mapping.
#include "platform/accessibility.h"

#include "platform/linux/bus.h"
#include "platform/linux/decode/dbus_replies.h"
#include "platform/linux/x11.h"

#include <atspi/atspi-constants.h>

#include <array>
#include <climits>
#include <cmath>
#include <unordered_map>

namespace {

constexpr const char* registryName = "org.a11y.atspi.Registry";
constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* nullPath = "/org/a11y/atspi/null";
constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* componentInterface = "org.a11y.atspi.Component";
constexpr const char* textInterface = "org.a11y.atspi.Text";
constexpr const char* valueInterface = "org.a11y.atspi.Value";
constexpr const char* documentInterface = "org.a11y.atspi.Document";
constexpr const char* editableTextInterface = "org.a11y.atspi.EditableText";
constexpr const char* collectionInterface = "org.a11y.atspi.Collection";
constexpr std::uint32_t screenCoordinates = ATSPI_COORD_TYPE_SCREEN;

// The time-out of an element nobody set one on: the system's default messaging time-out.
constexpr float defaultMessagingTimeout = 6.0f;
// Most levels descended by an element lookup at a point (GTK answers one level per request).
constexpr int maxPointDepth = 64;
// Most parent links followed to find an element's window.
constexpr int maxWindowSteps = 256;
// Most bus names whose process is remembered; names are never reused, so a note never goes stale.
constexpr std::size_t maxKnownNames = 4096;
// Largest difference, per coordinate, between an accessibility window's frame and an X window's
// bounds for the two to be one window.
constexpr int windowMatchTolerance = 2;

// Goes up by one with every request made of another application; lets the size read that
// follows a position read on the same element use the extents that one request returned.
std::uint64_t requestSerial = 0;

}  // namespace

namespace ax {

struct ElementRef {
  bool application = false;
  std::int32_t pid = 0;  // 0 until known
  std::string name;      // bus name; empty for an application not yet found on the bus
  std::string path;
  std::shared_ptr<float> timeout;  // shared by an application element and every element read from it
  std::optional<std::uint32_t> role;
  std::uint64_t extentsSerial = 0;
  int extents[4] = {0, 0, 0, 0};
};

}  // namespace ax

namespace {

using ax::Element;
using ax::ElementRef;
using ax::Read;

int codeOf(bus::Outcome outcome) {
  switch (outcome) {
    case bus::Outcome::answered:
      return ax::success;
    case bus::Outcome::timedOut:
      return ax::errorCannotComplete;
    case bus::Outcome::gone:
      return ax::errorInvalidUIElement;
    case bus::Outcome::unsupported:
      return ax::errorAttributeUnsupported;
    case bus::Outcome::failed:
      return ax::errorFailure;
  }
  return ax::errorFailure;
}

Read failed(int code) { return Read{code, ax::Value{ax::Null{}}}; }
Read value(ax::Value v) { return Read{ax::success, std::move(v)}; }

bus::Deadline deadlineOf(const ElementRef& ref) {
  const float t = ref.timeout && *ref.timeout > 0 ? *ref.timeout : defaultMessagingTimeout;
  return bus::Deadline(t);
}

std::unordered_map<std::string, std::int32_t> namePids;

// The process behind a bus name, as the bus daemon knows it.
std::optional<std::int32_t> pidOfName(const std::string& name, const bus::Deadline& deadline) {
  if (auto it = namePids.find(name); it != namePids.end()) return it->second;
  bus::Message m = bus::prepared(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetConnectionUnixProcessID",
                                 {{DBUS_TYPE_STRING, 0, name.c_str()}});
  if (!m) return std::nullopt;
  bus::Reply r = bus::call(bus::accessibility(), std::move(m), deadline);
  const auto pid = replies::uint32(r.message.get());
  if (!pid || *pid == 0 || *pid > INT32_MAX) return std::nullopt;
  if (namePids.size() >= maxKnownNames) namePids.clear();
  namePids.emplace(name, static_cast<std::int32_t>(*pid));
  return static_cast<std::int32_t>(*pid);
}

// Finds the application of the element's pid among those the registry lists.
int resolve(ElementRef& ref, const bus::Deadline& deadline) {
  if (!ref.name.empty()) return ax::success;
  DBusConnection* c = bus::accessibility();
  if (!c) return ax::errorAPIDisabled;
  bus::Reply r = bus::call(c, bus::prepared(registryName, rootPath, accessibleInterface, "GetChildren"), deadline);
  if (r.outcome != bus::Outcome::answered) return codeOf(r.outcome);
  auto applications = replies::wellFormedObjectRefs(r.message.get());
  if (!applications) return ax::errorFailure;
  for (replies::ObjectRef& a : *applications) {
    if (pidOfName(a.name, deadline) == ref.pid) {
      ref.name = std::move(a.name);
      ref.path = rootPath;
      return ax::success;
    }
  }
  return ax::errorInvalidUIElement;
}

// A method call on the element's object.
bus::Reply callOn(const ElementRef& ref, const char* interface, const char* member, const bus::Deadline& deadline,
                  bus::Message* prepared = nullptr) {
  bus::Message m =
      prepared ? std::move(*prepared) : bus::prepared(ref.name.c_str(), ref.path.c_str(), interface, member);
  return bus::call(bus::accessibility(), std::move(m), deadline);
}

Element related(const ElementRef& from, std::string name, std::string path) {
  auto ref = std::make_shared<ElementRef>();
  ref->path = std::move(path);
  ref->application = ref->path == rootPath;
  ref->pid = name == from.name ? from.pid : 0;
  ref->name = std::move(name);
  ref->timeout = from.timeout;
  return Element(std::move(ref));
}

std::optional<std::uint32_t> roleOf(ElementRef& ref, const bus::Deadline& deadline, int& code) {
  if (ref.role) return ref.role;
  if (ref.application) {
    code = resolve(ref, deadline);
    if (code != ax::success) return std::nullopt;
    ref.role = ATSPI_ROLE_APPLICATION;
    return ref.role;
  }
  bus::Reply r = callOn(ref, accessibleInterface, "GetRole", deadline);
  code = codeOf(r.outcome);
  if (code != ax::success) return std::nullopt;
  const auto answered = replies::uint32(r.message.get());
  if (!answered) {
    code = ax::errorFailure;
    return std::nullopt;
  }
  const std::uint32_t role = *answered;
  // An object whose widget is gone answers with the invalid role.
  if (role == ATSPI_ROLE_INVALID) {
    code = ax::errorInvalidUIElement;
    return std::nullopt;
  }
  ref.role = role;
  return ref.role;
}

std::string_view roleName(std::uint32_t role) {
  switch (static_cast<AtspiRole>(role)) {
    case ATSPI_ROLE_APPLICATION:
      return ax::roleApplication;
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
      return ax::roleWindow;
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_EMAIL:
      return ax::roleWebArea;
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
      return "AXButton";
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_TOGGLE_BUTTON:
      return "AXCheckBox";
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_PAGE_TAB:
      return "AXRadioButton";
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_CAPTION:
      return "AXStaticText";
    // A password entry is a text field whose subrole marks it secure.
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_EDITBAR:
      return "AXTextField";
    case ATSPI_ROLE_TERMINAL:
    case ATSPI_ROLE_DOCUMENT_TEXT:
      return "AXTextArea";
    case ATSPI_ROLE_COMBO_BOX:
      return "AXComboBox";
    case ATSPI_ROLE_SPIN_BUTTON:
      return "AXIncrementor";
    case ATSPI_ROLE_SLIDER:
    case ATSPI_ROLE_DIAL:
      return "AXSlider";
    case ATSPI_ROLE_PROGRESS_BAR:
    case ATSPI_ROLE_LEVEL_BAR:
      return "AXProgressIndicator";
    case ATSPI_ROLE_SCROLL_BAR:
      return "AXScrollBar";
    case ATSPI_ROLE_SCROLL_PANE:
    case ATSPI_ROLE_VIEWPORT:
      return "AXScrollArea";
    case ATSPI_ROLE_SPLIT_PANE:
      return "AXSplitGroup";
    case ATSPI_ROLE_SEPARATOR:
      return "AXSplitter";
    case ATSPI_ROLE_LINK:
      return "AXLink";
    case ATSPI_ROLE_HEADING:
      return "AXHeading";
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON:
    case ATSPI_ROLE_DESKTOP_ICON:
      return "AXImage";
    case ATSPI_ROLE_MENU_BAR:
      return "AXMenuBar";
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_POPUP_MENU:
      return "AXMenu";
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_TEAROFF_MENU_ITEM:
      return "AXMenuItem";
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
      return "AXList";
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE_TABLE:
      return "AXTable";
    case ATSPI_ROLE_TREE:
      return "AXOutline";
    case ATSPI_ROLE_TABLE_ROW:
    case ATSPI_ROLE_TREE_ITEM:
      return "AXRow";
    case ATSPI_ROLE_TABLE_CELL:
    case ATSPI_ROLE_COLUMN_HEADER:
    case ATSPI_ROLE_ROW_HEADER:
    case ATSPI_ROLE_TABLE_COLUMN_HEADER:
    case ATSPI_ROLE_TABLE_ROW_HEADER:
      return "AXCell";
    case ATSPI_ROLE_PAGE_TAB_LIST:
      return "AXTabGroup";
    case ATSPI_ROLE_TOOL_BAR:
      return "AXToolbar";
    case ATSPI_ROLE_TOOL_TIP:
      return "AXHelpTag";
    case ATSPI_ROLE_DATE_EDITOR:
      return "AXDateField";
    case ATSPI_ROLE_RULER:
      return "AXRuler";
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_FORM:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_BLOCK_QUOTE:
    case ATSPI_ROLE_ARTICLE:
    case ATSPI_ROLE_LANDMARK:
    case ATSPI_ROLE_HEADER:
    case ATSPI_ROLE_FOOTER:
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_STATUS_BAR:
    case ATSPI_ROLE_INFO_BAR:
    case ATSPI_ROLE_NOTIFICATION:
    case ATSPI_ROLE_EMBEDDED:
    case ATSPI_ROLE_INTERNAL_FRAME:
    case ATSPI_ROLE_LAYERED_PANE:
    case ATSPI_ROLE_ROOT_PANE:
    case ATSPI_ROLE_GLASS_PANE:
    case ATSPI_ROLE_OPTION_PANE:
    case ATSPI_ROLE_DIRECTORY_PANE:
    case ATSPI_ROLE_HTML_CONTAINER:
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_DOCUMENT_SPREADSHEET:
    case ATSPI_ROLE_DOCUMENT_PRESENTATION:
    case ATSPI_ROLE_FILE_CHOOSER:
    case ATSPI_ROLE_COLOR_CHOOSER:
    case ATSPI_ROLE_FONT_CHOOSER:
    case ATSPI_ROLE_DRAWING_AREA:
    case ATSPI_ROLE_CANVAS:
    case ATSPI_ROLE_TITLE_BAR:
      return "AXGroup";
    default:
      return ax::roleUnknown;
  }
}

bool isTextInput(std::uint32_t role) {
  return role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_EDITBAR ||
         role == ATSPI_ROLE_TERMINAL || role == ATSPI_ROLE_DOCUMENT_TEXT;
}
bool isTextField(std::uint32_t role) { return isTextInput(role) || role == ATSPI_ROLE_PASSWORD_TEXT; }
bool isStaticText(std::uint32_t role) {
  return role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_STATIC || role == ATSPI_ROLE_CAPTION;
}
bool isRange(std::uint32_t role) {
  return role == ATSPI_ROLE_SLIDER || role == ATSPI_ROLE_DIAL || role == ATSPI_ROLE_PROGRESS_BAR ||
         role == ATSPI_ROLE_LEVEL_BAR || role == ATSPI_ROLE_SCROLL_BAR || role == ATSPI_ROLE_SPIN_BUTTON;
}
bool isCheckable(std::uint32_t role) {
  return role == ATSPI_ROLE_CHECK_BOX || role == ATSPI_ROLE_TOGGLE_BUTTON || role == ATSPI_ROLE_RADIO_BUTTON;
}

Read stringProperty(ElementRef& ref, const char* interface, const char* property, const bus::Deadline& deadline) {
  bus::Reply r =
      bus::getProperty(bus::accessibility(), ref.name.c_str(), ref.path.c_str(), interface, property, deadline);
  if (r.outcome != bus::Outcome::answered) return failed(codeOf(r.outcome));
  auto s = replies::variantString(r.message.get());
  if (!s) return failed(ax::errorFailure);
  return value({std::move(*s)});
}

std::optional<std::uint64_t> states(ElementRef& ref, const bus::Deadline& deadline, int& code) {
  bus::Reply r = callOn(ref, accessibleInterface, "GetState", deadline);
  code = codeOf(r.outcome);
  if (code != ax::success) return std::nullopt;
  const auto answered = replies::stateBits(r.message.get());
  if (!answered) {
    code = ax::errorFailure;
    return std::nullopt;
  }
  const std::uint64_t bits = *answered;
  if (bits & (1ull << ATSPI_STATE_DEFUNCT)) {
    code = ax::errorInvalidUIElement;
    return std::nullopt;
  }
  return bits;
}

int readExtents(ElementRef& ref, const bus::Deadline& deadline, int out[4]) {
  if (ref.application) return ax::errorAttributeUnsupported;
  bus::Message m = bus::prepared(ref.name.c_str(), ref.path.c_str(), componentInterface, "GetExtents",
                                 {{DBUS_TYPE_UINT32, screenCoordinates}});
  if (!m) return ax::errorFailure;
  bus::Reply r = callOn(ref, componentInterface, "GetExtents", deadline, &m);
  if (r.outcome != bus::Outcome::answered) return codeOf(r.outcome);
  const auto e = replies::extents(r.message.get());
  if (!e) return ax::errorFailure;
  std::copy(e->begin(), e->end(), out);
  // GTK gives the smallest integer for a position it does not know.
  if (out[0] == INT_MIN || out[1] == INT_MIN) return ax::errorNoValue;
  return ax::success;
}

bool contains(const int e[4], int x, int y) { return x >= e[0] && x < e[0] + e[2] && y >= e[1] && y < e[1] + e[3]; }

Read objectList(ElementRef& ref, const bus::Deadline& deadline) {
  if (ref.application) {
    if (int code = resolve(ref, deadline); code != ax::success) return failed(code);
  }
  bus::Reply r = callOn(ref, accessibleInterface, "GetChildren", deadline);
  if (r.outcome != bus::Outcome::answered) return failed(codeOf(r.outcome));
  auto children = replies::objectRefs(r.message.get());
  if (!children) return failed(ax::errorFailure);
  ax::List out;
  out.reserve(children->size());
  for (replies::ObjectRef& c : *children) {
    if (c.path == nullPath) continue;
    out.push_back({related(ref, std::move(c.name), std::move(c.path))});
  }
  return value({std::move(out)});
}

// Parent as an object reference; the null reference reads as no value.
Read parentOf(ElementRef& ref, const bus::Deadline& deadline) {
  if (ref.application) return failed(ax::errorNoValue);
  bus::Reply r = bus::getProperty(bus::accessibility(), ref.name.c_str(), ref.path.c_str(), accessibleInterface,
                                  "Parent", deadline);
  if (r.outcome != bus::Outcome::answered) return failed(codeOf(r.outcome));
  auto parent = replies::variantObjectRef(r.message.get());
  if (!parent) return failed(ax::errorFailure);
  if (parent->path == nullPath || parent->name.empty()) return failed(ax::errorNoValue);
  return value({related(ref, std::move(parent->name), std::move(parent->path))});
}

// Each attribute of the system's vocabulary, read from what AT-SPI offers for it.
struct Reader {
  std::string_view attribute;
  Read (*read)(ElementRef& ref, const bus::Deadline& deadline);
};

Read readRole(ElementRef& ref, const bus::Deadline& d) {
  int code = ax::success;
  auto role = roleOf(ref, d, code);
  if (!role) return failed(code);
  return value({std::string(roleName(*role))});
}

Read readSubrole(ElementRef& ref, const bus::Deadline& d) {
  int code = ax::success;
  auto role = roleOf(ref, d, code);
  if (!role) return failed(code);
  if (*role == ATSPI_ROLE_PASSWORD_TEXT) return value({std::string(ax::roleSecureTextField)});
  return failed(ax::errorNoValue);
}

Read readTitle(ElementRef& ref, const bus::Deadline& d) {
  int code = ax::success;
  auto role = roleOf(ref, d, code);
  if (!role) return failed(code);
  // A label's text is its value, as a static text's is; a text field's name is its description.
  if (isStaticText(*role) || isTextField(*role)) return failed(ax::errorNoValue);
  return stringProperty(ref, accessibleInterface, "Name", d);
}

// A text field is described by its label, as the system's own fields are; other elements have a
// title instead.
Read readDescription(ElementRef& ref, const bus::Deadline& d) {
  int code = ax::success;
  auto role = roleOf(ref, d, code);
  if (!role) return failed(code);
  if (!isTextField(*role)) return failed(ax::errorAttributeUnsupported);
  return stringProperty(ref, accessibleInterface, "Name", d);
}

Read readHelp(ElementRef& ref, const bus::Deadline& d) {
  if (ref.application) return failed(ax::errorAttributeUnsupported);
  Read r = stringProperty(ref, accessibleInterface, "Description", d);
  if (r.code == ax::success && std::get<std::string>(r.value.kind).empty()) return failed(ax::errorNoValue);
  return r;
}

Read readValue(ElementRef& ref, const bus::Deadline& d) {
  int code = ax::success;
  auto role = roleOf(ref, d, code);
  if (!role) return failed(code);
  if (isTextInput(*role) || isStaticText(*role)) {
    // From the start to the end (-1).
    bus::Message m = bus::prepared(ref.name.c_str(), ref.path.c_str(), textInterface, "GetText",
                                   {{DBUS_TYPE_INT32, 0}, {DBUS_TYPE_INT32, static_cast<std::uint32_t>(-1)}});
    if (!m) return failed(ax::errorFailure);
    bus::Reply r = callOn(ref, textInterface, "GetText", d, &m);
    if (r.outcome != bus::Outcome::answered) return failed(codeOf(r.outcome));
    auto s = replies::string(r.message.get());
    if (!s) return failed(ax::errorFailure);
    return value({std::move(*s)});
  }
  if (isRange(*role)) {
    bus::Reply r =
        bus::getProperty(bus::accessibility(), ref.name.c_str(), ref.path.c_str(), valueInterface, "CurrentValue", d);
    if (r.outcome != bus::Outcome::answered) return failed(codeOf(r.outcome));
    auto n = replies::variantDouble(r.message.get());
    if (!n) return failed(ax::errorFailure);
    return value({*n});
  }
  if (isCheckable(*role)) {
    auto bits = states(ref, d, code);
    if (!bits) return failed(code);
    return value({(*bits & (1ull << ATSPI_STATE_CHECKED)) ? 1.0 : 0.0});
  }
  return failed(ax::errorAttributeUnsupported);
}

Read readPosition(ElementRef& ref, const bus::Deadline& d) {
  int e[4];
  if (int code = readExtents(ref, d, e); code != ax::success) return failed(code);
  std::copy(e, e + 4, ref.extents);
  ref.extentsSerial = requestSerial;
  return value({ax::GeometryValue{ax::valueTypePoint, {double(e[0]), double(e[1]), 0, 0}}});
}

Read readSize(ElementRef& ref, const bus::Deadline& d) {
  int e[4];
  // Position and size come from one answer: a size asked right after the position is that answer's.
  if (ref.extentsSerial != 0 && ref.extentsSerial + 1 == requestSerial) {
    std::copy(ref.extents, ref.extents + 4, e);
  } else if (int code = readExtents(ref, d, e); code != ax::success) {
    return failed(code);
  }
  return value({ax::GeometryValue{ax::valueTypeSize, {double(e[2]), double(e[3]), 0, 0}}});
}

Read readChildren(ElementRef& ref, const bus::Deadline& d) { return objectList(ref, d); }

Read readWindows(ElementRef& ref, const bus::Deadline& d) {
  if (!ref.application) return failed(ax::errorAttributeUnsupported);
  return objectList(ref, d);
}

Read readParent(ElementRef& ref, const bus::Deadline& d) { return parentOf(ref, d); }

// The window of an element is its ancestor just below the application (itself, for a window).
Read readWindow(ElementRef& ref, const bus::Deadline& d) {
  if (ref.application) return failed(ax::errorAttributeUnsupported);
  Element current = related(ref, ref.name, ref.path);
  for (int step = 0; step < maxWindowSteps; ++step) {
    Read parent = parentOf(current.ref(), d);
    if (parent.code != ax::success) return parent;
    const Element& p = std::get<Element>(parent.value.kind);
    if (p.ref().application) return value({current});
    current = p;
  }
  return failed(ax::errorFailure);
}

Read readUrl(ElementRef& ref, const bus::Deadline& d) {
  int code = ax::success;
  auto role = roleOf(ref, d, code);
  if (!role) return failed(code);
  if (roleName(*role) != ax::roleWebArea) return failed(ax::errorAttributeUnsupported);
  bus::Message m = bus::prepared(ref.name.c_str(), ref.path.c_str(), documentInterface, "GetAttributeValue",
                                 {{DBUS_TYPE_STRING, 0, "URI"}});
  if (!m) return failed(ax::errorFailure);
  bus::Reply r = callOn(ref, documentInterface, "GetAttributeValue", d, &m);
  if (r.outcome != bus::Outcome::answered) return failed(codeOf(r.outcome));
  auto s = replies::string(r.message.get());
  if (!s) return failed(ax::errorFailure);
  if (s->empty()) return failed(ax::errorNoValue);
  return value({ax::Url{std::move(*s)}});
}

// The application's window that has the focus: the one whose state is active.
Read readFocusedWindow(ElementRef& ref, const bus::Deadline& d) {
  if (!ref.application) return failed(ax::errorAttributeUnsupported);
  Read windows = objectList(ref, d);
  if (windows.code != ax::success) return windows;
  for (ax::Value& v : std::get<ax::List>(windows.value.kind)) {
    Element& w = std::get<Element>(v.kind);
    int code = ax::success;
    auto bits = states(w.ref(), d, code);
    if (code == ax::errorInvalidUIElement) continue;
    if (!bits) return failed(code);
    if (*bits & (1ull << ATSPI_STATE_ACTIVE)) return value({w});
  }
  return failed(ax::errorNoValue);
}

// The element with the keyboard focus, asked of the focused window's Collection: the first element
// whose states include focused.
Read readFocusedElement(ElementRef& ref, const bus::Deadline& d) {
  Read window = readFocusedWindow(ref, d);
  if (window.code != ax::success) return window;
  ElementRef& w = std::get<Element>(window.value.kind).ref();
  bus::Message m = bus::method(w.name.c_str(), w.path.c_str(), collectionInterface, "GetMatches");
  if (!m) return failed(ax::errorFailure);
  // The match rule (aiia{ss}iaiiasib): these states, all of them; any attributes, roles, interfaces.
  DBusMessageIter args, rule, array, dict;
  dbus_message_iter_init_append(m.get(), &args);
  const dbus_int32_t focused[2] = {static_cast<dbus_int32_t>(1u << ATSPI_STATE_FOCUSED), 0};
  const dbus_int32_t* words = focused;
  // With an empty list, matching all of it matches everything.
  const dbus_int32_t matchAll = ATSPI_Collection_MATCH_ALL;
  const dbus_bool_t invert = FALSE, traverse = TRUE;
  const dbus_uint32_t sortBy = ATSPI_Collection_SORT_ORDER_CANONICAL;
  const dbus_int32_t count = 1;
  bool ok = dbus_message_iter_open_container(&args, DBUS_TYPE_STRUCT, nullptr, &rule) &&
            dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "i", &array) &&
            dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_INT32, &words, 2) &&
            dbus_message_iter_close_container(&rule, &array) &&
            dbus_message_iter_append_basic(&rule, DBUS_TYPE_INT32, &matchAll) &&
            dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "{ss}", &dict) &&
            dbus_message_iter_close_container(&rule, &dict) &&
            dbus_message_iter_append_basic(&rule, DBUS_TYPE_INT32, &matchAll) &&
            dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "i", &array) &&
            dbus_message_iter_close_container(&rule, &array) &&
            dbus_message_iter_append_basic(&rule, DBUS_TYPE_INT32, &matchAll) &&
            dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "s", &array) &&
            dbus_message_iter_close_container(&rule, &array) &&
            dbus_message_iter_append_basic(&rule, DBUS_TYPE_INT32, &matchAll) &&
            dbus_message_iter_append_basic(&rule, DBUS_TYPE_BOOLEAN, &invert) &&
            dbus_message_iter_close_container(&args, &rule) &&
            dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &sortBy) &&
            dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &count) &&
            dbus_message_iter_append_basic(&args, DBUS_TYPE_BOOLEAN, &traverse);
  if (!ok) return failed(ax::errorFailure);
  bus::Reply r = callOn(w, collectionInterface, "GetMatches", d, &m);
  if (r.outcome != bus::Outcome::answered) return failed(codeOf(r.outcome));
  auto matches = replies::objectRefs(r.message.get());
  if (!matches) return failed(ax::errorFailure);
  if (matches->empty() || matches->front().path == nullPath) return failed(ax::errorNoValue);
  return value({related(w, std::move(matches->front().name), std::move(matches->front().path))});
}

constexpr Reader readers[] = {
    {ax::attrRole, readRole},
    {ax::attrSubrole, readSubrole},
    {ax::attrTitle, readTitle},
    {ax::attrHelp, readHelp},
    {ax::attrValue, readValue},
    {ax::attrPosition, readPosition},
    {ax::attrSize, readSize},
    {ax::attrChildren, readChildren},
    {ax::attrWindows, readWindows},
    {ax::attrParent, readParent},
    {ax::attrWindow, readWindow},
    {ax::attrUrl, readUrl},
    {ax::attrDescription, readDescription},
    {ax::attrFocusedWindow, readFocusedWindow},
    {ax::attrFocusedUIElement, readFocusedElement},
};

// The application's window at the point: among its windows that show and contain the point, the
// one nearest the front in the X stacking order.
ax::ElementAt windowAt(ElementRef& app, int x, int y, const bus::Deadline& d) {
  Read windows = objectList(app, d);
  if (windows.code != ax::success) return {windows.code, std::nullopt};
  std::vector<std::pair<Element, std::array<int, 4>>> candidates;
  for (ax::Value& v : std::get<ax::List>(windows.value.kind)) {
    Element w = std::get<Element>(v.kind);
    int e[4];
    int code = readExtents(w.ref(), d, e);
    if (code == ax::errorNoValue || code == ax::errorAttributeUnsupported || code == ax::errorInvalidUIElement)
      continue;
    if (code != ax::success) return {code, std::nullopt};
    if (!contains(e, x, y)) continue;
    auto bits = states(w.ref(), d, code);
    if (code == ax::errorInvalidUIElement) continue;
    if (!bits) return {code, std::nullopt};
    const std::uint64_t shown = (1ull << ATSPI_STATE_SHOWING) | (1ull << ATSPI_STATE_VISIBLE);
    if ((*bits & shown) != shown) continue;
    candidates.push_back({w, {e[0], e[1], e[2], e[3]}});
  }
  if (candidates.empty()) return {ax::errorNoValue, std::nullopt};
  if (candidates.size() > 1) {
    if (auto clients = xserver::clients()) {
      for (const xserver::Client& c : *clients) {
        if (c.pid != app.pid || !c.viewable) continue;
        for (auto& [w, e] : candidates) {
          if (std::abs(c.bounds.x - e[0]) < windowMatchTolerance &&
              std::abs(c.bounds.y - e[1]) < windowMatchTolerance &&
              std::abs(c.bounds.width - e[2]) < windowMatchTolerance &&
              std::abs(c.bounds.height - e[3]) < windowMatchTolerance)
            return {ax::success, w};
        }
      }
    }
  }
  return {ax::success, candidates.front().first};
}

}  // namespace

namespace ax {

int valueType(const GeometryValue& value) { return value.type; }

bool valueGetPoint(const GeometryValue& value, geometry::Point& out) {
  if (value.type != valueTypePoint) return false;
  out = {value.fields[0], value.fields[1]};
  return true;
}

bool valueGetSize(const GeometryValue& value, geometry::Size& out) {
  if (value.type != valueTypeSize) return false;
  out = {value.fields[0], value.fields[1]};
  return true;
}

bool isProcessTrusted() { return bus::accessibility() != nullptr; }

Element applicationElement(std::int32_t pid) {
  auto ref = std::make_shared<ElementRef>();
  ref->application = true;
  ref->pid = pid;
  ref->timeout = std::make_shared<float>(0.0f);
  return Element(std::move(ref));
}

int setMessagingTimeout(const Element& element, float seconds) {
  if (!(seconds >= 0)) return errorIllegalArgument;
  *element.ref().timeout = seconds;
  return success;
}

Read copyAttributeValue(const Element& element, std::string_view attribute) {
  ++requestSerial;
  ElementRef& ref = element.ref();
  const bus::Deadline deadline = deadlineOf(ref);
  if (!bus::accessibility()) return failed(errorAPIDisabled);
  for (const Reader& r : readers) {
    if (r.attribute == attribute) return r.read(ref, deadline);
  }
  return failed(errorAttributeUnsupported);
}

int setAttributeValue(const Element& element, std::string_view attribute, const Value& value) {
  ++requestSerial;
  ElementRef& ref = element.ref();
  const bus::Deadline deadline = deadlineOf(ref);
  if (!bus::accessibility()) return errorAPIDisabled;
  // Only a text field's value can be set.
  if (attribute != attrValue || ref.application) return errorAttributeUnsupported;
  int code = success;
  auto role = roleOf(ref, deadline, code);
  if (!role) return code;
  if (!isTextInput(*role)) return errorAttributeUnsupported;
  const std::string* text = std::get_if<std::string>(&value.kind);
  if (!text) return errorIllegalArgument;
  // A read-only text view accepts the call and changes nothing: only an editable field is asked.
  auto bits = states(ref, deadline, code);
  if (!bits) return code;
  if (!(*bits & (1ull << ATSPI_STATE_EDITABLE))) return errorAttributeUnsupported;
  bus::Message m = bus::method(ref.name.c_str(), ref.path.c_str(), editableTextInterface, "SetTextContents");
  const char* contents = text->c_str();
  if (!m || !dbus_message_append_args(m.get(), DBUS_TYPE_STRING, &contents, DBUS_TYPE_INVALID)) return errorFailure;
  bus::Reply r = callOn(ref, editableTextInterface, "SetTextContents", deadline, &m);
  if (r.outcome != bus::Outcome::answered) return codeOf(r.outcome);
  const auto done = replies::boolean(r.message.get());
  if (!done) return errorFailure;
  return *done ? success : errorCannotComplete;
}

ElementAt copyElementAtPosition(const Element& element, float x, float y) {
  ++requestSerial;
  ElementRef& start = element.ref();
  const bus::Deadline deadline = deadlineOf(start);
  if (!bus::accessibility()) return {errorAPIDisabled, std::nullopt};
  if (!std::isfinite(x) || !std::isfinite(y)) return {errorIllegalArgument, std::nullopt};
  const int px = static_cast<int>(std::floor(x));
  const int py = static_cast<int>(std::floor(y));
  Element current = element;
  if (start.application) {
    if (int code = resolve(start, deadline); code != success) return {code, std::nullopt};
    ElementAt window = windowAt(start, px, py, deadline);
    if (window.code != success) return window;
    current = *window.element;
  }
  // Toolkits answer one level per request (GTK) or the deepest element at once (Chromium).
  for (int depth = 0; depth < maxPointDepth; ++depth) {
    ElementRef& ref = current.ref();
    bus::Message m = bus::prepared(ref.name.c_str(), ref.path.c_str(), componentInterface, "GetAccessibleAtPoint",
                                   {{DBUS_TYPE_INT32, static_cast<std::uint32_t>(px)},
                                    {DBUS_TYPE_INT32, static_cast<std::uint32_t>(py)},
                                    {DBUS_TYPE_UINT32, screenCoordinates}});
    if (!m) return {errorFailure, std::nullopt};
    bus::Reply r = callOn(ref, componentInterface, "GetAccessibleAtPoint", deadline, &m);
    if (r.outcome == bus::Outcome::unsupported) break;
    if (r.outcome != bus::Outcome::answered) return {codeOf(r.outcome), std::nullopt};
    auto found = replies::objectRef(r.message.get());
    if (!found) return {errorFailure, std::nullopt};
    if (found->path == nullPath || found->name.empty() || (found->name == ref.name && found->path == ref.path)) break;
    current = related(ref, std::move(found->name), std::move(found->path));
  }
  return {success, current};
}

std::optional<std::int32_t> owningPid(const Element& element) {
  ElementRef& ref = element.ref();
  if (ref.pid > 0) return ref.pid;
  if (ref.name.empty()) return std::nullopt;
  auto pid = pidOfName(ref.name, deadlineOf(ref));
  if (pid) ref.pid = *pid;
  return pid;
}

bool sameElement(const Element& a, const Element& b) {
  const ElementRef& x = a.ref();
  const ElementRef& y = b.ref();
  if (x.application && y.application && (x.name.empty() || y.name.empty())) return x.pid == y.pid;
  return !x.name.empty() && x.name == y.name && x.path == y.path;
}

// The toolkits' actions (press, activate…) have no raise among them: windows are raised by the
// window manager, through the workspace.
int performAction(const Element&, std::string_view) {
  ++requestSerial;
  if (!bus::accessibility()) return errorAPIDisabled;
  return errorActionUnsupported;
}

}  // namespace ax
