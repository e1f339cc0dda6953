// emit says whether it wrote, so a caller can tell a line the host app received from one it never saw.
#include "desk/emit.h"

#include "platform/io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

TEST(Emit, ReportsWhetherTheLineWasWritten) {
  EXPECT_TRUE(desk::emit({{"ok", "text"}}));
  EXPECT_FALSE(desk::emit({{"text", "\xFF"}}));
  EXPECT_FALSE(desk::emit({{"number", std::numeric_limits<double>::infinity()}}));
}

// A reply is written without building its object: the line must be the one the object gives.
TEST(Emit, ARepliesLineIsTheLineOfItsObject) {
  using desk::Status;
  for (Status status : {Status::ok, Status::none, Status::error, Status::unsupported, Status::locked, Status::denied,
                        Status::own, Status::ambiguous}) {
    for (std::int64_t id : {std::int64_t{0}, std::int64_t{7}, std::int64_t{-1},
                            std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
      testing::internal::CaptureStdout();
      desk::reply(id, status);
      io::flush();
      const std::string written = testing::internal::GetCapturedStdout();
      EXPECT_EQ(written, *json::serialize({{"id", id}, {"status", desk::name(status)}}) + "\n") << written;
    }
  }
}

}  // namespace
