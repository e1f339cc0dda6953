// "messages recent" through the built helper against stores shaped like a user's.
#include "tests/pim/helper_run.h"

#include <gtest/gtest.h>

namespace pimtest {
namespace {

constexpr std::int64_t base = 700'000'000;  // 2023-03-08T20:26:40Z in seconds since 2001

// A missing "ok" fails the test without stopping it. The null returned then has size 0 and
// iterates as empty, so callers that index into the result check its size first or rely on the
// answer being there.
Json ok(const Json& answer) {
  EXPECT_TRUE(answer.contains("ok")) << answer.dump();
  return answer.value("ok", Json());
}

// Keeps the order of the answer, so comparing the result also checks the sorting. A record without
// an id throws.
std::vector<std::string> ids(const Json& records) {
  std::vector<std::string> out;
  for (const Json& r : records) out.push_back(r.at("id").get<std::string>());
  return out;
}

// Descriptions refer to chats by guid, so these two must match the guids in the fixture.
const std::string direct = "iMessage;-;+15550101";
const std::string group = "iMessage;+;chat100";
const std::string alice = "+15550101";
const std::string bob = "bob@example.com";
const std::string carol = "carol@example.com";

// A one-to-one chat with Alice and a group with Alice and Bob that Carol has left
// (fixtures/conversations.json), holding `messages`.
Json conversations(const Json& messages) {
  // Replaces whatever messages the fixture holds; its handles and chats stay.
  Json d = fixture("conversations.json");
  d["messages"] = messages;
  return d;
}

// A message of a description: from an address or "me", into one chat, dated as the store keeps it.
Json message(const std::string& guid, const std::string& chat, const std::string& from, std::int64_t date,
             const std::string& text) {
  return {{"guid", guid}, {"chat", chat}, {"from", from}, {"date", date}, {"text", text}};
}

// The conversations above written row by row, for rows a description cannot say.
struct Conversations {
  // Handles come first because a chat is made from the row ids of its members. Carol gets a handle
  // but belongs to neither chat, as someone who has left.
  explicit Conversations(Store& s) {
    alice = s.handle("+15550101");
    bob = s.handle("bob@example.com");
    carol = s.handle("carol@example.com");
    direct = s.chat("iMessage;-;+15550101", {alice});
    group = s.chat("iMessage;+;chat100", {bob, alice}, "Climbing");
  }
  std::int64_t alice, bob, carol, direct, group;
};

// Sixty messages are more than the largest answer of 50, so each count comes from the limit and
// not from the store running out. Whole numbers are brought into 1 to 50, 3.0 counts as whole, and
// anything else gives the default of 20.
TEST(MessagesRecent, LimitIsNormalised) {
  MessagesHome home;
  Json messages = Json::array();
  // Appended rather than "m" + string: g++ 12 warns falsely (-Wrestrict) on the latter at -O2.
  for (int i = 0; i < 60; ++i)
    messages.push_back(message(std::string("m").append(std::to_string(i)), direct, alice, nanoseconds(base + i),
                               std::string("hello ").append(std::to_string(i))));
  home.describe(conversations(messages));
  struct Case {
    // Raw text, since the empty string is no JSON value and must still be accepted as "no
    // arguments".
    std::string arguments;
    std::size_t count;
  } cases[] = {
      {"", 20},
      {"{}", 20},
      {R"({"limit":0})", 1},
      {R"({"limit":-5})", 1},
      {R"({"limit":80})", 50},
      {R"({"limit":3.0})", 3},
      {R"({"limit":3.5})", 20},
      {R"({"limit":"5"})", 20},
      {R"({"limit":null})", 20},
      {R"({"limit":true})", 20},
      {R"({"limit":7,"people":["x"]})", 7},
  };
  for (const auto& k : cases) {
    Json records = ok(home.askRaw("recent", k.arguments));
    EXPECT_EQ(records.size(), k.count) << k.arguments;
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0]["id"], "m59") << "newest first";
  }
}

TEST(MessagesRecent, RecordCarriesEveryKey) {
  MessagesHome home;
  home.describe(conversations(Json::array({
      message("in", group, bob, nanoseconds(base), "climb at 6?"),
      {{"guid", "out"}, {"chat", direct}, {"from", "me"}, {"date", base + 1}, {"text", "yes"}, {"service", "SMS"}},
  })));
  Json records = ok(home.ask("recent", Json::object()));
  // Dates order by their stored values, so a nanosecond date sorts above any date in seconds.
  Json expected = Json::array({
      {{"id", "in"},
       {"chat", {{"id", "iMessage;+;chat100"}, {"name", "Climbing"}}},
       {"from", "bob@example.com"},
       {"text", "climb at 6?"},
       {"truncated", false},
       {"service", "iMessage"},
       {"sentAt", "2023-03-08T20:26:40Z"}},
      {{"id", "out"},
       {"chat", {{"id", "iMessage;-;+15550101"}, {"name", "+15550101"}}},
       {"from", "me"},
       {"text", "yes"},
       {"truncated", false},
       {"service", "SMS"},
       {"sentAt", "2023-03-08T20:26:41Z"}},
  });
  // Compares whole records, so a missing key or an extra one fails too.
  EXPECT_EQ(records, expected);
}

// Two kinds of refusal are kept apart. A people list that is missing, null or holds something
// other than text is "failed"; a well-formed list that does not match the chat's people is
// "target". Matching is exact in order, number and letter case, so the right two addresses the
// wrong way round are refused.
TEST(MessagesRecent, OneChatNeedsItsPeopleExactly) {
  MessagesHome home;
  home.describe(conversations(Json::array({
      message("g1", group, bob, nanoseconds(base), "hi"),
      message("d1", direct, alice, nanoseconds(base + 1), "yo"),
  })));
  struct Case {
    Json arguments;
    Json answer;
  } cases[] = {
      {{{"chat", group}, {"people", {"+15550101", "bob@example.com"}}}, {{"ok", {"g1"}}}},
      {{{"chat", group}, {"people", {"bob@example.com", "+15550101"}}}, {{"error", "target"}}},
      {{{"chat", group}, {"people", {"+15550101"}}}, {{"error", "target"}}},
      {{{"chat", group}, {"people", {"+15550101", "BOB@example.com"}}}, {{"error", "target"}}},
      {{{"chat", group}, {"people", Json::array()}}, {{"error", "target"}}},
      {{{"chat", group}}, {{"error", "failed"}}},
      {{{"chat", group}, {"people", {"+15550101", 7}}}, {{"error", "failed"}}},
      {{{"chat", group}, {"people", nullptr}}, {{"error", "failed"}}},
      {{{"chat", "iMessage;+;nope"}, {"people", Json::array()}}, {{"error", "target"}}},
      {{{"chat", 5}, {"people", {"x"}}}, {{"ok", {"d1", "g1"}}}},  // a chat that is not text is no chat
  };
  for (const auto& k : cases) {
    Json a = home.ask("recent", k.arguments);
    // Only the ids matter here, so a good answer is cut down to them; an error is compared as it
    // stands.
    if (a.contains("ok")) a["ok"] = ids(a["ok"]);
    EXPECT_EQ(a, k.answer) << k.arguments.dump();
  }
}

TEST(MessagesRecent, ChatWithoutPeopleFailsBeforeTheStoreIsOpened) {
  MessagesHome home;  // no store at all
  // With no store present, "failed" instead of "denied" shows that the arguments are checked
  // first. The next call adds the people, passes that check and then meets the missing store.
  EXPECT_EQ(home.ask("recent", Json{{"chat", "iMessage;-;+15550101"}}), (Json{{"error", "failed"}}));
  EXPECT_EQ(home.ask("recent", Json{{"chat", "iMessage;-;+15550101"}, {"people", {"+15550101"}}}),
            (Json{{"error", "denied"}}));
  EXPECT_EQ(home.ask("recent", Json::object()), (Json{{"error", "denied"}}));
}

TEST(MessagesRecent, SomeoneWhoLeftIsOnlyAnsweredAcrossAllChats) {
  MessagesHome home;
  home.describe(conversations(Json::array({
      message("carol", group, carol, nanoseconds(base + 2), "bye all"),
      message("mine", group, "me", nanoseconds(base + 1), "see you"),
      message("bob", group, bob, nanoseconds(base), "later"),
  })));
  Json people = {"+15550101", "bob@example.com"};
  // Carol's message is the newest, yet it is left out when the chat is asked for with its present
  // people. The user's own message stays, though "me" is not in that list.
  EXPECT_EQ(ids(ok(home.ask("recent", Json{{"chat", "iMessage;+;chat100"}, {"people", people}}))),
            (std::vector<std::string>{"mine", "bob"}));
  EXPECT_EQ(ids(ok(home.ask("recent", Json::object()))), (std::vector<std::string>{"carol", "mine", "bob"}));
}

TEST(MessagesRecent, OnlyOrdinaryMessagesOfSomeChatAreAnswered) {
  MessagesHome home;
  Json reaction = message("reaction", direct, alice, nanoseconds(base + 1), "Loved “ok”");
  reaction["associatedType"] = 2000;
  Json renamed = message("renamed", group, bob, nanoseconds(base + 2), "x");
  renamed["itemType"] = 2;
  home.describe(conversations(Json::array({
      message("ordinary", direct, alice, nanoseconds(base), "ok"),
      reaction,
      renamed,
      {{"guid", "nowhere"}, {"from", bob}, {"date", nanoseconds(base + 3)}, {"text", "lost"}},
      {{"guid", "twice"},
       {"chats", {direct, group}},
       {"from", "me"},
       {"date", nanoseconds(base + 4)},
       {"text", "both"}},
  })));
  Json records = ok(home.ask("recent", Json::object()));
  // A message in two chats gives one record for each. "nowhere" is newer than "ordinary" but
  // belongs to no chat, so it does not appear; nor do the reaction and the renaming.
  EXPECT_EQ(ids(records), (std::vector<std::string>{"twice", "twice", "ordinary"}));
  EXPECT_EQ(records[0]["chat"]["id"], "iMessage;-;+15550101") << "equal dates: by chat, oldest chat first";
  EXPECT_EQ(records[1]["chat"]["id"], "iMessage;+;chat100");
}

TEST(MessagesRecent, TextComesFromTheColumnOrTheArchivedBody) {
  MessagesHome home;  // row by row: an empty and a corrupt attributedBody, which no description says
  Conversations c(home.store());
  auto& s = home.store();
  std::int64_t t = base;
  auto add = [&](std::string guid, std::optional<std::string> text, std::optional<Bytes> body) {
    // The date falls by a second with every call, so rows are answered in the order they are
    // added.
    s.message({.guid = guid, .text = text, .body = body, .date = nanoseconds(t--), .handle = c.alice}, {c.direct});
  };
  // Text in the column wins over the body, and its padding is kept.
  add("plain", "  padded  ", archivedBody("ignored"));
  add("archived", std::nullopt, archivedBody("from the body"));
  // Apart from white space the column holds only U+FFFC, the object replacement character. That
  // counts as blank, so the body is used, with its own U+FFFC left in.
  add("attachment", " \xEF\xBF\xBC\n", archivedBody("\xEF\xBF\xBC caption"));
  // Blank in both places, so the row is dropped, as are the three after it, which have no usable
  // body.
  add("blank-both", " \xEF\xBF\xBC ", archivedBody(" \xEF\xBF\xBC\t"));
  add("no-body", "", std::nullopt);
  add("empty-body", std::nullopt, Bytes{});
  add("bad-body", std::nullopt, Bytes{'N', 'S', 'S', 't', 'r', 'i', 'n', 'g', 0x2B, 0x90, 'x'});
  // A length of 300 does not fit in one byte, so this body also tests how longer lengths are read.
  add("long-body", std::nullopt, archivedBody(std::string(300, 'b')));
  add("unicode", std::nullopt, archivedBody("Grüße aus Zürich"));
  add("last", "end", std::nullopt);
  // Of ten rows six are usable. The fifth usable one is "unicode", so "last" is cut off by the
  // limit; had dropped rows been counted, the answer would hold only three records.
  Json records = ok(home.ask("recent", Json{{"limit", 5}}));
  EXPECT_EQ(ids(records), (std::vector<std::string>{"plain", "archived", "attachment", "long-body", "unicode"}))
      << "dropped rows do not count toward the limit";
  EXPECT_EQ(records[0]["text"], "  padded  ");
  EXPECT_EQ(records[1]["text"], "from the body");
  EXPECT_EQ(records[2]["text"], "\xEF\xBF\xBC caption");
  EXPECT_EQ(records[3]["text"], std::string(300, 'b'));
  EXPECT_EQ(records[4]["text"], "Grüße aus Zürich");
}

// The bound is 4000 UTF-16 units, not bytes or characters. With 3999 letters and an emoji the
// total is 4001; cutting at 4000 would split the emoji, so it goes whole and 3999 remain. With
// 3998 letters the total is exactly 4000 and nothing is cut.
TEST(MessagesRecent, LongTextsAreClippedToWholeCharacters) {
  MessagesHome home;
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  struct Case {
    std::string text;
    std::size_t units;
    bool truncated;
  } cases[] = {
      {std::string(4000, 'a'), 4000, false},
      {std::string(4001, 'a'), 4000, true},
      {std::string(3999, 'a') + emoji, 3999, true},
      {std::string(3998, 'a') + emoji, 4000, false},
  };
  std::int64_t t = base;
  int n = 0;
  Json messages = Json::array();
  for (const auto& k : cases)
    messages.push_back(message(std::string("t").append(std::to_string(n++)), direct, alice, nanoseconds(t--), k.text));
  home.describe(conversations(messages));
  Json records = ok(home.ask("recent", Json::object()));
  // Dates fall from case to case, so record i belongs to case i.
  ASSERT_EQ(records.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string text = records[i]["text"];
    // The clipped text must be a plain beginning of the original, with no mark added at the cut.
    EXPECT_TRUE(cases[i].text.starts_with(text));
    std::size_t units = 0;
    // Counts UTF-16 units from UTF-8 bytes. Continuation bytes add nothing, a lead byte of 0xF0 or
    // above starts a character that takes two units, and any other byte adds one.
    for (unsigned char ch : text) units += (ch & 0xC0) != 0x80 ? (ch >= 0xF0 ? 2 : 1) : 0;
    EXPECT_EQ(units, cases[i].units) << i;
    EXPECT_EQ(records[i]["truncated"], cases[i].truncated) << i;
  }
}

// The size of the number decides its unit: 1,000,000,000,000 is still read as seconds, while
// 700,000,000,000,000,000 is nanoseconds, whose fraction of a second is dropped. Zero, negative
// and missing dates are answered without sentAt.
TEST(MessagesRecent, DatesInSecondsOrNanosecondsAndNoneForZero) {
  MessagesHome home;
  struct Case {
    std::optional<std::int64_t> date;
    std::optional<std::string> sentAt;
  } cases[] = {
      {700'000'000'000'000'000, "2023-03-08T20:26:40Z"},
      {700'000'000'123'456'789, "2023-03-08T20:26:40Z"},
      {1'000'000'000'000, "33689-09-27T01:46:40Z"},  // still seconds
      {700'000'000, "2023-03-08T20:26:40Z"},
      {1, "2001-01-01T00:00:01Z"},
      {0, std::nullopt},
      {-5, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  int n = 0;
  Json messages = Json::array();
  for (const auto& k : cases) {
    Json m = {{"guid", std::string("d").append(std::to_string(n++))}, {"chat", direct}, {"from", alice}, {"text", "x"}};
    if (k.date) m["date"] = *k.date;  // a whole number is stored as it is; none is NULL
    messages.push_back(m);
  }
  home.describe(conversations(messages));
  Json records = ok(home.ask("recent", Json::object()));
  ASSERT_EQ(records.size(), std::size(cases));
  for (const Json& r : records) {
    // Records come sorted by stored date, not in the order of the cases, so the number in the id,
    // as in "d3", finds the case.
    const auto& k = cases[std::stoi(r["id"].get<std::string>().substr(1))];
    if (k.sentAt) {
      // The empty default turns a missing sentAt into a failed comparison instead of an exception.
      EXPECT_EQ(r.value("sentAt", ""), *k.sentAt) << r.dump();
    } else {
      EXPECT_FALSE(r.contains("sentAt")) << r.dump();
    }
  }
}

TEST(MessagesRecent, RowsOfTheLog_NotYetCheckpointed_AreSeen) {
  MessagesHome home;
  // Filled by a writer that holds the store open with the rows in its log.
  sqlite3_wal_autocheckpoint(home.store().db(), 0);
  // Automatic checkpoints are turned off before this, or SQLite could move the rows into the main
  // file by itself. The store stays open during the run, because closing the last connection would
  // normally checkpoint as well.
  home.fill(conversations(Json::array({message("fresh", direct, alice, nanoseconds(base), "in the log")})));
  EXPECT_EQ(ids(ok(home.ask("recent", Json::object()))), (std::vector<std::string>{"fresh"}));
}

TEST(MessagesRecent, OnlyTheNewest500RowsAreExamined) {
  MessagesHome home;
  // The only usable message is the oldest, behind 500 blank ones, which makes it row 501. Blank
  // rows do not count toward the limit but do use up the bound on rows read, so the answer is
  // empty and not an error.
  Json messages = Json::array({message("old", direct, alice, nanoseconds(base), "usable")});
  for (int i = 1; i <= 500; ++i)
    messages.push_back(message("blank" + std::to_string(i), direct, alice, nanoseconds(base + i), " "));
  home.describe(conversations(messages));
  EXPECT_EQ(ok(home.ask("recent", Json::object())), Json::array());
  // The same bound holds when one chat is asked for.
  EXPECT_EQ(ok(home.ask("recent", Json{{"chat", "iMessage;-;+15550101"}, {"people", {"+15550101"}}})), Json::array());
}

}  // namespace
}  // namespace pimtest
