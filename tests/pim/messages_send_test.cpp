// "messages send": the checks against the store, then Messages itself through the scripting layer.
#include "tests/pim/helper_run.h"

#include <gtest/gtest.h>

namespace pimtest {
namespace {

const std::string direct = "iMessage;-;+15550101";
const std::string group = "iMessage;+;chat100";

// A store with a one-to-one chat, a group and a chat without members (fixtures/send-chats.json),
// and Messages showing the first two live.
struct SendHome : MessagesHome {
  // The store and the live chats must agree on direct: a send first passes the checks against the
  // store, then has to find the same chat and person in Messages. A test that changes one side
  // alone shows which of the two refused.
  SendHome() {
    describe(fixture("send-chats.json"));
    world["messages"] = aliceAndBobLive(direct, group);
  }
  // Passes all three arguments as text; cases with a missing or mistyped argument call ask
  // directly.
  Json send(const std::string& chat, const std::string& text, const std::string& recipient) {
    return ask("send", Json{{"chat", chat}, {"text", text}, {"recipient", recipient}});
  }
  // Keeps only the send events of the world's record, and gives an empty array when there is no
  // record, so a refusal can be compared with Json::array().
  Json sent() const {
    Json out = Json::array();
    for (const Json& e : worldAfter().value("record", Json::array()))
      if (e.value("event", "") == "messages.send") out.push_back(e);
    return out;
  }
};

TEST(MessagesSend, SendsIntoTheApprovedOneToOneChat) {
  SendHome home;
  EXPECT_EQ(home.send(direct, "on my way", "+15550101"), (Json{{"ok", true}}));
  EXPECT_EQ(home.sent(), (Json::array({{{"event", "messages.send"},
                                        {"chat", direct},
                                        {"participant", "p-alice"},
                                        {"handle", "+15550101"},
                                        {"text", "on my way"},
                                        {"time", 1767225600},
                                        {"command", "messages send"}}})));
}

TEST(MessagesSend, RefusalsBeforeMessagesIsAsked) {
  SendHome home;
  // 4000 units is the longest text accepted and 4001 is refused. The letter is ASCII, so bytes,
  // characters and UTF-16 units all count the same here.
  const std::string longest(4000, 'a');
  // Well-formed arguments that do not fit the store answer "target"; a missing argument or one of
  // another kind answers "failed". The chat with U+0000 needs its explicit length of 22 (20
  // characters, the zero and the x): without it the string would end at the zero and equal direct,
  // which is accepted.
  struct Case {
    std::string name;
    Json arguments;
    Json answer;
  } cases[] = {
      {"empty text", {{"chat", direct}, {"text", ""}, {"recipient", "+15550101"}}, {{"error", "target"}}},
      {"empty recipient", {{"chat", direct}, {"text", "hi"}, {"recipient", ""}}, {{"error", "target"}}},
      {"one unit too long",
       {{"chat", direct}, {"text", longest + "a"}, {"recipient", "+15550101"}},
       {{"error", "target"}}},
      {"group", {{"chat", group}, {"text", "hi"}, {"recipient", "+15550101"}}, {{"error", "target"}}},
      {"no participant",
       {{"chat", "iMessage;-;nobody"}, {"text", "hi"}, {"recipient", "+15550101"}},
       {{"error", "target"}}},
      {"unknown chat",
       {{"chat", "iMessage;-;+15550199"}, {"text", "hi"}, {"recipient", "+15550199"}},
       {{"error", "target"}}},
      {"other recipient", {{"chat", direct}, {"text", "hi"}, {"recipient", "bob@example.com"}}, {{"error", "target"}}},
      {"chat with U+0000",
       {{"chat", std::string("iMessage;-;+15550101\0x", 22)}, {"text", "hi"}, {"recipient", "+15550101"}},
       {{"error", "target"}}},
      {"trailing space", {{"chat", direct}, {"text", "hi"}, {"recipient", "+15550101 "}}, {{"error", "target"}}},
      {"missing chat", {{"text", "hi"}, {"recipient", "+15550101"}}, {{"error", "failed"}}},
      {"missing text", {{"chat", direct}, {"recipient", "+15550101"}}, {{"error", "failed"}}},
      {"recipient not text", {{"chat", direct}, {"text", "hi"}, {"recipient", 15550101}}, {{"error", "failed"}}},
  };
  for (const auto& k : cases) EXPECT_EQ(home.ask("send", k.arguments), k.answer) << k.name;
  EXPECT_EQ(home.sent(), Json::array());
  // The longest text goes through the same home, so the refusals above came from their arguments
  // and not from the setup.
  EXPECT_EQ(home.send(direct, longest, "+15550101"), (Json{{"ok", true}}));
  ASSERT_EQ(home.sent().size(), 1u);
  EXPECT_EQ(home.sent()[0]["text"], longest) << "sent whole";
}

TEST(MessagesSend, RecipientComparesWithLetterCase) {
  SendHome home;
  Json d = fixture("send-chats.json");
  d["handles"].push_back({{"id", "Dana@Example.com"}});
  d["chats"].push_back({{"guid", "iMessage;-;Dana@Example.com"}, {"members", {"Dana@Example.com"}}});
  home.describe(d);
  // The chat is named exactly as stored, so the capitals D and E of the recipient are the only
  // difference. Messages has no live chat for Dana, which would answer "failed"; "target"
  // therefore shows that the store check refused.
  EXPECT_EQ(home.send("iMessage;-;Dana@Example.com", "hi", "dana@example.com"), (Json{{"error", "target"}}));
}

TEST(MessagesSend, EmptyTextIsRefusedWithoutOpeningTheStore) {
  MessagesHome home;  // no store: opening it would answer "denied"
  EXPECT_EQ(home.ask("send", Json{{"chat", direct}, {"text", ""}, {"recipient", "+15550101"}}),
            (Json{{"error", "target"}}));
  // The same call with a text does reach the missing store, which proves that the answer above was
  // given before opening it.
  EXPECT_EQ(home.ask("send", Json{{"chat", direct}, {"text", "hi"}, {"recipient", "+15550101"}}),
            (Json{{"error", "denied"}}));
}

TEST(MessagesSend, WhatMessagesSaysDecidesTheRest) {
  struct Case {
    std::string name;
    // A merge patch replaces arrays whole, so a "chats" entry drops both live chats of the
    // fixture. A null removes its key: "never decided" is a world without "automation", not one
    // holding null.
    Json messages;  // merged into the world's "messages"
    Json answer;
    bool sent;
  } cases[] = {
      {"automation refused", {{"automation", "denied"}}, {{"error", "denied"}}, false},
      {"automation never decided", {{"automation", nullptr}}, {{"error", "denied"}}, false},
      {"prompt allowed", {{"automation", "ask"}, {"promptAnswer", "allow"}}, {{"ok", true}}, true},
      {"prompt refused", {{"automation", "ask"}, {"promptAnswer", "deny"}}, {{"error", "denied"}}, false},
      {"live chat has two people",
       {{"chats",
         {{{"id", direct},
           {"participants", {{{"id", "p1"}, {"handle", "+15550101"}}, {{"id", "p2"}, {"handle", "x"}}}}}}}},
       {{"error", "failed"}},
       false},
      {"live participant differs",
       {{"chats", {{{"id", direct}, {"participants", {{{"id", "p1"}, {"handle", "+15550109"}}}}}}}},
       {{"error", "failed"}},
       false},
      {"live chat missing", {{"chats", Json::array()}}, {{"error", "failed"}}, false},
      {"other scripting error", {{"sendError", -1708}}, {{"error", "failed"}}, false},
  };
  for (const auto& k : cases) {
    // A new home for each case, since the patch changes the world and an answered prompt is kept
    // in it.
    SendHome home;
    home.world["messages"].merge_patch(k.messages);
    EXPECT_EQ(home.send(direct, "hi", "+15550101"), k.answer) << k.name;
    EXPECT_EQ(home.sent().size(), k.sent ? 1u : 0u) << k.name;
  }
}

TEST(MessagesSend, AnAnsweredPromptIsKept) {
  SendHome home;
  home.world["messages"]["automation"] = "ask";
  home.world["messages"]["promptAnswer"] = "allow";
  EXPECT_EQ(home.send(direct, "hi", "+15550101"), (Json{{"ok", true}}));
  // The state moves from "ask" to "allowed", so the user's answer outlives the run that prompted
  // for it.
  EXPECT_EQ(home.worldAfter()["messages"]["automation"], "allowed");
}

TEST(MessagesSend, ScriptingFailuresAreFailed) {
  struct Case {
    std::string name;
    Json scripting;
  } cases[] = {
      {"script object refused", {{"refuseSource", true}}},
      {"error without a number", {{"executeError", {{"NSAppleScriptErrorMessage", "boom"}}}}},
      {"error number not an integer", {{"executeError", {{"NSAppleScriptErrorNumber", "-1743"}}}}},
      {"automation refused as a number", {{"executeError", {{"NSAppleScriptErrorNumber", -1743}}}}},
  };
  for (const auto& k : cases) {
    SendHome home;
    // Only the scripting layer is set to fail; the store and the live chats still match, so
    // nothing else can cause the refusal.
    home.world["scripting"] = k.scripting;
    // The expected answer is chosen by the case's name, so renaming that case means changing this
    // line too. The integer -1743 answers "denied", while the text "-1743" or an error without a
    // number answers "failed".
    Json expected = k.name == "automation refused as a number" ? Json{{"error", "denied"}} : Json{{"error", "failed"}};
    EXPECT_EQ(home.send(direct, "hi", "+15550101"), expected) << k.name;
    EXPECT_EQ(home.sent(), Json::array()) << k.name;
  }
}

}  // namespace
}  // namespace pimtest
