// The "focusedApp" operation: the frontmost application, its focused window, and whether the
// element with the keyboard focus is a password field, never what it holds.
#include "desk/element.h"
#include "desk/element_description.h"
#include "desk/emit.h"
#include "desk/fields.h"
#include "desk/inspection.h"
#include "desk/screen_lock.h"
#include "desk/state.h"
#include "desk/status.h"
#include "platform/accessibility.h"
#include "platform/workspace.h"

namespace desk {
namespace {

// The application's focused element as the protection test needs it. Only an answer that says
// there is none (no value, unsupported, not implemented, or no element) means "no focused
// element"; a read that fails, a time-out included, cannot tell.
struct Focus {
  bool known = false;
  std::optional<ax::Element> element;
};

Focus focusedElement(const ax::Element& app) {
  ax::Read focused = copyAttribute(app, ax::attrFocusedUIElement);
  switch (focused.code) {
    case ax::success:
      break;
    case ax::errorNoValue:
    case ax::errorNotImplemented:
    case ax::errorAttributeUnsupported:
      return {true, std::nullopt};
    default:
      return {false, std::nullopt};
  }
  if (ax::Element* element = std::get_if<ax::Element>(&focused.value.kind)) return {true, std::move(*element)};
  return {true, std::nullopt};
}

}  // namespace

void focusedApp(std::int64_t id) {
  if (screenLocked()) {
    reply(id, Status::locked);
    return;
  }
  if (!ax::isProcessTrusted()) {
    reply(id, Status::denied);
    return;
  }
  auto front = workspace::frontmostApplication();
  auto bundleId = front ? whole(workspace::bundleIdentifier(*front)) : std::nullopt;
  if (!bundleId || bundleId->empty()) {
    reply(id, Status::none);
    return;
  }
  const std::int32_t pid = workspace::processIdentifier(*front);
  if (pid == ownPid()) {
    reply(id, Status::own);
    return;
  }
  ax::Element app = applicationElement(pid, focusedAppTimeout);
  auto window = elementAttribute(app, ax::attrFocusedWindow);
  if (!window) {
    reply(id, Status::none);
    return;
  }
  auto frame = frameOf(*window);
  if (!frame || !workspace::isActive(*front)) {
    reply(id, Status::none);
    return;
  }
  Focus focus = focusedElement(app);
  auto title = bounded(textAttribute(*window, ax::attrTitle));
  // The host app is never told the user is outside a password field when the helper could not tell.
  const bool focusIsProtected = !focus.known || (focus.element && isProtected(*focus.element));
  auto appName = workspace::localizedName(*front);
  Json summary = {{"pid", pid},
                  {"appId", *bundleId},
                  {"app", appName ? clippedText(appName) : *bundleId},
                  {"title", title.value_or("")},
                  {"frame", rectRecord(*frame)}};
  emit({{"id", id},
        {"status", name(Status::ok)},
        {"window", std::move(summary)},
        {"chain", Json::array({{{"protected", focusIsProtected}}})}});
}

}  // namespace desk
