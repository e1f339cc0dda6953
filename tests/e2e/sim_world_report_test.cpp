// What a test reads from outside after a run: the report SIM_REPORT asks for (call counts, the
// request trace, the virtual clock), and which request or command each record entry came from.
#include "tests/support/child.h"
#include "tests/support/desk_world.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr int host = 100;
constexpr int safari = 412;
constexpr double clockStart = 1767225600;

// Safari answers every request after 0.05 s.
Json deskWorld() {
  Json w = deskworld::safariSignIn(host, safari,
                                   {{{"id", "field"}, {"AXRole", "AXTextField"}, {"frame", {100, 100, 200, 20}}}});
  w["accessibility"][0]["delay"] = 0.05;
  return w;
}

TEST(SimReport, CountsTraceAndClockOfTheRunAreWrittenAtItsEnd) {
  e2e::TempDir dir;
  const std::string report = dir.path() + "/report.json";
  auto run = e2e::run(DESK_HELPER, {}, {{"SIM_WORLD", e2e::writeWorld(dir, deskWorld())}, {"SIM_REPORT", report}},
                      R"({"id":1,"op":"focusedApp"})"
                      "\n"
                      R"({"id":2,"op":"haptic"})"
                      "\n");
  ASSERT_EQ(run.exit.status, 0);
  ASSERT_EQ(run.lines().size(), 2u);
  const Json r = e2e::readWorld(report);
  ASSERT_TRUE(r.is_object()) << r;
  EXPECT_EQ(r["clockStart"], clockStart);
  const auto requests = r["counts"].value("ax.request:412", 0);
  EXPECT_GT(requests, 0);
  // Every request that reached Safari is in the trace, in order, each with its answer delay.
  ASSERT_EQ(r["trace"].size(), static_cast<std::size_t>(requests));
  EXPECT_EQ(r["trace"][0].get<std::string>().rfind("412:", 0), 0u);
  EXPECT_NEAR(r["clock"].get<double>() - clockStart, 0.05 * static_cast<double>(requests), 1e-6);
  EXPECT_FALSE(r["counts"].contains("workspace.open"));
}

TEST(SimReport, WithoutTheVariableNothingIsWritten) {
  e2e::TempDir dir;
  auto run = e2e::run(DESK_HELPER, {}, {{"SIM_WORLD", e2e::writeWorld(dir, deskWorld())}},
                      R"({"id":1,"op":"focusedApp"})"
                      "\n");
  ASSERT_EQ(run.exit.status, 0);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(SimReport, PimHelperWritesItsReportWhenItExits) {
  e2e::TempDir dir;
  const std::string report = dir.path() + "/report.json";
  const Json world = {{"contacts", {{"prompt", {{"answer", true}, {"after", 30}}}}}};
  auto run = e2e::run(PIM_HELPER, {"contacts", "access"},
                      {{"SIM_WORLD", e2e::writeWorld(dir, world)}, {"SIM_REPORT", report}}, "{}");
  ASSERT_EQ(run.out, "{\"ok\":true}\n");
  const Json r = e2e::readWorld(report);
  EXPECT_EQ(r["clock"], clockStart + 30);
  EXPECT_EQ(r["counts"]["contacts.requestAccess"], 1);
}

// Each entry names the request (desk-helper) or the command (pim-helper) it was recorded for.
TEST(SimRecord, EachEntryNamesTheRequestOrCommandThatCausedIt) {
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(dir, deskWorld());
  auto run = e2e::run(DESK_HELPER, {}, {{"SIM_WORLD", path}},
                      R"({"id":7,"op":"haptic"})"
                      "\n"
                      R"({"id":1e3,"op":"haptic"})"
                      "\n");
  ASSERT_EQ(run.lines().size(), 2u);
  const Json record = e2e::readWorld(path)["record"];
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[0]["request"], 7);
  EXPECT_EQ(record[1]["request"], 1000);

  e2e::TempDir pimDir;
  const std::string pimPath = e2e::writeWorld(pimDir, {{"contacts", {{"prompt", {{"answer", true}}}}}});
  auto pim = e2e::run(PIM_HELPER, {"contacts", "access"}, {{"SIM_WORLD", pimPath}}, "{}");
  ASSERT_EQ(pim.out, "{\"ok\":true}\n");
  const Json pimRecord = e2e::readWorld(pimPath)["record"];
  ASSERT_EQ(pimRecord.size(), 1u);
  EXPECT_EQ(pimRecord[0],
            (Json{{"event", "contacts.requestAccess"}, {"time", clockStart}, {"command", "contacts access"}}));
}

}  // namespace
