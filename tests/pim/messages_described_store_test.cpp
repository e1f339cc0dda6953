// Stores described in JSON: the world names a description instead of a home, the simulated
// Messages builds the real store from it, and what it sends is added to it, so a later "recent"
// answers it, as Messages' own store does.
#include "tests/pim/helper_run.h"
#include "tools/messages-store/description.h"

#include <gtest/gtest.h>

namespace {

// Each message tests one rule of "recent". t2 carries an offset, so 08:01:00.5+01:00 must come out
// as 07:01:00Z, behind t1. t3 and t4 are marked by associatedType and itemType and must not be
// answered. t5 has a whole-number date and t6 has none.
const Json description = Json::parse(R"({
  "handles": [{"id": "+15550101"}, {"id": "+15550101", "service": "SMS"}, {"id": "bob@example.com"}],
  "chats": [
    {"guid": "iMessage;-;+15550101", "members": ["+15550101"]},
    {"guid": "SMS;-;+15550101", "members": ["+15550101"]},
    {"guid": "iMessage;+;chat7", "name": "Climbing", "members": ["+15550101", "bob@example.com"]}
  ],
  "messages": [
    {"guid": "t1", "chat": "iMessage;-;+15550101", "from": "+15550101", "date": "2026-03-09T08:00:00Z", "text": "plain"},
    {"guid": "t2", "chat": "iMessage;-;+15550101", "from": "me", "date": "2026-03-09T08:01:00.5+01:00", "body": "archived \u00e9"},
    {"guid": "t3", "chat": "iMessage;+;chat7", "from": "bob@example.com", "date": "2026-03-09T08:02:00Z", "text": "Loved", "associatedType": 2000},
    {"guid": "t4", "chat": "iMessage;+;chat7", "from": "bob@example.com", "date": "2026-03-09T08:03:00Z", "text": "renamed", "itemType": 2},
    {"guid": "t5", "chats": ["iMessage;+;chat7"], "from": "bob@example.com", "date": 700000000, "text": "in seconds"},
    {"guid": "t6", "chat": "SMS;-;+15550101", "from": "+15550101", "text": "no date"}
  ]
})");

class DescribedStore : public ::testing::Test {
 protected:
  // Writes the test's world to disk afresh, runs the helper on it and returns its single line of
  // output. The run's changes land in the files only; the member `world` stays as the test left
  // it.
  Json ask(const std::string& command, const Json& arguments) {
    e2e::writeWorld(dir, world);
    // HOME is set rather than inherited, so the home folder of whoever runs the test is not handed
    // to the helper.
    auto a = pimtest::runHelper({"messages", command}, arguments.dump(),
                                {{"SIM_WORLD", dir.path() + "/world.json"}, {"HOME", "/nonexistent"}});
    pimtest::expectOneLine(a);
    return a.json;
  }
  void describe(const Json& d) { dir.write("store.json", d.dump(2)); }
  Json described() const { return e2e::readWorld(dir.path() + "/store.json"); }
  Json worldAfter() const { return e2e::readWorld(dir.path() + "/world.json"); }

  e2e::TempDir dir;
  // The description is named relative to the world; both files lie in `dir`.
  Json world = {{"messagesStore", "store.json"}};
};

Json record(const char* chat, const char* name, const char* from, const char* id, const char* service, const char* text,
            const char* sentAt) {
  Json r = {{"chat", {{"id", chat}, {"name", name}}},
            {"from", from},
            {"id", id},
            {"service", service},
            {"text", text},
            {"truncated", false}};
  // A message without a date has no sentAt key at all. The tests compare whole objects, so a null
  // here would not match.
  if (sentAt) r["sentAt"] = sentAt;
  return r;
}

TEST_F(DescribedStore, RecentReadsTheStoreBuiltFromTheDescription) {
  describe(description);
  // Six messages are described and four answered, although the limit is 10. The order follows the
  // stored dates: t5 is kept in seconds, a far smaller number than the nanoseconds of t1 and t2,
  // and t6, without a date, comes last.
  EXPECT_EQ(ask("recent", {{"limit", 10}}),
            Json({{"ok",
                   {record("iMessage;-;+15550101", "+15550101", "+15550101", "t1", "iMessage", "plain",
                           "2026-03-09T08:00:00Z"),
                    record("iMessage;-;+15550101", "+15550101", "me", "t2", "iMessage", "archived \u00e9",
                           "2026-03-09T07:01:00Z"),
                    record("iMessage;+;chat7", "Climbing", "bob@example.com", "t5", "iMessage", "in seconds",
                           "2023-03-08T20:26:40Z"),
                    record("SMS;-;+15550101", "+15550101", "+15550101", "t6", "SMS", "no date", nullptr)}}}));
  EXPECT_EQ(
      ask("chat", {{"chat", "iMessage;+;chat7"}}),
      Json({{"ok", {{"id", "iMessage;+;chat7"}, {"name", "Climbing"}, {"people", {"+15550101", "bob@example.com"}}}}}));
}

TEST_F(DescribedStore, ASentMessageIsAddedToTheDescriptionAndAnsweredByALaterRecent) {
  describe(description);
  // The simulated clock fixes the date of the sent message, so the entry can be compared exactly.
  world["clock"] = "2026-03-09T09:30:00Z";
  world["messages"] = Json::parse(R"({"automation": "allowed", "chats": [
      {"id": "iMessage;-;+15550101", "participants": [{"id": "P1", "handle": "+15550101"}]}]})");
  EXPECT_EQ(ask("send", {{"chat", "iMessage;-;+15550101"}, {"text", "See you at 12:30"}, {"recipient", "+15550101"}}),
            Json({{"ok", true}}));
  // Six messages were described, so the sent one is the seventh entry, and its guid is expected to
  // be sent-7.
  EXPECT_EQ(described()["messages"].back(), Json({{"guid", "sent-7"},
                                                  {"chat", "iMessage;-;+15550101"},
                                                  {"from", "me"},
                                                  {"date", "2026-03-09T09:30:00Z"},
                                                  {"text", "See you at 12:30"}}));
  // ask() writes `world` over the file, so without this the second run would start from the world
  // as it was before the send.
  world = worldAfter();
  // At 09:30 the sent message is newer than t1 at 08:00, so a limit of 1 answers it alone.
  EXPECT_EQ(ask("recent", {{"limit", 1}}), Json({{"ok",
                                                  {record("iMessage;-;+15550101", "+15550101", "me", "sent-7",
                                                          "iMessage", "See you at 12:30", "2026-03-09T09:30:00Z")}}}));
}

TEST_F(DescribedStore, ADescriptionThatCannotBeUsedIsNoStoreAndTheRecordSaysWhy) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Paths in the errors count from zero: of two messages with the guid m, the second is reported,
  // as messages[1].
  const Case cases[] = {
      {"not json", "cannot be read as JSON"},
      {R"({"chats": [{"guid": "a", "memebers": []}]})", "chats[0].memebers: is not a key of this object"},
      {R"({"messages": [{"guid": "m", "chat": "nowhere"}]})",
       "messages[0]: names the chat nowhere, which is not described"},
      {R"({"messages": [{"guid": "m", "date": "yesterday"}]})",
       "messages[0].date: is not an internet date-time: yesterday"},
      {R"({"messages": [{"guid": "m"}, {"guid": "m"}]})", "messages[1].guid: is used twice: m"},
      {R"({"handles": [{"id": 5}]})", "handles[0].id: must be a text"},
  };
  for (const auto& c : cases) {
    // Written as raw text, because describe() takes parsed JSON and could not store the first
    // case.
    dir.write("store.json", c.text);
    world.erase("record");
    // The caller learns only "denied"; the reason goes to the world's record, checked below.
    EXPECT_EQ(ask("access", Json::object()), Json({{"error", "denied"}})) << c.text;
    const Json r = worldAfter()["record"];
    // This must stop the test, since back() on an empty array is undefined.
    ASSERT_TRUE(r.is_array() && !r.empty()) << c.text;
    EXPECT_EQ(r.back()["event"], "messages.storeDescription");
    EXPECT_EQ(r.back()["error"], c.error) << c.text;
  }
}

TEST_F(DescribedStore, AHomeNamedInTheWorldWins) {
  describe(description);
  // The test never creates this folder. The description beside it is valid, so "denied" shows that
  // it is not used as a fallback once a home is named.
  world["home"] = dir.path() + "/nohome";
  EXPECT_EQ(ask("access", Json::object()), Json({{"error", "denied"}}));
}

TEST(StoreDescription, AddingASentMessageKeepsADescriptionValid) {
  Json d = description;
  // This chat is not among the three described, and a message naming an undescribed chat is
  // refused by the parser. The chat must therefore be added along with the message, which makes
  // four.
  pimtest::addSentMessage(d, "iMessage;-;+15550199", "+15550199", "new chat", 1'773'048'600);
  const auto parsed = pimtest::parseDescription(d);
  ASSERT_EQ(parsed.chats.size(), 4u);
  EXPECT_EQ(parsed.chats.back().guid, "iMessage;-;+15550199");
  EXPECT_TRUE(parsed.messages.back().message.fromMe);
  // The time is passed in seconds since 1970 but kept in nanoseconds since 2001. The two starts
  // lie 978,307,200 seconds apart, which leaves 794,741,400 seconds here.
  EXPECT_EQ(parsed.messages.back().message.date, pimtest::nanoseconds(1'773'048'600 - 978'307'200));
}

}  // namespace
