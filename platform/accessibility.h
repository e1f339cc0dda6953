// ApplicationServices: the Accessibility API, as far as desk-helper reads it.
//
// Every request to another application ends with one of the platform's published result codes;
// the codes reach the logic unchanged, and so do the kinds of the values read.
#pragma once

#include "platform/geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ax {

// Result codes (AXError).
inline constexpr int success = 0;
inline constexpr int errorFailure = -25200;
inline constexpr int errorIllegalArgument = -25201;
inline constexpr int errorInvalidUIElement = -25202;
inline constexpr int errorCannotComplete = -25204;  // also what a messaging time-out ends with
inline constexpr int errorAttributeUnsupported = -25205;
inline constexpr int errorActionUnsupported = -25206;
inline constexpr int errorNotImplemented = -25208;
inline constexpr int errorAPIDisabled = -25211;
inline constexpr int errorNoValue = -25212;

// Attribute names and role values, as the platform spells them.
inline constexpr std::string_view attrRole = "AXRole";
inline constexpr std::string_view attrSubrole = "AXSubrole";
inline constexpr std::string_view attrTitle = "AXTitle";
inline constexpr std::string_view attrDescription = "AXDescription";
inline constexpr std::string_view attrValue = "AXValue";
inline constexpr std::string_view attrHelp = "AXHelp";
inline constexpr std::string_view attrPosition = "AXPosition";
inline constexpr std::string_view attrSize = "AXSize";
inline constexpr std::string_view attrWindows = "AXWindows";
inline constexpr std::string_view attrChildren = "AXChildren";
inline constexpr std::string_view attrWindow = "AXWindow";
inline constexpr std::string_view attrParent = "AXParent";
inline constexpr std::string_view attrUrl = "AXURL";
inline constexpr std::string_view attrFocusedWindow = "AXFocusedWindow";
inline constexpr std::string_view attrFocusedUIElement = "AXFocusedUIElement";

// Action names.
inline constexpr std::string_view actionRaise = "AXRaise";

inline constexpr std::string_view roleApplication = "AXApplication";
inline constexpr std::string_view roleWindow = "AXWindow";
inline constexpr std::string_view roleWebArea = "AXWebArea";
inline constexpr std::string_view roleTextField = "AXTextField";
inline constexpr std::string_view roleSecureTextField = "AXSecureTextField";  // also a subrole
inline constexpr std::string_view roleUnknown = "AXUnknown";

// The implementation's reference to one element of another process (AXUIElementRef).
struct ElementRef;

// A handle to one accessibility element. Copies share the reference, as the platform's
// reference-counted handles do. Two different handles may denote the same element: identity is
// told by `sameElement`, never by comparing handles.
class Element {
 public:
  explicit Element(std::shared_ptr<ElementRef> ref) : ref_(std::move(ref)) {}
  // For the implementation only.
  ElementRef& ref() const { return *ref_; }

 private:
  std::shared_ptr<ElementRef> ref_;
};

// Kinds of geometry values (AXValueType).
inline constexpr int valueTypeIllegal = 0;
inline constexpr int valueTypePoint = 1;
inline constexpr int valueTypeSize = 2;
inline constexpr int valueTypeRect = 3;
inline constexpr int valueTypeRange = 4;

// A geometry value (AXValueRef): its kind and the numbers it packs, in the kind's order
// (x, y; width, height; x, y, width, height; location, length).
struct GeometryValue {
  int type = valueTypeIllegal;
  double fields[4] = {0, 0, 0, 0};
};

// The kind of a geometry value (AXValueGetType).
int valueType(const GeometryValue& value);
// Unpacks a point or a size (AXValueGetValue); false when the value is not of that kind.
[[nodiscard]] bool valueGetPoint(const GeometryValue& value, geometry::Point& out);
[[nodiscard]] bool valueGetSize(const GeometryValue& value, geometry::Size& out);

// An address value (CFURLRef), held as the text of its absolute form.
struct Url {
  std::string absolute;
};

struct Null {};
// A value of a kind the logic never reads (a dictionary, a date, an attributed string…).
struct Other {};

struct Value;
using List = std::vector<Value>;

// An attribute's value, of any kind: null, text, number, boolean, geometry, element, list of
// values, address, or something else.
struct Value {
  std::variant<Null, std::string, double, bool, GeometryValue, Element, List, Url, Other> kind;
};

// The outcome of one request for an attribute: the result code and, on success, the copied value
// (possibly Null).
struct Read {
  int code = errorFailure;
  Value value;
};

// The outcome of an element lookup at a point: the result code and, on success, the element
// (which may still be missing).
struct ElementAt {
  int code = errorFailure;
  std::optional<Element> element;
};

// True when this process may use the Accessibility API (AXIsProcessTrusted). Without it every
// request fails with errorAPIDisabled.
bool isProcessTrusted();

// The application element of the process (AXUIElementCreateApplication). Never fails: requests
// to a process that is gone or does not answer end with a failure code.
Element applicationElement(std::int32_t pid);

// Bounds every later request made through this element, and through the elements read from it,
// to `seconds` (AXUIElementSetMessagingTimeout); a request that takes longer gives up with
// errorCannotComplete. Returns the result code.
[[nodiscard]] int setMessagingTimeout(const Element& element, float seconds);

// Copies the named attribute (AXUIElementCopyAttributeValue): errorAttributeUnsupported when the
// element has no such attribute, errorNoValue when it has no value, errorNotImplemented when the
// application does not implement it, any other code when the request failed.
[[nodiscard]] Read copyAttributeValue(const Element& element, std::string_view attribute);

// Sets the named attribute to the value (AXUIElementSetAttributeValue): success when the value was
// set; errorAttributeUnsupported when the element has no such attribute or does not let it be set,
// errorIllegalArgument for a value of a kind the attribute does not take, any other code when the
// request failed (errorCannotComplete for a time-out). Nothing changes unless the result is success.
[[nodiscard]] int setAttributeValue(const Element& element, std::string_view attribute, const Value& value);

// The deepest element at the point of the global display space, asked of the application that
// `element` belongs to (AXUIElementCopyElementAtPosition). errorNoValue when there is none.
[[nodiscard]] ElementAt copyElementAtPosition(const Element& element, float x, float y);

// Asks the element to perform the named action (AXUIElementPerformAction): success, or
// errorActionUnsupported when it has no such action, or any other code when the request failed.
[[nodiscard]] int performAction(const Element& element, std::string_view action);

// The process that owns the element (AXUIElementGetPid), or nothing for an invalid element.
[[nodiscard]] std::optional<std::int32_t> owningPid(const Element& element);

// True when the two handles denote the same element (CFEqual).
bool sameElement(const Element& a, const Element& b);

}  // namespace ax
