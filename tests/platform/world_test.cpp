#include "platform/sim/world.h"
#include "platform/process.h"
#include "platform/session.h"
#include "platform/workspace.h"
#include "tests/support/child.h"
#include "tests/support/world_fixture.h"

#include <cstdlib>

namespace {

using World = WorldTest;

TEST_F(World, EmptyWorldFailsClosed) {
  EXPECT_FALSE(session::currentDictionary());
  EXPECT_TRUE(workspace::runningApplications().empty());
  EXPECT_FALSE(workspace::frontmostApplication());
  EXPECT_FALSE(process::osVersionAtLeast(0, 0, 1));
}

TEST_F(World, VersionComparison) {
  useWorld({{"osVersion", "13.0.0"}});
  EXPECT_TRUE(process::osVersionAtLeast(13, 0, 0));
  EXPECT_FALSE(process::osVersionAtLeast(13, 0, 1));
  useWorld({{"osVersion", "12.7"}});
  EXPECT_FALSE(process::osVersionAtLeast(13, 0, 0));
  EXPECT_TRUE(process::osVersionAtLeast(12, 6, 9));
  useWorld({{"osVersion", "fourteen"}});
  EXPECT_FALSE(process::osVersionAtLeast(1, 0, 0));
  // A number too large for the comparison is not a version, never a wrapped one.
  useWorld({{"osVersion", "99999999999.0.0"}});
  EXPECT_FALSE(process::osVersionAtLeast(1, 0, 0));
  useWorld({{"osVersion", "26.99999999999"}});
  EXPECT_TRUE(process::osVersionAtLeast(26, 0, 0));
  EXPECT_FALSE(process::osVersionAtLeast(26, 0, 1));
}

TEST_F(World, ApplicationsAreLookedUpAfreshAndRelaunchesAreNewObjects) {
  useWorld({{"applications", Json::array({{{"pid", 5}, {"name", "Old"}, {"policy", 0}}})}});
  auto first = workspace::applicationWithPid(5);
  ASSERT_TRUE(first);
  EXPECT_EQ(workspace::localizedName(*first), "Old");
  {
    auto guard = sim::lock();
    sim::world()["applications"] = Json::array({{{"pid", 5}, {"name", "New"}, {"policy", 0}, {"instance", 1}}});
  }
  EXPECT_TRUE(workspace::isTerminated(*first));  // gone from the world
  auto second = workspace::applicationWithPid(5);
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
}

TEST_F(World, KeptChangesAreSavedToTheWorldFile) {
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(dir, Json::object());
  sim::reset({{"applications", Json::array({{{"pid", 9}, {"policy", 0}}})}}, path);
  ASSERT_TRUE(workspace::activate(*workspace::applicationWithPid(9), 0));
  Json saved = e2e::readWorld(path);
  EXPECT_EQ(saved["frontmost"], 9);
  EXPECT_EQ(saved["record"][0], (Json{{"event", "activate"}, {"pid", 9}, {"options", 0}, {"time", 1767225600}}));
}

TEST_F(World, ATerminatedApplicationCannotBeActivated) {
  useWorld({{"applications", Json::array({{{"pid", 9}, {"policy", 0}, {"terminated", true}}})}});
  EXPECT_FALSE(workspace::activate(*workspace::applicationWithPid(9), 0));
  EXPECT_FALSE(currentWorld().contains("record"));
}

}  // namespace
