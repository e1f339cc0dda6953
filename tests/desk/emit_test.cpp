// emit says whether it wrote, so a caller can tell a line the host app received from one it never saw.
#include "desk/emit.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(Emit, ReportsWhetherTheLineWasWritten) {
  EXPECT_TRUE(desk::emit({{"ok", "text"}}));
  EXPECT_FALSE(desk::emit({{"text", "\xFF"}}));
  EXPECT_FALSE(desk::emit({{"number", std::numeric_limits<double>::infinity()}}));
}

}  // namespace
