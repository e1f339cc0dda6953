// Unit-test support: a fresh simulated world for every test.
#pragma once

#include "platform/json.h"
#include "platform/sim/world.h"

#include <gtest/gtest.h>

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override { sim::reset(Json::object()); }
  void TearDown() override { sim::reset(Json::object()); }

  // Replaces the world with `w` (kept changes stay in memory).
  static void useWorld(Json w) { sim::reset(std::move(w)); }

  // A copy of the current world, for assertions on kept changes.
  static Json currentWorld() {
    auto guard = sim::lock();
    return sim::world();
  }
};
