// AppKit: the workspace and its running applications.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace workspace {

// The implementation's reference to one running application (NSRunningApplication).
struct AppRef;

// A running application, as the workspace hands it out. Copies share the reference. Two handles
// are the same application exactly when they compare equal (a relaunched application is another
// one). Its properties are read afresh on every call.
class App {
 public:
  explicit App(std::shared_ptr<const AppRef> ref) : ref_(std::move(ref)) {}
  // For the implementation only.
  const AppRef& ref() const { return *ref_; }
  // Defined by the implementation (isEqual:).
  friend bool operator==(const App& a, const App& b);

 private:
  std::shared_ptr<const AppRef> ref_;
};

inline constexpr int policyRegular = 0;
inline constexpr int policyAccessory = 1;
inline constexpr int policyProhibited = 2;

// The current list of running applications.
std::vector<App> runningApplications();

// The frontmost application, or nothing.
[[nodiscard]] std::optional<App> frontmostApplication();

// The running application with that process identifier, or nothing.
[[nodiscard]] std::optional<App> applicationWithPid(std::int32_t pid);

std::int32_t processIdentifier(const App& app);
bool isTerminated(const App& app);
// True when the application is the active one, the one that receives the user's keyboard input.
bool isActive(const App& app);
int activationPolicy(const App& app);  // policyRegular, policyAccessory or policyProhibited
[[nodiscard]] std::optional<std::string> bundleIdentifier(const App& app);
[[nodiscard]] std::optional<std::string> localizedName(const App& app);
[[nodiscard]] std::optional<std::string> bundlePath(const App& app);
[[nodiscard]] std::optional<std::string> executablePath(const App& app);

// Asks the application to activate with the given options; true when the request was accepted.
[[nodiscard]] bool activate(const App& app, unsigned options);

// The running applications with that bundle identifier, in the workspace's order.
[[nodiscard]] std::vector<App> runningApplicationsWithBundleIdentifier(std::string_view bundleId);

// The path of the installed application with that bundle identifier
// (URLForApplicationWithBundleIdentifier:), or nothing when none is installed.
[[nodiscard]] std::optional<std::string> urlForApplicationWithBundleIdentifier(std::string_view bundleId);

// How an application is opened (NSWorkspaceOpenConfiguration).
struct OpenConfiguration {
  bool activates = false;
};

// Called exactly once when an open has finished, on a queue of the framework's choosing (never
// the main thread's run loop): the running application it yielded, or nothing with an error text
// when the open failed.
using OpenCompletion = std::function<void(std::optional<App> app, std::optional<std::string> error)>;

// Opens the application bundle at the path (openApplicationAtURL:configuration:completionHandler:).
// Returns at once; an open that never finishes never calls the completion.
void openApplication(const std::string& appPath, const OpenConfiguration& configuration, OpenCompletion completion);

// Opens the addresses with the application bundle at the path
// (openURLs:withApplicationAtURL:configuration:completionHandler:). Returns at once, as above.
void openUrls(const std::vector<std::string>& urls, const std::string& appPath, const OpenConfiguration& configuration,
              OpenCompletion completion);

}  // namespace workspace
