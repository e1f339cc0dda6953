#include "desk/launch.h"

#include "desk/screen_lock.h"
#include "platform/dispatch.h"

#include <algorithm>
#include <memory>

namespace desk {
namespace {

// What one open came to. Shared with its completion, which may arrive after the wait has given
// up and the request that started it has been answered: it then changes only this holder.
struct Outcome {
  std::optional<workspace::App> app;
  bool done = false;
};

}  // namespace

std::optional<workspace::App> launch(const std::string& appPath, const std::optional<std::string>& opening) {
  if (screenLocked()) return std::nullopt;
  const workspace::OpenConfiguration configuration{.activates = true};
  auto outcome = std::make_shared<Outcome>();
  // The completion runs on a framework queue; the holder is only ever touched on the main thread.
  auto completion = [outcome](std::optional<workspace::App> app, std::optional<std::string>) {
    dispatch::mainAsync([outcome, app] {
      outcome->app = app;
      outcome->done = true;
    });
  };
  if (opening)
    workspace::openUrls({*opening}, appPath, configuration, std::move(completion));
  else
    workspace::openApplication(appPath, configuration, std::move(completion));

  const double deadline = dispatch::now() + launchWait;
  while (!outcome->done && dispatch::now() < deadline)
    dispatch::runLoopRunFor(std::min(launchSlice, deadline - dispatch::now()), [&] { return outcome->done; });
  if (!outcome->done) return std::nullopt;
  return outcome->app;
}

}  // namespace desk
