// Every call pim-helper's messages commands make to the store's file layer and to the scripting
// layer, failed one at a time through the world's faults, over a store shaped like a user's (held
// open by Messages, or described in the world and built for each run): each call is failed at its first, second, ...
// occurrence with each code the layer gives for it, until the run makes no such call any more. The answer is always the
// clean run's value or one of the command's error codes: never part of a list, never a message sent (or kept in the
// described store) that the answer denies.
#include "tests/pim/helper_run.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

namespace pimtest {
namespace {

constexpr std::int64_t base = 700'000'000;  // seconds since 2001
const std::string direct = "iMessage;-;+15550101";
const std::string group = "iMessage;+;chat100";

struct Call {
  const char* name;
  std::vector<int> codes;
};

const std::vector<Call> calls = {
    {"store.open", {SQLITE_CANTOPEN, SQLITE_IOERR}},
    {"store.read", {SQLITE_IOERR_READ, SQLITE_IOERR_SHORT_READ, SQLITE_CORRUPT}},
    {"store.fileSize", {SQLITE_IOERR_FSTAT}},
    {"store.lock", {SQLITE_BUSY, SQLITE_IOERR_LOCK}},
    {"store.shmMap", {SQLITE_IOERR_SHMMAP, SQLITE_BUSY}},
    {"store.shmLock", {SQLITE_BUSY}},
    {"process.homeFolder", {0}},
    {"scripting.scriptWithSource", {0}},
    {"scripting.executeAppleEvent", {-1708, -1712, -1743, -1728}},
};

const std::set<std::string> errors = {"denied", "failed", "target"};

// A one-to-one chat and a group of two, forty messages between them.
Json walkStore() {
  Json d = Json::parse(R"({
    "handles": [{"id": "+15550101"}, {"id": "bob@example.com"}],
    "chats": [
      {"guid": "iMessage;-;+15550101", "members": ["+15550101"]},
      {"guid": "iMessage;+;chat100", "name": "Climbing", "members": ["bob@example.com", "+15550101"]}
    ]
  })");
  for (int i = 0; i < 40; ++i)
    d["messages"].push_back({{"guid", std::string("m").append(std::to_string(i))},
                             {"chat", i % 2 == 0 ? direct : group},
                             {"from", i % 3 == 0 ? "bob@example.com" : "+15550101"},
                             {"date", nanoseconds(base + i)},
                             {"text", std::string(200, static_cast<char>('a' + i % 26))}});
  return d;
}

// How the store is kept: held open by a writer with its rows in the log, as a running Messages
// keeps it, or built from its description for each run by the simulated Messages, which adds what
// it sends to the description.
enum class Kept { byAWriter, described };

// The store above, and Messages showing both chats.
struct WalkHome : MessagesHome {
  explicit WalkHome(Kept kept) {
    if (kept == Kept::described)
      describe(walkStore());
    else
      fill(walkStore());
    world["messages"] = aliceAndBobLive(direct, group);
  }

  struct Outcome {
    Json answer;
    bool faulted = false;
    int sent = 0;
    std::size_t kept = 0;  // messages the run added to the description
  };

  std::size_t describedMessages() const {
    const Json d = described();
    return d.is_object() && d.contains("messages") ? d["messages"].size() : 0;
  }

  Outcome run(const std::string& command, const Json& arguments) {
    Outcome o;
    const std::size_t before = describedMessages();
    o.answer = ask(command, arguments);
    o.kept = describedMessages() - before;
    const Json after = worldAfter();
    for (const Json& e : after.value("record", Json::array())) {
      o.faulted = o.faulted || e.value("event", "") == "fault";
      o.sent += e.value("event", "") == "messages.send";
    }
    return o;
  }
};

void walk(Kept kept, const std::string& command, const Json& arguments) {
  WalkHome home(kept);
  home.world.erase("faults");
  const auto clean = home.run(command, arguments);
  ASSERT_TRUE(clean.answer.contains("ok")) << command << clean.answer;
  for (const Call& call : calls) {
    for (int code : call.codes) {
      for (int nth = 1;; ++nth) {
        home.world["faults"] = {{{"call", call.name}, {"nth", nth}, {"code", code}}};
        const auto o = home.run(command, arguments);
        if (!o.faulted) break;  // the run makes no more such calls
        SCOPED_TRACE(command + " " + call.name + " #" + std::to_string(nth) + " code " + std::to_string(code));
        ASSERT_TRUE(o.answer.is_object() && o.answer.size() == 1) << o.answer;
        if (o.answer.contains("ok")) {
          EXPECT_EQ(o.answer, clean.answer);
        } else {
          ASSERT_TRUE(o.answer.value("error", Json()).is_string()) << o.answer;
          EXPECT_TRUE(errors.count(o.answer["error"].get<std::string>())) << o.answer;
        }
        // A message goes out only with an answer that says so.
        EXPECT_EQ(o.sent, o.answer.contains("ok") ? clean.sent : 0);
        // What Messages sends is kept in a described store, and nothing else.
        EXPECT_EQ(o.kept, kept == Kept::described ? static_cast<std::size_t>(o.sent) : 0u);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(MessagesFaultWalk, RecentOverEveryChatAndOneChat) {
  walk(Kept::byAWriter, "recent", {{"limit", 30}});
  walk(Kept::byAWriter, "recent", {{"chat", group}, {"people", {"+15550101", "bob@example.com"}}, {"limit", 10}});
}

TEST(MessagesFaultWalk, AccessChatAndSend) {
  walk(Kept::byAWriter, "access", Json::object());
  walk(Kept::byAWriter, "chat", {{"chat", group}});
  walk(Kept::byAWriter, "send", {{"chat", direct}, {"text", "on my way"}, {"recipient", "+15550101"}});
}

// The same walks over the store the world describes: a store that Messages is not holding open,
// built for each run.
TEST(MessagesFaultWalk, EveryCommandOverADescribedStore) {
  walk(Kept::described, "recent", {{"limit", 30}});
  walk(Kept::described, "recent", {{"chat", group}, {"people", {"+15550101", "bob@example.com"}}, {"limit", 10}});
  walk(Kept::described, "access", Json::object());
  walk(Kept::described, "chat", {{"chat", group}});
  walk(Kept::described, "send", {{"chat", direct}, {"text", "on my way"}, {"recipient", "+15550101"}});
}

}  // namespace
}  // namespace pimtest
