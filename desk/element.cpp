#include "desk/element.h"

#include "platform/process.h"

#include <limits>
#include <utility>
#include <variant>

namespace desk {
namespace {

constexpr double noDeadline = std::numeric_limits<double>::infinity();
double deadline = noDeadline;

template <typename T>
std::optional<T> attributeOf(const ax::Element& element, std::string_view name) {
  ax::Read read = copyAttribute(element, name);
  if (read.code != ax::success) return std::nullopt;
  if (T* value = std::get_if<T>(&read.value.kind)) return std::move(*value);
  return std::nullopt;
}

}  // namespace

RequestDeadline::RequestDeadline() { deadline = process::systemUptime() + requestDeadlineSeconds; }
RequestDeadline::~RequestDeadline() { deadline = noDeadline; }

bool requestDeadlinePassed() { return deadline != noDeadline && !(process::systemUptime() < deadline); }

ax::Read copyAttribute(const ax::Element& element, std::string_view attribute) {
  if (requestDeadlinePassed()) return {ax::errorCannotComplete, {ax::Null{}}};
  return ax::copyAttributeValue(element, attribute);
}

ax::ElementAt elementAtPosition(const ax::Element& element, float x, float y) {
  if (requestDeadlinePassed()) return {ax::errorCannotComplete, std::nullopt};
  return ax::copyElementAtPosition(element, x, y);
}

int setAttribute(const ax::Element& element, std::string_view attribute, const ax::Value& value) {
  if (requestDeadlinePassed()) return ax::errorCannotComplete;
  return ax::setAttributeValue(element, attribute, value);
}

int performElementAction(const ax::Element& element, std::string_view action) {
  if (requestDeadlinePassed()) return ax::errorCannotComplete;
  return ax::performAction(element, action);
}

ax::Element applicationElement(std::int32_t pid, float timeoutSeconds) {
  ax::Element app = ax::applicationElement(pid);
  // A time-out that cannot be set leaves the system's default, and the requests still end.
  (void)ax::setMessagingTimeout(app, timeoutSeconds);
  return app;
}

std::optional<std::string> textAttribute(const ax::Element& element, std::string_view name) {
  return attributeOf<std::string>(element, name);
}

std::optional<ax::GeometryValue> geometryAttribute(const ax::Element& element, std::string_view name) {
  return attributeOf<ax::GeometryValue>(element, name);
}

std::optional<ax::Element> elementAttribute(const ax::Element& element, std::string_view name) {
  return attributeOf<ax::Element>(element, name);
}

std::optional<std::string> urlAttribute(const ax::Element& element, std::string_view name) {
  auto url = attributeOf<ax::Url>(element, name);
  if (!url) return std::nullopt;
  return std::move(url->absolute);
}

ElementList appendElements(const ax::Element& element, std::string_view name, std::vector<ax::Element>& into) {
  ax::Read read = copyAttribute(element, name);
  ElementList out;
  out.code = read.code;
  switch (read.code) {
    case ax::success:
      break;
    case ax::errorNoValue:
    case ax::errorNotImplemented:
    case ax::errorAttributeUnsupported:
      out.outcome = ElementList::Outcome::noValue;
      return out;
    default:
      out.outcome = ElementList::Outcome::failed;
      return out;
  }
  out.outcome = ElementList::Outcome::noValue;
  ax::List* list = std::get_if<ax::List>(&read.value.kind);
  if (!list) return out;
  // A list holding anything but elements is not a list of elements.
  for (const ax::Value& item : *list)
    if (!std::holds_alternative<ax::Element>(item.kind)) return out;
  if (into.empty()) into.reserve(list->size());
  // The elements are taken out of the read's list, which ends here.
  for (ax::Value& item : *list) into.push_back(std::move(std::get<ax::Element>(item.kind)));
  out.outcome = ElementList::Outcome::read;
  return out;
}

ElementList elements(const ax::Element& element, std::string_view name) {
  std::vector<ax::Element> found;
  ElementList out = appendElements(element, name, found);
  out.elements = std::move(found);
  return out;
}

std::optional<geometry::Rect> frameOf(const ax::Element& element) {
  auto position = geometryAttribute(element, ax::attrPosition);
  if (!position) return std::nullopt;
  auto size = geometryAttribute(element, ax::attrSize);
  if (!size) return std::nullopt;
  if (ax::valueType(*position) != ax::valueTypePoint || ax::valueType(*size) != ax::valueTypeSize) return std::nullopt;
  geometry::Point p;
  geometry::Size s;
  if (!ax::valueGetPoint(*position, p) || !ax::valueGetSize(*size, s)) return std::nullopt;
  return geometry::Rect{p.x, p.y, s.width, s.height};
}

Json rectRecord(const geometry::Rect& rect) {
  return {{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}};
}

Json rectInfo(const geometry::Rect& rect) {
  return {{"x", rect.x}, {"y", rect.y}, {"width", geometry::width(rect)}, {"height", geometry::height(rect)}};
}

}  // namespace desk
