// The "fill" operation: writes a short text into the one empty text field of a window that its
// description names. Every check is made before the one write, and any doubt refuses.
#include "desk/element.h"
#include "desk/element_description.h"
#include "desk/fields.h"
#include "desk/inspection.h"
#include "desk/live_window_lookup.h"
#include "desk/screen_lock.h"
#include "desk/state.h"
#include "desk/windows.h"
#include "platform/accessibility.h"
#include "platform/process.h"
#include "platform/text.h"

#include <limits>
#include <vector>

namespace desk {
namespace {

template <typename T>
std::optional<T> exactInteger(const Json& request, const char* key) {
  auto it = request.find(key);
  if (it == request.end()) return std::nullopt;
  auto n = json::integral(*it);
  if (!n || *n < std::numeric_limits<T>::min() || *n > std::numeric_limits<T>::max()) return std::nullopt;
  return static_cast<T>(*n);
}

const std::string* nonEmptyText(const Json& request, const char* key) {
  auto it = request.find(key);
  if (it == request.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return nullptr;
  return &it->get_ref<const std::string&>();
}

// The one text field of the window whose description is the label, found by visiting every
// element of the window. Nothing when there is none or two, when any element is protected, when
// a child list cannot be read, or when the budget of elements or time runs out.
std::optional<ax::Element> labelledField(const ax::Element& window, const std::string& label) {
  const double deadline = process::systemUptime() + fillSearchDeadline;
  std::vector<ax::Element> stack{window};
  std::optional<ax::Element> match;
  int visited = 0;
  while (!stack.empty()) {
    ax::Element element = std::move(stack.back());
    stack.pop_back();
    if (++visited > maxGuard) return std::nullopt;
    if (!(process::systemUptime() < deadline)) return std::nullopt;
    // A protected element anywhere in the window stops the fill, wherever it is.
    if (isProtected(element)) return std::nullopt;
    if (appendElements(element, ax::attrChildren, stack).failed()) return std::nullopt;
    if (textAttribute(element, ax::attrRole) != std::optional<std::string>(ax::roleTextField)) continue;
    auto description = textAttribute(element, ax::attrDescription);
    if (!description || !text::canonicallyEqual(*description, label)) continue;
    if (match) return std::nullopt;
    match = std::move(element);
  }
  return match;
}

}  // namespace

bool fillEmptyField(const Json& request) {
  auto pid = exactInteger<std::int32_t>(request, "pid");
  if (!pid || *pid <= 0 || *pid == ownPid()) return false;
  auto window = exactInteger<std::uint32_t>(request, "window");
  if (!window) return false;
  const std::string* label = nonEmptyText(request, "label");
  if (!label) return false;
  const std::string* value = nonEmptyText(request, "value");
  if (!value || text::utf16Length(*value) > maxFillValue) return false;
  if (screenLocked() || !ax::isProcessTrusted()) return false;

  auto target = liveWindow(*pid, *window);
  if (!target) return false;
  auto field = labelledField(*target, *label);
  if (!field) return false;
  // The field must be visible at its centre, in the requested window.
  auto frame = frameOf(*field);
  if (!frame) return false;
  auto top = topWindow({frame->x + 0.5 * frame->width, frame->y + 0.5 * frame->height});
  if (!top || top->pid != *pid || top->number != *window || top->over) return false;
  auto fieldWindow = elementAttribute(*field, ax::attrWindow);
  if (!fieldWindow || !ax::sameElement(*fieldWindow, *target)) return false;
  if (screenLocked() || isProtected(*field)) return false;
  // A field that already holds text is never overwritten.
  auto current = textAttribute(*field, ax::attrValue);
  if (!current || !current->empty()) return false;
  return setAttribute(*field, ax::attrValue, ax::Value{*value}) == ax::success;
}

}  // namespace desk
