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
  base.fixedChats = {300, 2500};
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
  dormant.fixedChats = {2100, 2400};
  dormant.fixedSpan = 0.05;
  out.push_back({"large dormant chats with statistics", dormant, true});

  // A large chat whose newest messages lie beyond the first walk's budget but within its own.
  HistoryShape further = dormant;
  further.seed = 7;
  further.fixedChats = {8000};
  further.fixedSpan = 0.4;
  out.push_back({"a large chat further back", further});

  HistoryShape bare = base;
  bare.seed = 6;
  out.push_back({"no date indexes", bare, false,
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
      for (Plan plan : {Plan::newestFirst, Plan::chatFirst})
        EXPECT_EQ(db.messageRows(chat, plan), chosen) << what << ": every plan gives one order";
      EXPECT_EQ(db.messageRows(chat, Plan::chosen), chosen) << what << ": again the same";
    }
    // Many chats here exceed the bound: the test must cross it somewhere.
    EXPECT_EQ(db.query(MessagesApp::messageStatement, {std::monostate{}}).size(), rowBound) << k.name;
  }
}

// The answers of "recent" do not depend on how the rows were fetched.
TEST(MessagesPlans, RecentAnswersTheSameByEveryPlan) {
  e2e::TempDir dir;
  const std::string path = dir.path() + "/chat.db";
  HistoryShape shape;
  shape.messages = 8000;
  shape.fixedChats = {2500};
  shape.fixedSpan = 0.1;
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
