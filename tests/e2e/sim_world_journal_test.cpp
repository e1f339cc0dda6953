// What a helper keeps and records reaches the world file's journal line by line and is folded
// into the world at exit; a helper killed mid-run leaves a valid world with every action recorded
// before the kill.
#include "platform/sim/world_journal.h"
#include "tests/support/child.h"
#include "tests/support/desk_world.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace {

const Json unlocked = deskworld::unlockedSession();
// The entry of a tap asked for by request `id`.
Json haptic(int id) {
  return {{"event", "haptic"}, {"pattern", 1}, {"performanceTime", 1}, {"time", 1767225600}, {"request", id}};
}

std::string textOf(const std::string& path) { return sim::journal::readAll(path).value_or(""); }

std::string tap(int id) { return R"({"id":)" + std::to_string(id) + R"(,"op":"haptic"})"; }

TEST(WorldJournal, AHelperKilledMidRunLeavesEveryActionRecordedBeforeTheKill) {
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(dir, {{"session", unlocked}});
  const std::string before = textOf(path);
  e2e::Child child(DESK_HELPER, {}, {{"SIM_WORLD", path}});
  for (int id = 1; id <= 3; ++id) {
    child.writeLine(tap(id));
    ASSERT_EQ(child.readJson()->at("status"), "ok");
  }
  ::kill(child.pid(), SIGKILL);
  EXPECT_EQ(child.drain().signal, SIGKILL);
  // The world file is as it was, valid; its journal holds the three taps.
  EXPECT_EQ(textOf(path), before);
  EXPECT_EQ(e2e::readWorld(path)["record"], Json::array({haptic(1), haptic(2), haptic(3)}));
  // A later helper reads them and adds its own; at its exit the world holds all in itself.
  auto run = e2e::run(DESK_HELPER, {}, {{"SIM_WORLD", path}}, tap(4) + "\n");
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_FALSE(std::filesystem::exists(sim::journal::pathFor(path)));
  EXPECT_EQ(Json::parse(textOf(path))["record"], Json::array({haptic(1), haptic(2), haptic(3), haptic(4)}));
}

TEST(WorldJournal, ALineCutShortIsPassedOverAndTheNextLineStandsOnItsOwn) {
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(dir, {{"session", unlocked}});
  const std::string text = textOf(path);
  const Json earlier = haptic(9);
  const std::string journal = sim::journal::header(text.size(), sim::journal::fingerprint(text)) +
                              sim::journal::line({}, &earlier) + R"({"record":{"event":"hap)";
  dir.write("world.json.journal", journal);
  EXPECT_EQ(e2e::readWorld(path)["record"], Json::array({earlier}));
  e2e::Child child(DESK_HELPER, {}, {{"SIM_WORLD", path}});
  child.writeLine(tap(1));
  ASSERT_EQ(child.readJson()->at("status"), "ok");
  EXPECT_EQ(e2e::readWorld(path)["record"], Json::array({earlier, haptic(1)}));
  EXPECT_EQ(child.finish().status, 0);
  EXPECT_EQ(Json::parse(textOf(path))["record"], Json::array({earlier, haptic(1)}));
}

TEST(WorldJournal, AHeaderWithMembersOfTheWrongKindIsNotAJournal) {
  const std::string text = R"({"a":1})";
  const std::uint64_t print = sim::journal::fingerprint(text);
  const Json earlier = haptic(9);
  const std::string size = std::to_string(text.size());
  const std::string quoted = std::string("\"").append(std::to_string(print)).append("\"");
  for (const std::string& head :
       {std::string(R"({"journal":{"event":"activate"},"size":)") + size + R"(,"fingerprint":)" + quoted + "}",
        std::string(R"({"journal":1,"size":")") + size + R"(","fingerprint":)" + quoted + "}",
        std::string(R"({"journal":1,"size":)") + size + R"(,"fingerprint":)" + std::to_string(print) + "}",
        std::string(R"({"journal":1.5,"size":)") + size + R"(,"fingerprint":)" + quoted + "}"}) {
    Json world = Json::parse(text);
    EXPECT_FALSE(sim::journal::apply(world, head + "\n" + sim::journal::line({}, &earlier), text.size(), print))
        << head;
    EXPECT_EQ(world, Json::parse(text)) << head;
  }
  // The header as written is read.
  Json world = Json::parse(text);
  EXPECT_TRUE(sim::journal::apply(world, sim::journal::header(text.size(), print) + sim::journal::line({}, &earlier),
                                  text.size(), print));
  EXPECT_EQ(world["record"], Json::array({earlier}));
}

TEST(WorldJournal, AJournalOfAnEarlierWorldTextIsLeftUnread) {
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(dir, {{"session", unlocked}, {"uptime", 1}});
  const std::string text = textOf(path);
  const Json earlier = haptic(9);
  dir.write("world.json.journal",
            sim::journal::header(text.size(), sim::journal::fingerprint(text)) + sim::journal::line({}, &earlier));
  // The test writes the world anew, as long as before: the journal followed the old text.
  e2e::writeWorld(dir, {{"session", unlocked}, {"uptime", 2}});
  ASSERT_EQ(textOf(path).size(), text.size());
  EXPECT_FALSE(e2e::readWorld(path).contains("record"));
  auto run = e2e::run(DESK_HELPER, {}, {{"SIM_WORLD", path}}, tap(1) + "\n");
  EXPECT_EQ(run.lines(), std::vector<std::string>{R"({"id":1,"status":"ok"})"});
  EXPECT_EQ(Json::parse(textOf(path))["record"], Json::array({haptic(1)}));
}

TEST(WorldJournal, KeptChangesReachTheJournalAndALaterProcess) {
  const Json field = {{"id", "name"},
                      {"AXRole", "AXTextField"},
                      {"AXDescription", "Name"},
                      {"AXValue", ""},
                      {"frame", {100, 100, 200, 20}}};
  const Json world = {
      {"session", unlocked},
      {"parentPid", 100},
      {"trusted", true},
      {"windowList", {deskworld::windowEntry(412, 304, {0, 0, 1000, 800})}},
      {"accessibility",
       {{{"pid", 412},
         {"windows",
          {{{"id", "win"}, {"AXRole", "AXWindow"}, {"frame", {0, 0, 1000, 800}}, {"children", {field}}}}}}}}};
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(dir, world);
  e2e::Child child(DESK_HELPER, {}, {{"SIM_WORLD", path}});
  child.writeLine(R"({"id":1,"op":"fill","pid":412,"window":304,"label":"Name","value":"Ana"})");
  ASSERT_EQ(child.readJson()->at("status"), "ok");
  // Seen from outside while the helper runs: the field's new value and the write's record entry.
  const Json during = e2e::readWorld(path);
  EXPECT_EQ(during["accessibility"][0]["windows"][0]["children"][0]["AXValue"], "Ana");
  ASSERT_EQ(during["record"].size(), 1u);
  EXPECT_EQ(during["record"][0]["event"], "ax.setAttributeValue");
  ::kill(child.pid(), SIGKILL);
  child.drain();
  EXPECT_EQ(e2e::readWorld(path), during);
  // The next helper sees the value: the field is no longer empty, so there is nothing to fill.
  auto run = e2e::run(DESK_HELPER, {}, {{"SIM_WORLD", path}},
                      R"({"id":2,"op":"fill","pid":412,"window":304,"label":"Name","value":"Bo"})"
                      "\n");
  EXPECT_EQ(run.lines(), std::vector<std::string>{R"({"id":2,"status":"none"})"});
}

}  // namespace
