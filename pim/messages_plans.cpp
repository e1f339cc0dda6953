// How the rows of "recent" are fetched: the message statement as written, the plans with a fixed
// join order that give its rows, and the choice between them by the chat's size.
#include "pim/messages.h"
#include "pim/messages_statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace MessagesApp {
namespace {

// The plans below give the message statement's rows with the join order fixed, so that the
// planner's statistics (present in some stores, absent in others) cannot pick a plan that scans
// the whole history. They keep the statement's conditions word for word (the "?1 IS NULL" terms
// are settled by whether a chat is given) and its bound of 500 rows; rows of equal date come
// newest row first, then by chat, where the statement leaves their order open. Their select list
// is the statement's, in the order of MessageColumn.
constexpr std::string_view columns =
    "SELECT m.guid, m.text, m.attributedBody, m.is_from_me, m.date, m.service, h.id,\n"
    "       c.guid, c.display_name, c.chat_identifier\n";
constexpr std::string_view ordinary = "m.item_type = 0 AND m.associated_message_type = 0";
constexpr std::string_view stillMember =
    "(m.is_from_me = 1 OR EXISTS (\n"
    "    SELECT 1 FROM chat_handle_join member\n"
    "    WHERE member.chat_id = c.ROWID AND member.handle_id = m.handle_id\n"
    "  ))";
constexpr std::string_view deterministicOrder = "ORDER BY m.date DESC, m.ROWID DESC, c.ROWID\n";
constexpr std::string_view rowBound = "LIMIT 500";
// The same bound, kept by runPlan for the statement that cannot (see newestFirstStatement).
constexpr std::size_t rowLimit = 500;

// After the record's columns, the all-chats walk gives the message's row id and the chat's.
constexpr int messageRowColumn = static_cast<int>(messageColumns);
constexpr int chatRowColumn = messageRowColumn + 1;

// Walks the date index from the newest message: cost grows with how far back the rows lie.
// The conditions on a row of one chat, after its guid: an ordinary message, from a member still
// in the chat.
std::string oneChatConditions() { return std::string(ordinary) + "\n  AND " + std::string(stillMember) + "\n"; }

// For one chat the walk reads the index alone (alias d: date and row id, no table row) and probes
// each entry in the chat's join rows, so only the chat's own messages are read; with the chat's
// row taken first, the index order is the answer's order and nothing is sorted. m is d's own row,
// so ordering by d.date and d.ROWID is ordering by m.date and m.ROWID.
std::string newestFirstStatement(bool oneChat) {
  std::string s(columns);
  if (oneChat) {
    s += "FROM chat c\n"
         "CROSS JOIN message d INDEXED BY message_idx_date\n"
         "CROSS JOIN chat_message_join j ON j.chat_id = c.ROWID AND j.message_id = d.ROWID\n"
         "CROSS JOIN message m ON m.ROWID = d.ROWID\n"
         "LEFT JOIN handle h ON h.ROWID = m.handle_id\n"
         "WHERE c.guid = ?1 AND ";
    s += oneChatConditions();
    s += "ORDER BY d.date DESC, d.ROWID DESC, c.ROWID\n";
  } else {
    // A message in several chats gives its rows one after another, in the order of its join
    // rows: runPlan puts them in chat order and applies the bound, so the statement sorts
    // nothing (a sort of the rows of equal date and message would take every row through it).
    s.insert(s.size() - 1, ", m.ROWID, c.ROWID");
    s += "FROM message m INDEXED BY message_idx_date\n"
         "CROSS JOIN chat_message_join j ON j.message_id = m.ROWID\n"
         "CROSS JOIN chat c ON c.ROWID = j.chat_id\n"
         "LEFT JOIN handle h ON h.ROWID = m.handle_id\n"
         "WHERE ";
    s += ordinary;
    s += "\nORDER BY m.date DESC, m.ROWID DESC";
    return s;
  }
  s += rowBound;
  return s;
}

// Reads the chat's own messages and sorts them: cost grows with the chat's size.
std::string chatFirstStatement() {
  std::string s(columns);
  s += "FROM chat c\n"
       "CROSS JOIN chat_message_join j ON c.ROWID = j.chat_id\n"
       "CROSS JOIN message m ON j.message_id = m.ROWID\n"
       "LEFT JOIN handle h ON h.ROWID = m.handle_id\n"
       "WHERE c.guid = ?1 AND ";
  s += oneChatConditions();
  s += deterministicOrder;
  s += rowBound;
  return s;
}

// The chat's messages as dates and row ids, in the answer's order: only the few columns the
// conditions and the order need are read from each message, and only these two values of the
// 500 newest pass through the sort (whole rows there cost more than reading the chat).
std::string chatOrderStatement() {
  std::string s =
      "SELECT m.ROWID, c.ROWID\n"
      "FROM chat c\n"
      "CROSS JOIN chat_message_join j ON c.ROWID = j.chat_id\n"
      "CROSS JOIN message m ON j.message_id = m.ROWID\n"
      "WHERE c.guid = ?1 AND ";
  s += oneChatConditions();
  s += deterministicOrder;
  s += rowBound;
  return s;
}
// Positions of the two values in a row of chatOrderStatement, and of its one message's row.
constexpr int orderMessageColumn = 0;
constexpr int orderChatColumn = 1;
std::string wholeRowStatement() {
  std::string s(columns);
  s += "FROM message m\n"
       "CROSS JOIN chat c\n"
       "LEFT JOIN handle h ON h.ROWID = m.handle_id\n"
       "WHERE m.ROWID = ?1 AND c.ROWID = ?2";
  return s;
}

// The trigger that keeps each join row's date equal to its message's, and the join table's indexes,
// looked up in the store's schema: the one on (chat_id, message_date, message_id) is found by its
// columns, its usual name tried first. Small statements: one query of the pragmas over the whole
// schema cost a tenth of the walk.
constexpr std::string_view dateTriggerStatement =
    "SELECT 1 FROM sqlite_master WHERE type = 'trigger'\n"
    "  AND name = 'update_message_date_after_update_on_message' COLLATE NOCASE AND tbl_name = 'message' COLLATE NOCASE";
constexpr std::string_view joinIndexesStatement = "PRAGMA index_list(chat_message_join)";
constexpr std::string_view usualJoinDateIndex = "chat_message_join_idx_message_date_id_chat_id";
// Positions in a row of index_list (seq, name, unique, origin, partial) and of index_xinfo (seqno,
// cid, name, desc, coll, key).
constexpr int indexListName = 1;
constexpr int indexListPartial = 4;
constexpr int indexInfoName = 2;
constexpr int indexInfoCollation = 4;
// The index's leading columns, in order; the date's collation orders it as ORDER BY m.date does.
constexpr std::string_view joinDateColumns[] = {"chat_id", "message_date", "message_id"};
constexpr std::size_t joinDateColumn = 1;
constexpr std::string_view binaryCollation = "BINARY";

// The name as an SQL identifier: it comes from the store.
std::string quotedName(const std::string& name) {
  std::string out = "\"";
  for (char ch : name) {
    out += ch;
    if (ch == '"') out += '"';
  }
  return out + "\"";
}

// Walks one chat's join rows newest first by their own date (the index order is the answer's
// order, nothing is sorted, and only the rows answered are read). Every row read reports whether
// its join date equals its message's date, compared as the store holds them; a row that differs
// is always given, whatever the conditions, so that none passes unchecked.
std::string joinDateStatement(const std::string& index) {
  std::string s(columns);
  s.insert(s.size() - 1, ", m.date IS j.message_date");
  s += "FROM chat c\n"
       "CROSS JOIN chat_message_join j INDEXED BY " +
       quotedName(index) +
       " ON j.chat_id = c.ROWID\n"
       "CROSS JOIN message m ON m.ROWID = j.message_id\n"
       "LEFT JOIN handle h ON h.ROWID = m.handle_id\n"
       "WHERE c.guid = ?1 AND (m.date IS NOT j.message_date OR (";
  s += ordinary;
  s += std::string("\n  AND ") + std::string(stillMember) + "))\n";
  // With one chat row per guid (the store's unique index) the index order is this order; without
  // it SQLite sorts.
  s += "ORDER BY j.message_date DESC, j.message_id DESC, c.ROWID\n";
  s += rowBound;
  return s;
}
constexpr int agreesColumn = static_cast<int>(messageColumns);

// The statement as written with the deterministic order for rows of equal date: the fallback
// when a store lacks an index the fixed plans name.
std::string writtenOrderedStatement() {
  std::string s(messageStatement);
  const std::string_view order = "ORDER BY m.date DESC\n";
  s.replace(s.find(order), order.size(), deterministicOrder);
  return s;
}

// How many messages a chat holds (all chats of that guid, as the plans match them), counted up
// to ?2 (the count costs about 37 ns per message).
constexpr std::string_view chatSizeStatement =
    "SELECT count(*) FROM (SELECT 1 FROM chat c JOIN chat_message_join j ON j.chat_id = c.ROWID\n"
    "WHERE c.guid = ?1 LIMIT ?2)";

// Chats up to this size are read whole and sorted, that is never slow, unless their newest
// messages are near enough for a walk (below). Larger ones first walk the date index, within a
// budget of virtual-machine instructions proportional to the chat's size; a chat whose messages
// lie too far back runs out of it and is read whole after all. Measured on
// a store of 1,000,000 messages: reading a chat whole costs about 4.3 us per message, the walk
// about 75 ns per instruction (4 instructions per index entry, most of them a probe), so the
// budget below makes the wasted walk cost at most about as much as reading the chat whole. The
// first walk of a large chat gets the budget of the smallest large one, which spares counting
// every message of a chat whose newest messages are near; only when it runs out is the chat
// counted whole and walked again with its own budget.
constexpr std::int64_t chatFirstLargestChat = 2000;
constexpr int budgetCheckInterval = 1000;          // instructions between checks
constexpr std::int64_t budgetPerChatMessage = 60;  // instructions allowed per message of the chat
constexpr std::int64_t firstWalkBudget = (chatFirstLargestChat + 1) * budgetPerChatMessage;
// A walk spends about this many instructions on each entry of the date index it passes.
constexpr std::int64_t walkInstructionsPerEntry = 4;

// How many messages lie after the chat's `?2`-th newest by row id: about how many entries of the
// date index a walk passes before it has that many of the chat's rows, where row ids grow with
// dates (messages are stored as they come). A guess, never trusted for the answer: it only spares
// a walk its budget would cut off anyway, so that a chat whose messages lie far back is read whole
// at once.
constexpr std::string_view walkDistanceStatement =
    "SELECT (SELECT max(ROWID) FROM message) - j.message_id\n"
    "FROM chat c JOIN chat_message_join j ON j.chat_id = c.ROWID\n"
    "WHERE c.guid = ?1 ORDER BY j.message_id DESC LIMIT 1 OFFSET ?2";

}  // namespace

const std::string_view messageStatement =
    "SELECT m.guid, m.text, m.attributedBody, m.is_from_me, m.date, m.service, h.id,\n"
    "       c.guid, c.display_name, c.chat_identifier\n"
    "FROM message m\n"
    "JOIN chat_message_join j ON j.message_id = m.ROWID\n"
    "JOIN chat c ON c.ROWID = j.chat_id\n"
    "LEFT JOIN handle h ON h.ROWID = m.handle_id\n"
    "WHERE (?1 IS NULL OR c.guid = ?1) AND m.item_type = 0 AND m.associated_message_type = 0\n"
    "  AND (?1 IS NULL OR m.is_from_me = 1 OR EXISTS (\n"
    "    SELECT 1 FROM chat_handle_join member\n"
    "    WHERE member.chat_id = c.ROWID AND member.handle_id = m.handle_id\n"
    "  ))\n"
    "ORDER BY m.date DESC\n"
    "LIMIT 500";

std::string Database::statementFor(Plan plan, bool oneChat) {
  switch (plan) {
    case Plan::asWritten:
      return std::string(messageStatement);
    case Plan::chatFirst:
      return oneChat ? chatFirstStatement() : newestFirstStatement(false);
    case Plan::newestFirst:
    case Plan::joinDate:
    case Plan::chosen:
      break;
  }
  return newestFirstStatement(oneChat);
}

std::optional<std::int64_t> Database::walkDistance(const std::string& chat, std::int64_t rows) {
  Statement s = prepare(handle_, walkDistanceStatement);
  if (!s) return std::nullopt;
  bind(s.get(), {chat, std::max<std::int64_t>(rows - 1, 0)});
  if (sqlite3_step(s.get()) != SQLITE_ROW || sqlite3_column_type(s.get(), 0) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_int64(s.get(), 0);
}

std::optional<std::int64_t> Database::chatSize(const std::string& chat, std::int64_t upTo) {
  Statement s = prepare(handle_, chatSizeStatement);
  if (!s) return std::nullopt;
  bind(s.get(), {chat, upTo});
  if (sqlite3_step(s.get()) != SQLITE_ROW) return std::nullopt;
  return sqlite3_column_int64(s.get(), 0);
}

namespace {

struct Budget {
  std::int64_t left;
};

int spend(void* state) {
  auto* budget = static_cast<Budget*>(state);
  budget->left -= budgetCheckInterval;
  return budget->left < 0 ? 1 : 0;
}

}  // namespace

bool Database::runPlan(Plan plan, const std::optional<std::string>& chat, std::optional<std::int64_t> budget,
                       const std::function<bool(const Row&)>& take) {
  Statement s = prepare(handle_, statementFor(plan, chat.has_value()));
  // A store without an index a fixed plan names reads through the statement as written.
  if (!s && plan != Plan::asWritten) s = prepare(handle_, writtenOrderedStatement()), budget.reset();
  if (!s) throw pim::HelperError(pim::ErrorCode::failed);
  bind(s.get(), {chat ? Parameter(*chat) : Parameter(std::monostate{})});
  Budget left{budget.value_or(0)};
  if (budget) sqlite3_progress_handler(handle_, budgetCheckInterval, spend, &left);
  struct Unset {
    sqlite3* db;
    bool on;
    ~Unset() {
      if (on) sqlite3_progress_handler(db, 0, nullptr, nullptr);
    }
  } unset{handle_, budget.has_value()};
  const bool inChatOrder = sqlite3_column_count(s.get()) > chatRowColumn;
  // The rows of the current message, by chat row id, until a row of another message comes.
  std::vector<std::pair<std::int64_t, Row>> group;
  std::int64_t groupMessage = 0;
  std::size_t given = 0;
  auto flush = [&] {
    std::stable_sort(group.begin(), group.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [chatRow, row] : group) {
      if (given == rowLimit || !take(row)) return false;
      ++given;
    }
    group.clear();
    return true;
  };
  for (;;) {
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE) {
      if (inChatOrder) flush();
      return true;
    }
    if (rc == SQLITE_INTERRUPT && budget && left.left < 0) return false;
    if (rc != SQLITE_ROW) throw pim::HelperError(pim::ErrorCode::failed);
    if (!inChatOrder) {
      if (!take(rowValues(s.get(), messageColumns))) return true;
      continue;
    }
    const std::int64_t message = sqlite3_column_int64(s.get(), messageRowColumn);
    if (!group.empty() && message != groupMessage && !flush()) return true;
    groupMessage = message;
    group.emplace_back(sqlite3_column_int64(s.get(), chatRowColumn), rowValues(s.get(), messageColumns));
  }
}

std::optional<std::string> Database::joinDateIndex() {
  {
    Statement trigger = prepare(handle_, dateTriggerStatement);
    if (!trigger || sqlite3_step(trigger.get()) != SQLITE_ROW) return std::nullopt;
  }
  std::vector<std::string> names;
  {
    Statement list = prepare(handle_, joinIndexesStatement);
    if (!list) return std::nullopt;
    while (sqlite3_step(list.get()) == SQLITE_ROW) {
      // A partial index holds only some of the rows.
      if (sqlite3_column_int(list.get(), indexListPartial) != 0) continue;
      auto name = textValue(rowValues(list.get(), indexListName + 1)[indexListName]);
      if (!name) continue;
      if (sqlite3_stricmp(name->c_str(), std::string(usualJoinDateIndex).c_str()) == 0)
        names.insert(names.begin(), *name);
      else
        names.push_back(*name);
    }
  }
  auto same = [](const unsigned char* a, std::string_view b) {
    return a != nullptr && sqlite3_stricmp(reinterpret_cast<const char*>(a), std::string(b).c_str()) == 0;
  };
  for (const std::string& name : names) {
    Statement info = prepare(handle_, "PRAGMA index_xinfo(" + quotedName(name) + ")");
    if (!info) continue;
    std::size_t matched = 0;
    while (matched < std::size(joinDateColumns) && sqlite3_step(info.get()) == SQLITE_ROW) {
      if (!same(sqlite3_column_text(info.get(), indexInfoName), joinDateColumns[matched])) break;
      if (matched == joinDateColumn && !same(sqlite3_column_text(info.get(), indexInfoCollation), binaryCollation))
        break;
      ++matched;
    }
    if (matched == std::size(joinDateColumns)) return name;
  }
  return std::nullopt;
}

bool Database::walkJoinDates(const std::string& index, const std::string& chat,
                             const std::function<bool(const Row&)>& take) {
  Statement s = prepare(handle_, joinDateStatement(index));
  if (!s) return false;
  bind(s.get(), {chat});
  for (;;) {
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE) return true;
    if (rc != SQLITE_ROW) throw pim::HelperError(pim::ErrorCode::failed);
    if (sqlite3_column_int(s.get(), agreesColumn) != 1) return false;
    if (!take(rowValues(s.get(), messageColumns))) return true;
  }
}

void Database::readChatWhole(const std::string& chat, const std::function<bool(const Row&)>& take) {
  std::vector<std::pair<std::int64_t, std::int64_t>> order;
  {
    Statement s = prepare(handle_, chatOrderStatement());
    if (!s) throw pim::HelperError(pim::ErrorCode::failed);
    bind(s.get(), {chat});
    for (int rc; (rc = sqlite3_step(s.get())) != SQLITE_DONE;) {
      if (rc != SQLITE_ROW) throw pim::HelperError(pim::ErrorCode::failed);
      order.emplace_back(sqlite3_column_int64(s.get(), orderMessageColumn),
                         sqlite3_column_int64(s.get(), orderChatColumn));
    }
  }
  Statement row = prepare(handle_, wholeRowStatement());
  if (!row) throw pim::HelperError(pim::ErrorCode::failed);
  for (const auto& [message, chatRow] : order) {
    sqlite3_reset(row.get());
    bind(row.get(), {message, chatRow});
    const int rc = sqlite3_step(row.get());
    if (rc == SQLITE_DONE) continue;
    if (rc != SQLITE_ROW) throw pim::HelperError(pim::ErrorCode::failed);
    if (!take(rowValues(row.get(), messageColumns))) return;
  }
}

void Database::messages(const std::optional<std::string>& chat, Plan plan, std::int64_t wanted,
                        const std::function<bool(const Row&)>& take, const std::function<void()>& restart) {
  if ((plan == Plan::chosen || plan == Plan::joinDate) && chat) {
    // Exact while every join row's date equals its message's: the walk checks each row it reads,
    // and at the first that differs the rows come again by the plans below.
    if (auto index = joinDateIndex()) {
      if (walkJoinDates(*index, *chat, take)) return;
      restart();
    }
  }
  if (plan == Plan::joinDate) plan = Plan::chosen;
  if (plan == Plan::chosen && chat) {
    const auto size = chatSize(*chat, chatFirstLargestChat + 1);
    if (size && *size >= wanted && *size <= chatFirstLargestChat) {
      // A smaller chat is walked too where the walk would pass fewer index entries than its own
      // budget allows (its newest messages are near, or the store is small: in a store of 10,000
      // messages a chat of 300 is found within 2,000 entries); else, or when the walk runs out,
      // it is read whole. A chat of fewer messages than wanted is always read whole: a walk would
      // pass the whole index.
      const auto distance = walkDistance(*chat, wanted);
      const std::int64_t budget = *size * budgetPerChatMessage;
      if (distance && *distance <= budget / walkInstructionsPerEntry) {
        if (runPlan(Plan::newestFirst, chat, budget, take)) return;
        restart();
      }
    } else if (size && *size > chatFirstLargestChat) {
      const auto distance = walkDistance(*chat, wanted);
      auto cutOff = [&](std::int64_t budget) { return distance && *distance > budget / walkInstructionsPerEntry; };
      if (!cutOff(firstWalkBudget) && runPlan(Plan::newestFirst, chat, firstWalkBudget, take)) return;
      // The walk ran out (or would have): what it took is dropped and the rows come again, by a
      // walk with the chat's own budget or whole from the chat.
      restart();
      const auto whole = chatSize(*chat, std::numeric_limits<std::int64_t>::max());
      if (whole && *whole * budgetPerChatMessage > firstWalkBudget && !cutOff(*whole * budgetPerChatMessage)) {
        if (runPlan(Plan::newestFirst, chat, *whole * budgetPerChatMessage, take)) return;
        restart();
      }
    }
    plan = Plan::chatFirst;
  }
  if (plan == Plan::chatFirst && chat) return readChatWhole(*chat, take);
  runPlan(plan == Plan::chosen ? Plan::newestFirst : plan, chat, std::nullopt, take);
}

std::vector<Row> Database::messageRows(const std::optional<std::string>& chat, Plan plan) {
  std::vector<Row> rows;
  messages(
      chat, plan, static_cast<std::int64_t>(rowLimit),
      [&](const Row& row) {
        rows.push_back(row);
        return true;
      },
      [&] { rows.clear(); });
  return rows;
}

}  // namespace MessagesApp
