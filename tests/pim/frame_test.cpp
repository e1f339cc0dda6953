// The command frame: the command line, the argument object, its accessors, the answer and clipping.
#include "pim/frame.h"
#include "tests/pim/helper_run.h"

#include <gtest/gtest.h>

#include <thread>

namespace pimtest {
namespace {

TEST(Frame, CommandLinesThatNameNoCommandAreUnsupportedWithoutReadingInput) {
  // Exactly two words are needed, and they are compared with regard to case. An unknown
  // application, an unknown command of a known one, and empty words all get the same answer.
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"messages"},
      {"messages", "access", "extra"},
      {"messages", "nope"},
      {"mail", "access"},
      {"Messages", "access"},
      {"messages", "ACCESS"},
      {"calendar", "agenda"},
      {"calendar", "Events"},
      {"reminders", "list"},
      {"reminders", "Lists"},
      {"contacts", "find"},
      {"location", "Current"},
      {"", ""},
  };
  for (const auto& args : lines) {
    // Standard input stays open: the answer must come without it.
    e2e::Child child(PIM_HELPER, args, {{"HOME", "/nonexistent"}});
    auto line = child.readLine();
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line, R"({"error":"unsupported"})");
    auto exit = child.finish();
    // An error answer is still a normal run: the status is 0, and nothing follows the one line.
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(child.rest(), "");
    EXPECT_EQ(child.errors(), "");
  }
}

TEST(Frame, TheArgumentTextMustBeAnObject) {
  MessagesHome home;
  // With this description "access" answers ok, so in the cases below the input text alone decides
  // between ok and failed.
  home.describe(Json::object());
  struct Case {
    // No bytes at all count as an empty object, but white space alone does not. White space around
    // an object is accepted; a second value or a zero byte after it is not. That last input is
    // built with an explicit length, because the string would otherwise end at the zero byte.
    std::string input;
    Json answer;
  } cases[] = {
      {"", {{"ok", true}}},
      {"{}", {{"ok", true}}},
      {" {\"any\": [1, {\"x\": null}]} \n", {{"ok", true}}},
      {"\n", {{"error", "failed"}}},
      {"   ", {{"error", "failed"}}},
      {"[]", {{"error", "failed"}}},
      {"42", {{"error", "failed"}}},
      {"\"text\"", {{"error", "failed"}}},
      {"null", {{"error", "failed"}}},
      {"true", {{"error", "failed"}}},
      {"{\"a\":1} {}", {{"error", "failed"}}},
      {"{\"a\":", {{"error", "failed"}}},
      {"{\"a\":\"\xC3\x28\"}", {{"error", "failed"}}},
      {std::string("{}\0", 3), {{"error", "failed"}}},
  };
  for (const auto& k : cases) EXPECT_EQ(home.askRaw("access", k.input), k.answer) << k.input;
}

TEST(Frame, InputPastTheLimitFailsUnread) {
  MessagesHome home;
  home.describe(Json::object());
  // An object of exactly the limit is read and run; one byte more is refused.
  const std::string head = "{\"pad\":\"";
  const std::string tail = "\"}";
  // The padding is the limit less the 8 bytes of the head and the 2 of the tail, so the whole text
  // comes out at the limit exactly.
  const std::string atLimit = head + std::string(pim::maxInputBytes - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(atLimit.size(), pim::maxInputBytes);
  EXPECT_EQ(home.askRaw("access", atLimit), (Json{{"ok", true}}));
  // The added byte is a space, which is accepted after an object of ordinary size, so the size
  // must be the reason for this failure.
  EXPECT_EQ(home.askRaw("access", atLimit + " "), (Json{{"error", "failed"}}));
}

TEST(Frame, AGigabyteOfInputIsRefusedInBoundedMemory) {
  e2e::Child child(PIM_HELPER, {"messages", "access"}, {{"HOME", "/nonexistent"}});
  // Writing happens on its own thread so that the answer can be read while input is still being
  // sent.
  std::thread writer([&] {
    // The helper stops reading and exits; the writes after that fail at once.
    const std::string block(1 << 20, ' ');
    // 1024 blocks of 1 MiB make the gigabyte.
    for (int i = 0; i < 1024; ++i) child.write(block);
    child.closeInput();
  });
  auto line = child.readLine();
  // Joined before the first ASSERT, which returns from the test on failure: destroying a thread
  // that is still joinable ends the whole process.
  writer.join();
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, R"({"error":"failed"})");
  auto exit = child.drain();
  EXPECT_EQ(exit.status, 0);
  EXPECT_EQ(child.errors(), "");
#if !defined(__SANITIZE_ADDRESS__)
  // The bound is 16 MiB, far below what was sent, so the input cannot have been held in memory. It
  // is left out under the address sanitizer, whose own bookkeeping raises the figure.
  EXPECT_LT(exit.maxRssKb, 16 * 1024);
#endif
}

TEST(Frame, EmptyInputRunsWithTheEmptyObject) {
  MessagesHome home;
  home.describe(Json::object());
  // The "access" command accepts empty input, so the failure here comes from "chat" being run with
  // an object that has no fields.
  EXPECT_EQ(home.askRaw("chat", ""), (Json{{"error", "failed"}}));
}

TEST(Frame, FieldsByRequestedType) {
  // The numbers sit at the edges of a 64-bit integer: "max" is the largest that fits, "over" is
  // the largest unsigned one, and "big" is whole but far out of range. The last two must give
  // nothing, not a wrapped or clamped value.
  const Json args = Json::parse(R"({"s":"x","i":3,"f":3.0,"h":3.5,"b":true,"n":null,"l":["a","b"],
      "m":["a",1],"e":[],"o":{"k":1},"big":1e300,"neg":-2,"max":9223372036854775807,"over":18446744073709551615})");
  EXPECT_EQ(pim::optionalField<std::string>(args, "s"), "x");
  EXPECT_EQ(pim::optionalField<std::string>(args, "i"), std::nullopt);
  EXPECT_EQ(pim::optionalField<std::string>(args, "n"), std::nullopt);
  EXPECT_EQ(pim::optionalField<std::string>(args, "absent"), std::nullopt);
  EXPECT_EQ(pim::optionalField<std::int64_t>(args, "i"), 3);
  // A float is accepted when its value is whole, so 3.0 reads as 3 while 3.5 gives nothing.
  EXPECT_EQ(pim::optionalField<std::int64_t>(args, "f"), 3);
  EXPECT_EQ(pim::optionalField<std::int64_t>(args, "h"), std::nullopt);
  EXPECT_EQ(pim::optionalField<std::int64_t>(args, "neg"), -2);
  EXPECT_EQ(pim::optionalField<std::int64_t>(args, "max"), INT64_MAX);
  EXPECT_EQ(pim::optionalField<std::int64_t>(args, "over"), std::nullopt);
  EXPECT_EQ(pim::optionalField<std::int64_t>(args, "big"), std::nullopt);
  EXPECT_EQ(pim::optionalField<std::int64_t>(args, "b"), std::nullopt);
  EXPECT_EQ(pim::optionalField<std::int64_t>(args, "s"), std::nullopt);
  EXPECT_EQ(pim::optionalField<bool>(args, "b"), true);
  EXPECT_EQ(pim::optionalField<bool>(args, "i"), std::nullopt);
  EXPECT_EQ(pim::optionalField<std::vector<std::string>>(args, "l"), (std::vector<std::string>{"a", "b"}));
  // An empty list is a value of its own and differs from nothing, which a list with one element of
  // the wrong type gives as a whole.
  EXPECT_EQ(pim::optionalField<std::vector<std::string>>(args, "e"), std::vector<std::string>{});
  EXPECT_EQ(pim::optionalField<std::vector<std::string>>(args, "m"), std::nullopt);
  EXPECT_EQ(pim::optionalField<std::vector<std::string>>(args, "s"), std::nullopt);
  EXPECT_EQ(pim::optionalField<Json>(args, "o"), (Json{{"k", 1}}));
  // Asking for Json means asking for an object: a list gives nothing, although it is valid JSON.
  EXPECT_EQ(pim::optionalField<Json>(args, "l"), std::nullopt);
  EXPECT_EQ(pim::optionalField<Json>(args, "n"), std::nullopt);

  EXPECT_EQ(pim::field<std::string>(args, "s"), "x");
  // Absent, null and of the wrong type: field() throws the same error for all three, so a caller
  // cannot tell them apart.
  for (const char* key : {"absent", "n", "i"}) {
    try {
      (void)pim::field<std::string>(args, key);
      // Reached when nothing was thrown; without it the test would pass in silence.
      ADD_FAILURE() << key;
    } catch (const pim::HelperError& e) {
      EXPECT_EQ(e.code(), pim::ErrorCode::failed) << key;
    }
  }
}

TEST(Frame, KeysCompareAsCanonicallyEquivalentTexts) {
  const Json args = Json::parse("{\"caf\xC3\xA9\":\"precomposed\"}");
  // The stored key has é as one code point and the requested key as e with a combining accent. The
  // next check shows that case still counts, unlike in the search for addresses.
  EXPECT_EQ(pim::optionalField<std::string>(args, "cafe\xCC\x81"), "precomposed");
  EXPECT_EQ(pim::optionalField<std::string>(args, "CAF\xC3\x89"), std::nullopt);
}

// The codes are the host app's: renaming an enumerator must not change one.
static_assert(pim::name(pim::ErrorCode::unsupported) == "unsupported");
static_assert(pim::name(pim::ErrorCode::failed) == "failed");
static_assert(pim::name(pim::ErrorCode::denied) == "denied");
static_assert(pim::name(pim::ErrorCode::target) == "target");
static_assert(pim::name(pim::ErrorCode::date) == "date");
static_assert(pim::name(pim::ErrorCode::identifier) == "identifier");

TEST(Frame, EveryErrorCodeReachesTheAnswerAlone) {
  // Compared as text, since the form matters as well: no spaces between the parts and no line
  // break at the end.
  EXPECT_EQ(pim::answerLine(Json{{"error", "failed"}}), R"({"error":"failed"})");
  EXPECT_EQ(pim::answerLine(Json{{"ok", {{"a", 1}}}}), R"({"ok":{"a":1}})");
  // A text that is not UTF-8 cannot be written: the fixed failure line stands in.
  EXPECT_EQ(pim::answerLine(Json{{"ok", "\xFF"}}), R"({"error":"failed"})");
}

TEST(Frame, ClippedKeepsWholeCharacters) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  // The units are 2 + 1 + 2: two emoji held together by a joiner. After "ab" the text needs 7, so
  // a limit of 6 drops the whole sequence and leaves "ab".
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // 5 units, one character
  struct Case {
    std::string text;
    // Counted in UTF-16 units, not in bytes: three é take six bytes but three units, so a limit of
    // 2 keeps two of them. If the first character alone is too long, the result is empty.
    std::size_t limit;
    std::string expected;
  } cases[] = {
      {std::string(600, 'a'), 512, std::string(512, 'a')},
      {std::string(511, 'a') + emoji + "b", 512, std::string(511, 'a')},
      {std::string(510, 'a') + emoji + "b", 512, std::string(510, 'a') + emoji},
      {std::string(512, 'a'), 512, std::string(512, 'a')},
      {"", 4, ""},
      {"e\xCC\x81xyz", 2, "e\xCC\x81"},
      {"e\xCC\x81xyz", 1, ""},
      {"ab" + family, 6, "ab"},
      {"ab" + family, 7, "ab" + family},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},
  };
  for (const auto& k : cases) EXPECT_EQ(pim::clipped(k.text, k.limit), k.expected) << k.text.size() << "/" << k.limit;
}

}  // namespace
}  // namespace pimtest
