// Typed reads of accessibility attributes, and the rectangle record every reply uses.
#pragma once

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desk {

// The longest one request may spend asking other applications, on the uptime clock. Each read is
// bounded by its own time-out, but a request makes many; past this, every further read fails at
// once, so a slow or hostile application can hold a request for this long plus one read at most.
inline constexpr double requestDeadlineSeconds = 3.0;

// Starts the request's deadline for its lifetime; without one, reads are bounded only one by one.
class RequestDeadline {
 public:
  RequestDeadline();
  ~RequestDeadline();
  RequestDeadline(const RequestDeadline&) = delete;
  RequestDeadline& operator=(const RequestDeadline&) = delete;
};

// True once the current request's deadline has passed.
bool requestDeadlinePassed();

// The requests to another application the operations make, each failing at once with
// ax::errorCannotComplete (what a time-out ends with) once the request's deadline has passed.
[[nodiscard]] ax::Read copyAttribute(const ax::Element& element, std::string_view attribute);
[[nodiscard]] ax::ElementAt elementAtPosition(const ax::Element& element, float x, float y);
[[nodiscard]] int setAttribute(const ax::Element& element, std::string_view attribute, const ax::Value& value);
[[nodiscard]] int performElementAction(const ax::Element& element, std::string_view action);

// The application element of the process, with a messaging time-out of `timeoutSeconds` set on it:
// each operation bounds its requests to an application by its own time-out.
ax::Element applicationElement(std::int32_t pid, float timeoutSeconds);

// The named attribute as a value of one kind: nothing when the read ends with any non-zero code
// or the value is of another kind.
std::optional<std::string> textAttribute(const ax::Element& element, std::string_view name);
std::optional<ax::GeometryValue> geometryAttribute(const ax::Element& element, std::string_view name);
std::optional<ax::Element> elementAttribute(const ax::Element& element, std::string_view name);
// The absolute address text of a URL attribute.
std::optional<std::string> urlAttribute(const ax::Element& element, std::string_view name);

// How the read of a list attribute ("AXWindows", "AXChildren") ended.
struct ElementList {
  enum class Outcome {
    read,     // the attribute holds a list of elements, possibly empty
    noValue,  // the element has no such list: no value, not implemented, unsupported, null, or a
              // value that is not a list of elements
    failed,   // the request failed; `code` says how
  };
  Outcome outcome = Outcome::failed;
  std::vector<ax::Element> elements;  // the list when `read`, else empty
  int code = ax::errorFailure;        // the read's result code

  bool failed() const { return outcome == Outcome::failed; }
};

// Reads a list attribute of the element.
[[nodiscard]] ElementList elements(const ax::Element& element, std::string_view name);
// Reads a list attribute of the element as elements() does, but appends the list, when `read`, to
// `into` (a walk's pending elements) in its order; the outcome's own list stays empty.
[[nodiscard]] ElementList appendElements(const ax::Element& element, std::string_view name,
                                         std::vector<ax::Element>& into);

// The element's "AXPosition" and "AXSize" as one rectangle, exactly as read; nothing unless both
// are readable and of the point and size kinds.
std::optional<geometry::Rect> frameOf(const ax::Element& element);

// {"x", "y", "width", "height"} with the values as stored (an element's frame).
Json rectRecord(const geometry::Rect& rect);

// {"x", "y", "width", "height"}: the origin as stored, the width and height as magnitudes (a
// window's bounds).
Json rectInfo(const geometry::Rect& rect);

}  // namespace desk
