#include "desk/switch_app.h"

#include "desk/element.h"
#include "desk/launch.h"
#include "desk/running_app.h"
#include "desk/screen_lock.h"
#include "desk/state.h"
#include "platform/accessibility.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

#include <string>
#include <vector>

namespace desk {
namespace {

std::string_view lastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Where the extension starts in a last component: after its last ".", unless that dot begins the
// name.
std::size_t extensionDot(std::string_view component) {
  const auto dot = component.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

std::optional<workspace::App> raycastNotes() {
  auto running = workspace::runningApplicationsWithBundleIdentifier(raycastBundleId);
  if (!running.empty()) {
    const workspace::App& raycast = running.front();
    ax::Element app = applicationElement(workspace::processIdentifier(raycast), raycastTimeout);
    std::optional<ax::Element> notes;
    if (ElementList windows = elements(app, ax::attrWindows); !windows.failed()) {
      for (const ax::Element& window : windows.elements) {
        // Plain equality: the window's own title, letter case included.
        if (textAttribute(window, ax::attrTitle) == std::optional<std::string>(raycastNotesTitle)) {
          notes = window;
          break;
        }
      }
    }
    if (notes) {
      // Once the window is there, a refused activation or raise is the answer: the link would
      // only open the same window again.
      if (!workspace::activate(raycast, 0)) return std::nullopt;
      if (performElementAction(*notes, ax::actionRaise) != ax::success) return std::nullopt;
      return raycast;
    }
  }
  auto raycastPath = workspace::urlForApplicationWithBundleIdentifier(raycastBundleId);
  if (!raycastPath) return std::nullopt;
  return launch(*raycastPath, std::string(raycastScheme) + "://" + std::string(raycastNotesTarget));
}

// The one running regular application known by that name, or nothing (none, or ambiguous).
std::optional<workspace::App> runningByName(const text::CaseInsensitiveKey& name, bool& ambiguous) {
  std::optional<workspace::App> kept;
  for (const workspace::App& app : workspace::runningApplications()) {
    if (workspace::activationPolicy(app) != workspace::policyRegular || workspace::isTerminated(app)) continue;
    auto localized = workspace::localizedName(app);
    bool match = localized && name.equals(*localized);
    if (!match) {
      auto path = workspace::bundlePath(app);
      match = path && name.equals(bundleFileName(*path));
    }
    if (!match) continue;
    if (kept) {
      ambiguous = true;
      return std::nullopt;
    }
    kept = app;
  }
  return kept;
}

// The folders searched for installed applications, in order.
std::vector<std::string> searchedFolders() {
  std::vector<std::string> folders(applicationFolders.begin(), applicationFolders.end());
  if (auto home = process::homeFolder(); home && !home->empty()) {
    std::string own = *home;
    while (own.size() > 1 && own.back() == '/') own.pop_back();
    if (own == "/") own.clear();
    folders.push_back(own + std::string(homeApplications));
  }
  return folders;
}

// The one installed bundle of that name, or nothing (none, or more than one). The name is only
// ever compared with the folders' entries, never made into a path.
std::optional<std::string> installedByName(const text::CaseInsensitiveKey& name) {
  std::optional<std::string> kept;
  for (const std::string& folder : searchedFolders()) {
    auto entries = files::contentsOfDirectory(folder, files::skipsHiddenFiles);
    if (!entries) continue;
    for (std::string& entry : *entries) {
      if (pathExtension(entry) != bundleExtension || !name.equals(bundleFileName(entry))) continue;
      if (kept) return std::nullopt;
      kept = std::move(entry);
    }
  }
  return kept;
}

}  // namespace

std::string_view bundleFileName(std::string_view path) {
  std::string_view component = lastComponent(path);
  const auto dot = extensionDot(component);
  return dot == std::string_view::npos ? component : component.substr(0, dot);
}

std::string_view pathExtension(std::string_view path) {
  std::string_view component = lastComponent(path);
  const auto dot = extensionDot(component);
  return dot == std::string_view::npos ? std::string_view() : component.substr(dot + 1);
}

std::optional<workspace::App> switchApp(std::string_view name) {
  if (screenLocked()) return std::nullopt;
  if (name.empty() || text::graphemeCount(name) > maxAppName) return std::nullopt;
  const text::CaseInsensitiveKey key(name);
  if (key.equals(raycastNotesName)) return raycastNotes();

  bool ambiguous = false;
  if (auto running = runningByName(key, ambiguous)) {
    auto bundleId = workspace::bundleIdentifier(*running);
    auto path = workspace::bundlePath(*running);
    if (workspace::processIdentifier(*running) == ownPid() || !bundleId || !path) return std::nullopt;
    // Opening a running application with activation brings it to the front.
    return launch(*path, std::nullopt);
  }
  if (ambiguous) return std::nullopt;

  auto path = installedByName(key);
  if (!path || screenLocked()) return std::nullopt;
  auto bundleId = files::bundleIdentifier(*path);
  if (!bundleId || *bundleId == raycastBundleId) return std::nullopt;
  if (auto host = workspace::applicationWithPid(ownPid()); host && workspace::bundleIdentifier(*host) == bundleId)
    return std::nullopt;
  return launch(*path, std::nullopt);
}

}  // namespace desk
