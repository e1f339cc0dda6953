#include "desk/hit.h"

#include "desk/element.h"
#include "desk/element_description.h"
#include "desk/emit.h"
#include "desk/inspection.h"
#include "desk/screen_lock.h"
#include "desk/state.h"
#include "desk/status.h"
#include "desk/windows.h"
#include "platform/accessibility.h"
#include "platform/text.h"

#include <cmath>
#include <vector>

namespace desk {
namespace {

Json windowSummary(const TopWindow& top) {
  AppIdentity identity = appIdentity(top.pid);
  return {{"pid", top.pid},
          {"path", std::move(identity.path)},
          {"appId", std::move(identity.appId)},
          {"app", std::move(identity.app)},
          {"title", top.title.value_or("")},
          {"frame", rectInfo(top.bounds)}};
}

// True when the accessibility window and the window-list window are one window. A NaN difference
// never passes.
bool sameFrame(const geometry::Rect& frame, const geometry::Rect& bounds) {
  return std::fabs(frame.x - geometry::minX(bounds)) < frameTolerance &&
         std::fabs(frame.y - geometry::minY(bounds)) < frameTolerance &&
         std::fabs(frame.width - geometry::width(bounds)) < frameTolerance &&
         std::fabs(frame.height - geometry::height(bounds)) < frameTolerance;
}

const Json& protectedMarker() {
  static const Json marker = Json::array({{{"protected", true}}});
  return marker;
}

// Adds "pageTitle" and "pageUrl" from the web area on the path.
void addPage(Json& reply, const ax::Element& webArea) {
  if (auto title = textAttribute(webArea, ax::attrTitle))
    reply["pageTitle"] = std::string(text::graphemePrefix(*title, maxPageTitle));
  if (auto url = urlAttribute(webArea, ax::attrUrl); url && text::utf16Length(*url) <= maxPageUrl)
    reply["pageUrl"] = std::move(*url);
}

}  // namespace

void hit(std::int64_t id, double x, double y) {
  if (screenLocked()) {
    reply(id, Status::locked);
    return;
  }
  if (!ax::isProcessTrusted()) {
    reply(id, Status::denied);
    return;
  }
  const geometry::Point point{x, y};
  auto top = topWindow(point);
  if (!top) {
    reply(id, Status::none);
    return;
  }
  if (top->pid == ownPid()) {
    reply(id, Status::own);
    return;
  }
  if (top->over) {
    emit({{"id", id}, {"status", name(Status::ambiguous)}, {"over", *top->over}});
    return;
  }
  Json out = {{"id", id}, {"status", name(Status::ok)}, {"window", windowSummary(*top)}};
  auto fail = [&] {
    out["status"] = name(Status::error);
    emit(out);
  };

  ax::Element app = applicationElement(top->pid, hitTimeout);
  ax::ElementAt at = elementAtPosition(app, static_cast<float>(x), static_cast<float>(y));
  if (at.code != ax::success || !at.element) return fail();
  const ax::Element& element = *at.element;
  if (ax::owningPid(element) != top->pid) return fail();
  auto window = elementAttribute(element, ax::attrWindow);
  if (!window) return fail();
  auto windowFrame = frameOf(*window);
  if (!windowFrame || !sameFrame(*windowFrame, top->bounds)) return fail();
  if (auto title = bounded(textAttribute(*window, ax::attrTitle))) out["window"]["title"] = std::move(*title);

  // Walk up from the element at the point to its window, refusing the whole answer as soon as the
  // path passes through a protected element.
  ax::Element current = element;
  std::vector<ax::Element> listed;
  std::optional<ax::Element> webArea;
  for (int steps = maxWalkSteps;;) {
    if (isProtected(current)) {
      // A protection test cut short by the deadline is a walk that failed.
      if (requestDeadlinePassed()) return fail();
      out["chain"] = protectedMarker();
      emit(out);
      return;
    }
    if (ax::sameElement(current, *window)) break;
    // The innermost web area on the path is the page.
    auto role = textAttribute(current, ax::attrRole);
    if (!webArea && role == std::optional<std::string>(ax::roleWebArea)) webArea = current;
    if (listed.size() < static_cast<std::size_t>(maxChain)) listed.push_back(current);
    auto parent = elementAttribute(current, ax::attrParent);
    if (!parent) break;
    current = std::move(*parent);
    // The element reached by the last step is not checked: only whether it is the window.
    if (--steps == 0) break;
  }
  if (!ax::sameElement(current, *window)) return fail();

  Json chain = Json::array();
  for (const ax::Element& e : listed) chain.push_back(describe(e));
  // Descriptions read after the deadline would be guesses: the walk failed.
  if (requestDeadlinePassed()) return fail();
  if (webArea) addPage(out, *webArea);
  if (requestDeadlinePassed()) return fail();
  out["chain"] = std::move(chain);
  emit(out);
}

}  // namespace desk
