#include "desk/highlight.h"

#include "desk/element.h"
#include "desk/element_description.h"
#include "desk/emit.h"
#include "desk/inspection.h"
#include "desk/screen_lock.h"
#include "desk/state.h"
#include "desk/status.h"
#include "desk/whole_number.h"
#include "desk/windows.h"
#include "platform/accessibility.h"
#include "platform/text.h"
#include "platform/window_server.h"

#include <cmath>
#include <limits>
#include <vector>

namespace desk {
namespace {

bool labelled(const std::optional<std::string>& text, const std::string& label) {
  return text && text::canonicallyEqual(*text, label);
}

// Whether a labelled element qualifies: it has a non-empty frame, the window the user sees at the
// frame's centre is the requested window of the application (no overlay over it), and the frame
// lies wholly inside that window.
std::optional<geometry::Rect> qualifyingFrame(const ax::Element& element, std::int32_t pid, std::uint32_t window) {
  auto frame = frameOf(element);
  if (!frame || geometry::isEmpty(*frame)) return std::nullopt;
  auto top = topWindow({geometry::midX(*frame), geometry::midY(*frame)});
  // No real window has the null window's number; a request without a window matches none.
  if (!top || top->pid != pid || top->number != window || window == windowserver::nullWindow || top->over)
    return std::nullopt;
  if (!geometry::containsRect(top->bounds, *frame)) return std::nullopt;
  return frame;
}

}  // namespace

std::int32_t highlightPid(const Json& request) {
  auto it = request.find("pid");
  if (it == request.end()) return 0;
  auto number = json::number(*it);
  if (!number) return 0;
  const double truncated = std::trunc(*number);
  if (!(truncated >= std::numeric_limits<std::int32_t>::min() && truncated <= std::numeric_limits<std::int32_t>::max()))
    return 0;
  return static_cast<std::int32_t>(truncated);
}

std::uint32_t highlightWindow(const Json& request) {
  auto it = request.find("window");
  if (it == request.end() || !it->is_string()) return 0;
  return wholeNumber<std::uint32_t>(it->get_ref<const std::string&>()).value_or(0);
}

void highlight(std::int64_t id, std::int32_t pid, const std::string& label, std::uint32_t window) {
  if (pid <= 0 || pid == ownPid() || screenLocked() || !ax::isProcessTrusted() || label.empty()) {
    reply(id, Status::none);
    return;
  }
  ax::Element app = applicationElement(pid, highlightTimeout);
  ElementList windows = elements(app, ax::attrWindows);
  if (windows.failed()) {
    reply(id, Status::none);
    return;
  }
  // Depth first over all of the application's windows; the window number decides afterwards
  // which element counts.
  std::vector<ax::Element> stack = std::move(windows.elements);
  int visited = 0;
  std::optional<geometry::Rect> match;
  while (!stack.empty()) {
    ax::Element element = std::move(stack.back());
    stack.pop_back();
    // Over the budget the search cannot know there is no second match.
    if (++visited > maxGuard) {
      reply(id, Status::none);
      return;
    }
    // A protected element is neither reported nor entered.
    auto role = textAttribute(element, ax::attrRole);
    if (!role) continue;
    ax::Read subrole = copyAttribute(element, ax::attrSubrole);
    if (subrole.code != ax::success && subrole.code != ax::errorNoValue &&
        subrole.code != ax::errorAttributeUnsupported)
      continue;
    if (const std::string* s = std::get_if<std::string>(&subrole.value.kind);
        (subrole.code == ax::success && s && *s == ax::roleSecureTextField) || *role == ax::roleSecureTextField)
      continue;
    auto title = textAttribute(element, ax::attrTitle);
    auto description = textAttribute(element, ax::attrDescription);
    if (labelled(title, label) || labelled(description, label)) {
      if (auto frame = qualifyingFrame(element, pid, window)) {
        if (match) {
          reply(id, Status::none);
          return;
        }
        match = frame;
      }
    }
    // A child list that cannot be read makes the element a leaf; the search goes on.
    (void)appendElements(element, ax::attrChildren, stack);
  }
  if (!match) {
    reply(id, Status::none);
    return;
  }
  emit({{"id", id}, {"status", name(Status::ok)}, {"frame", rectInfo(*match)}});
}

}  // namespace desk
