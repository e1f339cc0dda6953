// switchApp and launch against an in-memory world: what they ask of the system, not only what
// they answer.
#include "desk/launch.h"
#include "desk/state.h"
#include "desk/switch_app.h"
#include "platform/dispatch.h"
#include "tests/support/world_fixture.h"

namespace {

using AppControl = WorldTest;

const Json unlocked = {{"CGSSessionScreenIsLocked", false}, {"kCGSSessionOnConsoleKey", true}};

TEST_F(AppControl, BadNamesAreRefusedBeforeAnyApplicationIsLookedAt) {
  std::string long121;
  for (int i = 0; i < 121; ++i) long121 += "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7";  // a flag: one cluster, 4 units
  for (const std::string& name : {std::string(), long121}) {
    useWorld(
        {{"session", unlocked},
         {"applications", {{{"pid", 5}, {"name", name}, {"policy", 0}, {"bundleId", "x"}, {"bundlePath", "/A/x.app"}}}},
         {"installed", {{"/Applications", {{{"file", name + ".app"}, {"bundleId", "x"}}}}}}});
    desk::initialize();
    EXPECT_EQ(desk::switchApp(name), std::nullopt);
    EXPECT_EQ(sim::counted("workspace.runningApplications"), 0u);
    EXPECT_EQ(sim::counted("workspace.runningApplicationsWithBundleIdentifier"), 0u);
    EXPECT_EQ(sim::counted("files.contentsOfDirectory"), 0u);
    EXPECT_EQ(sim::counted("workspace.open"), 0u);
  }
}

TEST_F(AppControl, TheInstalledSearchListsTheFiveFoldersWithoutDescending) {
  useWorld({{"session", unlocked},
            {"home", "/Users/ann/"},
            {"installed",
             {{"/Applications", {{{"file", "Utilities"}}}},
              {"/Applications/Utilities/Deeper", {{{"file", "Deep.app"}, {"bundleId", "com.example.deep"}}}}}}});
  desk::initialize();
  EXPECT_EQ(desk::switchApp("Deep"), std::nullopt);
  EXPECT_EQ(sim::counted("files.contentsOfDirectory"), 5u);
  EXPECT_EQ(sim::counted("workspace.open"), 0u);
}

TEST_F(AppControl, ALateCompletionOutlivesItsLaunch) {
  useWorld(
      {{"session", unlocked},
       {"installed", {{"/Applications", {{{"file", "Slow.app"}, {"bundleId", "s"}, {"launch", {{"after", 30}}}}}}}}});
  desk::initialize();
  const double start = dispatch::now();
  EXPECT_EQ(desk::launch("/Applications/Slow.app", std::nullopt), std::nullopt);
  EXPECT_DOUBLE_EQ(dispatch::now() - start, desk::launchWait);
  // The completion still arrives, long after its launch returned, and lands in that launch's own
  // holder (which the sanitizers would catch if it were gone).
  EXPECT_FALSE(dispatch::runLoopRunFor(60, [] { return false; }));
  auto guard = sim::lock();
  EXPECT_EQ(sim::world()["applications"].size(), 1u);
}

TEST_F(AppControl, ALockedScreenOpensNothing) {
  useWorld({{"session", {{"CGSSessionScreenIsLocked", true}}},
            {"installed", {{"/Applications", {{{"file", "A.app"}, {"bundleId", "a"}}}}}}});
  EXPECT_EQ(desk::launch("/Applications/A.app", std::nullopt), std::nullopt);
  EXPECT_EQ(desk::launch("/Applications/A.app", std::string("https://example.com/")), std::nullopt);
  EXPECT_EQ(sim::counted("workspace.open"), 0u);
}

TEST_F(AppControl, BundleFileNames) {
  struct Case {
    const char* path;
    const char* name;
    const char* extension;
  } cases[] = {
      {"/Applications/Safari.app", "Safari", "app"},
      {"/Applications/Safari.app/", "Safari", "app"},
      {"/Applications/Visual Studio Code.app", "Visual Studio Code", "app"},
      {"/Applications/Archive.tar.gz", "Archive.tar", "gz"},
      {"/Applications/.Secret.app", ".Secret", "app"},
      {"/Applications/.app", ".app", ""},
      {"/Applications/NoExtension", "NoExtension", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desk::bundleFileName(c.path), c.name) << c.path;
    EXPECT_EQ(desk::pathExtension(c.path), c.extension) << c.path;
  }
}

}  // namespace
