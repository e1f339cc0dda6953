// The rows "recent" reads come from fixed plans instead of the message statement as written. Here
// both run side by side on varied stores and must agree: the same rows in the same order of date
// under the same bound of 500 rows. Rows of equal date may come in any order from the statement;
// ours come in one fixed order, the same from every plan.
#include "pim/messages.h"
#include "tests/pim/history.h"
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace pimtest {
namespace {

using MessagesApp::Plan;
using MessagesApp::Row;

constexpr std::size_t rowBound = 500;
constexpr std::size_t dateColumn = 4;

std::string withoutBound(std::string_view statement) {
  std::string s(statement);
  return s.substr(0, s.rfind("\nLIMIT"));
}

// `ours` must hold what `written` holds: the same dates in the same order, the same rows for each
// date; where the bound cuts through rows of one date, any of that date's rows (`all`) may fill it.
void expectSameAnswer(const std::vector<Row>& written, const std::vector<Row>& ours, const std::vector<Row>& all,
                      const std::string& what) {
  ASSERT_EQ(ours.size(), written.size()) << what;
  for (std::size_t i = 0; i < ours.size(); ++i)
    ASSERT_EQ(ours[i][dateColumn], written[i][dateColumn]) << what << " row " << i;
  std::size_t i = 0;
  while (i < ours.size()) {
    std::size_t j = i;
    while (j < ours.size() && ours[j][dateColumn] == ours[i][dateColumn]) ++j;
    std::vector<Row> a(written.begin() + i, written.begin() + j), b(ours.begin() + i, ours.begin() + j);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (j < ours.size() || ours.size() < rowBound) {
      EXPECT_EQ(b, a) << what << " rows of the date at " << i;
    } else {
      std::vector<Row> sameDate;
      for (const Row& r : all)
        if (r[dateColumn] == ours[i][dateColumn]) sameDate.push_back(r);
      std::sort(sameDate.begin(), sameDate.end());
      EXPECT_TRUE(std::includes(sameDate.begin(), sameDate.end(), b.begin(), b.end())) << what << " at the bound";
    }
    i = j;
  }
}

// The statement as written in our order for rows of equal date: newest row first, then by chat.
std::string inOurOrder(std::string_view statement) {
  std::string s(statement);
  const std::string_view order = "ORDER BY m.date DESC\n";
  s.replace(s.find(order), order.size(), "ORDER BY m.date DESC, m.ROWID DESC, c.ROWID\n");
  return s;
}

struct StoreCase {
  std::string name;
  HistoryShape shape;
  bool statistics = false;
  std::vector<std::string> dropIndexes;
};

std::vector<StoreCase> storeCases() {
  std::vector<StoreCase> out;
  HistoryShape base;
  base.messages = 6000;
  base.chats = 40;
  base.handles = 60;
  base.fixedChats = {{300}, {2500}};
  out.push_back({"typical", base});
  out.push_back({"typical with statistics", base, true});

  HistoryShape ties = base;
  ties.seed = 2;
  ties.equalDateRun = 7;
  out.push_back({"runs of equal dates", ties});
  out.push_back({"runs of equal dates with statistics", ties, true});

  HistoryShape seconds = base;
  seconds.seed = 3;
  seconds.secondsDates = true;
  seconds.archivedOnly = 0.6;
  seconds.blank = 0.2;
  out.push_back({"dates in seconds, many bodies", seconds});

  HistoryShape odd = base;
  odd.seed = 4;
  odd.inTwoChats = 0.2;
  odd.inNoChat = 0.1;
  odd.departed = 0.6;
  odd.reactions = 0.4;
  odd.events = 0.1;
  out.push_back({"shared, orphaned, departed, reactions", odd, true});

  // Large chats whose messages all lie far back: the walk of the date index runs out of its
  // budget and the chat is read whole instead.
  HistoryShape dormant = base;
  dormant.seed = 5;
  dormant.messages = 60000;
  dormant.chats = 20;
  dormant.fixedChats = {{2100, 0, 0.05}, {2400, 0, 0.05}};
  out.push_back({"large dormant chats with statistics", dormant, true});

  // A large chat whose newest messages lie beyond the first walk's budget but within its own.
  HistoryShape further = dormant;
  further.seed = 7;
  further.fixedChats = {{8000, 0, 0.4}};
  out.push_back({"a large chat further back", further});

  HistoryShape bare = base;
  bare.seed = 6;
  out.push_back({"no date indexes",
                 bare,
                 false,
                 {"message_idx_date", "message_idx_handle", "chat_message_join_idx_message_date_id_chat_id"}});
  return out;
}

TEST(MessagesPlans, AgreeWithTheStatementAsWritten) {
  for (const auto& k : storeCases()) {
    e2e::TempDir dir;
    const std::string path = dir.path() + "/chat.db";
    History history;
    {
      Store store(path);
      history = fillHistory(store, k.shape);
      for (const auto& index : k.dropIndexes) store.exec("DROP INDEX " + index);
      if (k.statistics) store.analyze();
    }
    MessagesApp::Database db(path);
    std::vector<std::optional<std::string>> chats{std::nullopt};
    for (std::size_t c = 0; c < history.chatGuids.size(); c += 7) chats.push_back(history.chatGuids[c]);
    for (const auto& g : history.fixedChatGuids) chats.push_back(g);
    for (const auto& chat : chats) {
      const std::string what = k.name + " / " + chat.value_or("all chats");
      std::vector<MessagesApp::Parameter> parameters{chat ? MessagesApp::Parameter(*chat) : std::monostate{}};
      const auto written = db.query(MessagesApp::messageStatement, parameters);
      const auto all = db.query(withoutBound(MessagesApp::messageStatement), parameters);
      ASSERT_LE(written.size(), rowBound);
      const auto chosen = db.messageRows(chat, Plan::chosen);
      expectSameAnswer(written, chosen, all, what + " (chosen)");
      EXPECT_EQ(chosen, db.query(inOurOrder(MessagesApp::messageStatement), parameters)) << what << ": our order";
      for (Plan plan : {Plan::newestFirst, Plan::chatFirst, Plan::joinDate})
        EXPECT_EQ(db.messageRows(chat, plan), chosen) << what << ": every plan gives one order";
      EXPECT_EQ(db.messageRows(chat, Plan::chosen), chosen) << what << ": again the same";
    }
    // Many chats here exceed the bound: the test must cross it somewhere.
    EXPECT_EQ(db.query(MessagesApp::messageStatement, {std::monostate{}}).size(), rowBound) << k.name;
  }
}

// The walk of one chat's join rows by their own date trusts what the store's trigger keeps: each
// join row's date equals its message's. It is used only where the store carries the trigger and
// the index, checks every row it reads, and at the first that differs reads the chat by the exact
// plans. A join date that differs in a row the walk never reads goes unseen: such a store lies
// outside what the walk is exact for, and the last cases show that it answers otherwise there.
TEST(MessagesPlans, JoinDatesAreTrustedOnlyWhereTheStoreKeepsThem) {
  // In each change $chat names the chat, $newest its newest answered message, $tenth and $thirtieth
  // two more (all within the rows a walk reads) and $oldest its oldest join row (beyond them).
  struct Case {
    std::string name;
    std::string change;  // SQL run on the filled store, with the names above replaced
    bool exact;          // the answer must equal the statement's
    bool statistics = false;
  };
  const std::string newestBehind =
      "UPDATE chat_message_join SET message_date = (SELECT min(message_date) FROM chat_message_join"
      " WHERE chat_id = $chat) - 1 WHERE chat_id = $chat AND message_id = $newest;";
  const std::vector<Case> cases = {
      {"dates moved through the trigger",
       "UPDATE message SET date = date + 1000000000000000 WHERE ROWID = $oldest;"
       "UPDATE message SET date = date - 100000000000000 WHERE ROWID = $newest;",
       true, true},
      {"a join date moved back within the walk",
       "UPDATE chat_message_join SET message_date = (SELECT message_date FROM chat_message_join"
       " WHERE chat_id = $chat AND message_id = $thirtieth) - 1 WHERE chat_id = $chat AND message_id = $tenth;",
       true},
      {"a join date moved ahead of the newest, with statistics",
       "UPDATE chat_message_join SET message_date = (SELECT max(message_date) FROM chat_message_join"
       " WHERE chat_id = $chat) + 1 WHERE chat_id = $chat AND message_id = $tenth;",
       true, true},
      {"a message date set to NULL (the trigger leaves the join date)",
       "UPDATE message SET date = NULL WHERE ROWID = $tenth;", true},
      {"a join date that differs beyond the walk, still behind it",
       "UPDATE chat_message_join SET message_date = message_date - 5 WHERE chat_id = $chat AND message_id = $oldest;",
       true},
      {"no trigger", "DROP TRIGGER update_message_date_after_update_on_message;" + newestBehind, true},
      {"no join date index", "DROP INDEX chat_message_join_idx_message_date_id_chat_id;" + newestBehind, true, true},
      {"the join date index in another order",
       "DROP INDEX chat_message_join_idx_message_date_id_chat_id;"
       "CREATE INDEX other ON chat_message_join(chat_id, message_id, message_date);" +
           newestBehind,
       true},
      {"a partial join date index",
       "DROP INDEX chat_message_join_idx_message_date_id_chat_id;"
       "CREATE INDEX part ON chat_message_join(chat_id, message_date, message_id) WHERE chat_id > 0;" +
           newestBehind,
       true},
      // Outside what the walk is exact for: the newest message's join row lies behind every row the
      // walk reads, so the walk never sees it.
      {"the newest join date behind the walk", newestBehind, false},
      {"the newest join date behind the walk, the index under a name to quote",
       "DROP INDEX chat_message_join_idx_message_date_id_chat_id;"
       "CREATE INDEX \"join \"\"dates\"\"\" ON chat_message_join(chat_id, message_date, message_id);" +
           newestBehind,
       false, true},
  };
  HistoryShape shape;
  shape.messages = 6000;
  shape.chats = 40;
  shape.handles = 60;
  shape.fixedChats = {{2500}, {300, 0, 0.5}};
  for (const auto& k : cases) {
    e2e::TempDir dir;
    const std::string path = dir.path() + "/chat.db";
    History history;
    std::vector<Row> before;
    {
      Store store(path);
      history = fillHistory(store, shape);
      const std::string& chat = history.fixedChatGuids[0];
      {
        MessagesApp::Database db(path);
        before = db.query(MessagesApp::messageStatement, {chat});
      }
      ASSERT_EQ(before.size(), rowBound);
      auto rowid = [&](const Row& r) {
        return "(SELECT ROWID FROM message WHERE guid = '" + std::get<std::string>(r[0]) + "')";
      };
      std::map<std::string, std::string> names = {
          {"$chat", "(SELECT ROWID FROM chat WHERE guid = '" + chat + "')"},
          {"$newest", rowid(before[0])},
          {"$tenth", rowid(before[10])},
          {"$thirtieth", rowid(before[30])},
          {"$oldest",
           "(SELECT message_id FROM chat_message_join WHERE chat_id = (SELECT ROWID FROM chat WHERE guid = '" + chat +
               "') ORDER BY message_date, message_id LIMIT 1)"},
      };
      std::string sql = k.change;
      for (const auto& [name, value] : names)
        for (std::size_t at; (at = sql.find(name)) != std::string::npos;) sql.replace(at, name.size(), value);
      store.exec(sql);
      if (k.statistics) store.analyze();
    }
    MessagesApp::Database db(path);
    for (const auto& chat : {history.fixedChatGuids[0], history.fixedChatGuids[1], history.chatGuids[3]}) {
      const std::string what = k.name + " / " + chat;
      std::vector<MessagesApp::Parameter> parameters{chat};
      const auto ordered = db.query(inOurOrder(MessagesApp::messageStatement), parameters);
      const auto walked = db.messageRows(chat, Plan::joinDate);
      EXPECT_EQ(db.messageRows(chat, Plan::chosen), walked) << what;
      if (k.exact || chat != history.fixedChatGuids[0]) {
        EXPECT_EQ(walked, ordered) << what;
      } else {
        ASSERT_EQ(walked.size(), ordered.size()) << what;
        EXPECT_NE(walked.front(), ordered.front()) << what << ": the walk cannot see the newest message";
        EXPECT_EQ(std::vector<Row>(walked.begin(), walked.begin() + 10),
                  std::vector<Row>(ordered.begin() + 1, ordered.begin() + 11))
            << what;
      }
      const std::size_t c = static_cast<std::size_t>(
          std::find(history.chatGuids.begin(), history.chatGuids.end(), chat) - history.chatGuids.begin());
      if (k.exact) {
        const Json answer = MessagesApp::Database(path).recent(chat, history.people[c], 50, Plan::joinDate);
        EXPECT_EQ(answer, MessagesApp::Database(path).recent(chat, history.people[c], 50, Plan::chatFirst)) << what;
      }
    }
  }
}

// The answers of "recent" do not depend on how the rows were fetched.
TEST(MessagesPlans, RecentAnswersTheSameByEveryPlan) {
  e2e::TempDir dir;
  const std::string path = dir.path() + "/chat.db";
  HistoryShape shape;
  shape.messages = 8000;
  shape.fixedChats = {{2500, 0, 0.1}};
  shape.equalDateRun = 3;
  History history;
  {
    Store store(path);
    history = fillHistory(store, shape);
  }
  for (std::size_t c = 0; c < history.chatGuids.size(); c += 9) {
    std::map<int, Json> answers;
    for (Plan plan : {Plan::chosen, Plan::newestFirst, Plan::chatFirst, Plan::asWritten}) {
      MessagesApp::Database db(path);
      answers[static_cast<int>(plan)] = db.recent(history.chatGuids[c], history.people[c], 50, plan);
    }
    EXPECT_EQ(answers[0], answers[2]) << history.chatGuids[c];
    EXPECT_EQ(answers[0], answers[3]) << history.chatGuids[c];
    // As written, rows of equal date may come in another order: compare their ids as sets.
    auto ids = [](const Json& records) {
      std::multiset<std::string> out;
      for (const Json& r : records) out.insert(r["id"].get<std::string>() + r["chat"]["id"].get<std::string>());
      return out;
    };
    if (answers[1].size() < 50) {
      EXPECT_EQ(ids(answers[0]), ids(answers[1])) << history.chatGuids[c];
    }
    EXPECT_EQ(answers[0].size(), answers[1].size()) << history.chatGuids[c];
  }
}

}  // namespace
}  // namespace pimtest
