// AppKit: the workspace and its running applications.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace workspace {

// A running application, as the workspace hands it out. Two handles are the same application
// exactly when they compare equal. Its properties are read afresh on every call.
struct App {
  std::int32_t pid = 0;
  std::uint64_t instance = 0;  // distinguishes a relaunched application from its predecessor
  friend bool operator==(const App&, const App&) = default;
};

inline constexpr int policyRegular = 0;
inline constexpr int policyAccessory = 1;
inline constexpr int policyProhibited = 2;

// The current list of running applications.
std::vector<App> runningApplications();

// The frontmost application, or nothing.
std::optional<App> frontmostApplication();

// The running application with that process identifier, or nothing.
std::optional<App> applicationWithPid(std::int32_t pid);

std::int32_t processIdentifier(const App& app);
bool isTerminated(const App& app);
// True when the application is the active one, the one that receives the user's keyboard input.
bool isActive(const App& app);
int activationPolicy(const App& app);  // policyRegular, policyAccessory or policyProhibited
std::optional<std::string> bundleIdentifier(const App& app);
std::optional<std::string> localizedName(const App& app);
std::optional<std::string> bundlePath(const App& app);
std::optional<std::string> executablePath(const App& app);

// Asks the application to activate with the given options; true when the request was accepted.
bool activate(const App& app, unsigned options);

}  // namespace workspace
