#include "desk/request_loop.h"
#include "desk/state.h"
#include "desk/status.h"

#include <gtest/gtest.h>

namespace {

// The words are the host app's: renaming an enumerator must not change one.
static_assert(desk::name(desk::Status::ok) == "ok");
static_assert(desk::name(desk::Status::none) == "none");
static_assert(desk::name(desk::Status::error) == "error");
static_assert(desk::name(desk::Status::unsupported) == "unsupported");
static_assert(desk::name(desk::Status::locked) == "locked");
static_assert(desk::name(desk::Status::denied) == "denied");
static_assert(desk::name(desk::Status::own) == "own");
static_assert(desk::name(desk::Status::ambiguous) == "ambiguous");

TEST(ReadRequest, WhichLinesGetAReply) {
  struct Case {
    std::string line;
    std::optional<std::int64_t> id;
  } cases[] = {
      {R"({"id":3,"op":"front"})", 3},
      {R"({"id":3.0,"op":"front"})", 3},
      {R"({"id":-2,"op":"x"})", -2},
      {R"({"op":"front"})", std::nullopt},
      {R"({"id":"3","op":"front"})", std::nullopt},
      {R"({"id":3.5,"op":"front"})", std::nullopt},
      {R"({"id":1e300,"op":"front"})", std::nullopt},
      {R"({"id":true,"op":"front"})", std::nullopt},
      {R"({"id":null,"op":"front"})", std::nullopt},
      {R"({"id":3})", std::nullopt},
      {R"({"id":3,"op":7})", std::nullopt},
      {R"({"id":3,"op":null})", std::nullopt},
      {"", std::nullopt},
      {"[]", std::nullopt},
      {"42", std::nullopt},
      {R"("front")", std::nullopt},
      {"{\"id\":3,\"op\":\"fr\xffnt\"}", std::nullopt},
      {R"({"id":3,"op":"front"} trailing)", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = desk::readRequest(c.line);
    EXPECT_EQ(r ? std::optional<std::int64_t>(r->id) : std::nullopt, c.id) << c.line;
  }
}

TEST(ReadRequest, TheLineLimitIsInBytesOfUtf8) {
  auto padded = [](std::size_t total, const std::string& filler) {
    std::string head = R"({"id":1,"op":"front","pad":")";
    std::string tail = R"("})";
    std::string pad;
    while (head.size() + pad.size() + filler.size() + tail.size() <= total) pad += filler;
    while (head.size() + pad.size() + tail.size() < total) pad += "x";
    return head + pad + tail;
  };
  const std::string exact = padded(desk::maxRequestBytes, "\xc3\xa9");
  ASSERT_EQ(exact.size(), desk::maxRequestBytes);
  EXPECT_TRUE(desk::readRequest(exact));
  const std::string over = padded(desk::maxRequestBytes + 1, "\xc3\xa9");
  ASSERT_EQ(over.size(), desk::maxRequestBytes + 1);
  EXPECT_FALSE(desk::readRequest(over));
}

}  // namespace
