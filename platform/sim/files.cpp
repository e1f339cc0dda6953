// The simulated file manager and bundles, over the world's "installed" folders.
#include "platform/files.h"
#include "platform/sim/installed.h"
#include "platform/sim/world.h"

namespace {

// An entry's name inside its folder: one path component, never "." or "..".
const std::string* fileOf(const Json& entry) {
  const Json* file = sim::member(entry, "file");
  if (!file || !file->is_string()) return nullptr;
  const std::string& name = file->get_ref<const std::string&>();
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return nullptr;
  return &name;
}

// A member that is missing or not a boolean gives `otherwise`, so "hidden": "yes" counts as not
// hidden.
bool flag(const Json& entry, const char* key, bool otherwise) {
  const Json* v = sim::member(entry, key);
  return v && v->is_boolean() ? v->get<bool>() : otherwise;
}

// The pointer leads into the world itself, so callers keep sim::lock() held for as long as they
// use it.
const Json* folders() { return sim::member(sim::world(), "installed"); }

// Adds a slash only where the folder lacks one: "/" and "A.app" give "/A.app", "/Apps" and "A.app"
// give "/Apps/A.app".
std::string joined(std::string_view folder, const std::string& file) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  return path + file;
}

}  // namespace

namespace sim::installed {

// Splits at the last slash and looks the folder up exactly as spelled. A path ending in a slash
// has an empty last component, which fileOf never returns, so it finds nothing. Of duplicate names
// the first wins.
const Json* entryAt(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return nullptr;
  // For "/A.app" the slash is at 0 and the part before it is empty, so the root is named
  // explicitly.
  const std::string_view folder = slash == 0 ? std::string_view("/") : path.substr(0, slash);
  const std::string_view file = path.substr(slash + 1);
  const Json* all = folders();
  const Json* entries = all ? sim::member(*all, folder) : nullptr;
  if (!entries || !entries->is_array()) return nullptr;
  for (const Json& e : *entries) {
    if (const std::string* name = fileOf(e); name && *name == file) return &e;
  }
  return nullptr;
}

bool readable(const Json& entry) { return !flag(entry, "unreadable", false); }

std::optional<std::string> pathFor(std::string_view bundleId) {
  const Json* all = folders();
  if (!all || !all->is_object()) return std::nullopt;
  for (auto it = all->begin(); it != all->end(); ++it) {
    if (!it.value().is_array()) continue;
    for (const Json& e : it.value()) {
      const std::string* name = fileOf(e);
      const Json* id = sim::member(e, "bundleId");
      if (!name || !id || !id->is_string() || *id != bundleId) continue;
      // Both flags are optional: an entry with just a file and a bundleId qualifies. One that
      // fails is passed over, so a later entry with the same identifier can still answer.
      if (!readable(e) || !flag(e, "registered", true)) continue;
      return joined(it.key(), *name);
    }
  }
  return std::nullopt;
}

}  // namespace sim::installed

namespace files {

// An existing but empty folder gives an empty list, not nullopt. Unreadable entries are listed
// too, since only names and hidden flags are looked at here.
std::optional<std::vector<std::string>> contentsOfDirectory(std::string_view folder, unsigned options) {
  auto guard = sim::lock();
  sim::count("files.contentsOfDirectory");
  if (sim::fault("files.contentsOfDirectory", sim::noCode)) return std::nullopt;
  const Json* all = folders();
  const Json* entries = all ? sim::member(*all, folder) : nullptr;
  // A folder the world does not list, or lists as anything but entries, cannot be listed.
  if (!entries || !entries->is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(entries->size());
  for (const Json& e : *entries) {
    const std::string* name = fileOf(e);
    if (!name) continue;
    // front() is valid because fileOf refuses empty names. A leading dot hides the entry even when
    // "hidden" is false.
    const bool hidden = name->front() == '.' || flag(e, "hidden", false);
    if (hidden && (options & skipsHiddenFiles)) continue;
    out.push_back(joined(folder, *name));
  }
  return out;
}

std::optional<std::string> bundleIdentifier(std::string_view bundlePath) {
  auto guard = sim::lock();
  sim::count("files.bundleIdentifier");
  if (sim::fault("files.bundleIdentifier", sim::noCode)) return std::nullopt;
  const Json* e = sim::installed::entryAt(bundlePath);
  if (!e || !sim::installed::readable(*e)) return std::nullopt;
  const Json* id = sim::member(*e, "bundleId");
  if (!id || !id->is_string()) return std::nullopt;
  // Copies the text while the lock is held, so the result doesn't depend on the world afterwards.
  return id->get<std::string>();
}

}  // namespace files
