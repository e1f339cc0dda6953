#include "desk/running_app.h"

#include "desk/element_description.h"
#include "desk/emit.h"
#include "desk/screen_lock.h"
#include "desk/state.h"
#include "desk/status.h"

#include <algorithm>
#include <limits>

namespace desk {
namespace {

void runningAppReply(std::int64_t id, const workspace::App& app, const std::string& bundleId,
                     const std::string& appName) {
  emit({{"id", id},
        {"status", name(Status::ok)},
        {"pid", workspace::processIdentifier(app)},
        {"appId", bundleId},
        {"app", appName}});
}

}  // namespace

bool canSelect(const workspace::App& app) {
  switch (workspace::activationPolicy(app)) {
    case workspace::policyRegular:
      return true;
    case workspace::policyAccessory:
      return workspace::bundleIdentifier(app) == std::optional<std::string>(raycastBundleId);
    default:
      return false;
  }
}

void replyWithApplication(std::int64_t id, const std::optional<workspace::App>& app) {
  if (!app || screenLocked() || workspace::processIdentifier(*app) == ownPid() || workspace::isTerminated(*app) ||
      !canSelect(*app)) {
    reply(id, Status::none);
    return;
  }
  auto bundleId = whole(workspace::bundleIdentifier(*app));
  auto name = workspace::localizedName(*app);
  if (name) name = clippedText(name);
  if (!bundleId || !name) {
    reply(id, Status::none);
    return;
  }
  runningAppReply(id, *app, *bundleId, *name);
}

void application(std::int64_t id, const Json& request) {
  auto it = request.find("pid");
  std::optional<std::int64_t> pid = it == request.end() ? std::nullopt : json::integral(*it);
  if (!pid || *pid < 1 || *pid > std::numeric_limits<std::int32_t>::max()) {
    reply(id, Status::none);
    return;
  }
  auto app = workspace::applicationWithPid(static_cast<std::int32_t>(*pid));
  if (!app) {
    reply(id, Status::none);
    return;
  }
  auto running = workspace::runningApplications();
  if (std::find(running.begin(), running.end(), *app) == running.end() || workspace::isTerminated(*app) ||
      !canSelect(*app)) {
    reply(id, Status::none);
    return;
  }
  auto bundleId = whole(workspace::bundleIdentifier(*app));
  auto name = workspace::localizedName(*app);
  if (name) name = clippedText(name);
  if (!bundleId || bundleId->empty() || !name) {
    reply(id, Status::none);
    return;
  }
  runningAppReply(id, *app, *bundleId, *name);
}

}  // namespace desk
