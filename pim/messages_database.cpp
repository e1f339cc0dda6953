// The read-only connection to the Messages store and its statements.
#include "pim/messages.h"

#include "platform/process.h"
#include "platform/text.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

namespace MessagesApp {
namespace {

// Values in a row of the message statement.
constexpr std::size_t messageColumns = 10;

constexpr const char* probeStatement = "SELECT 1 FROM message LIMIT 1";
constexpr const char* beginStatement = "BEGIN";

constexpr std::string_view chatStatement = "SELECT ROWID, display_name, chat_identifier FROM chat WHERE guid = ?1";
constexpr std::string_view participantStatement =
    "SELECT h.id FROM chat_handle_join j JOIN handle h ON h.ROWID = j.handle_id\n"
    "WHERE j.chat_id = ?1 ORDER BY h.id";

// The plans below give the message statement's rows with the join order fixed, so that the
// planner's statistics (present in some stores, absent in others) cannot pick a plan that scans
// the whole history. They keep the statement's conditions word for word (the "?1 IS NULL" terms
// are settled by whether a chat is given) and its bound of 500 rows; rows of equal date come
// newest row first, then by chat, where the statement leaves their order open.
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
    s += ordinary;
    s += std::string("\n  AND ") + std::string(stillMember) + "\n";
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
  s += ordinary;
  s += std::string("\n  AND ") + std::string(stillMember) + "\n";
  s += deterministicOrder;
  s += rowBound;
  return s;
}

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

// Chats up to this size are read whole and sorted: that is never slow. Larger ones first walk the
// date index, within a budget of virtual-machine instructions proportional to the chat's size;
// a chat whose messages lie too far back runs out of it and is read whole after all. Measured on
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

struct Finalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

Statement prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return nullptr;
  }
  return Statement(s);
}

void bind(sqlite3_stmt* s, const std::vector<Parameter>& parameters) {
  const int count = sqlite3_bind_parameter_count(s);
  for (int i = 0; i < static_cast<int>(parameters.size()) && i < count; ++i) {
    const Parameter& p = parameters[static_cast<std::size_t>(i)];
    if (const auto* v = std::get_if<std::int64_t>(&p)) {
      sqlite3_bind_int64(s, i + 1, *v);
    } else if (const auto* t = std::get_if<std::string>(&p)) {
      // Bound with its length: a text holding U+0000 must not match the text cut at it.
      sqlite3_bind_text(s, i + 1, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(s, i + 1);
    }
  }
}

// Text of a column as the system's string from C text makes it: up to the first NUL, with
// ill-formed UTF-8 repaired to U+FFFD.
std::string columnText(const unsigned char* t) {
  std::string s(reinterpret_cast<const char*>(t));
  if (text::isValidUtf8(s)) return s;
  std::string repaired;
  text::forEachScalar(s, [&](char32_t c) { text::appendUtf8(repaired, c); });
  return repaired;
}

Value columnValue(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(s, i);
    case SQLITE_TEXT: {
      const unsigned char* t = sqlite3_column_text(s, i);
      if (t == nullptr) return std::monostate{};
      return columnText(t);
    }
    case SQLITE_BLOB: {
      const void* p = sqlite3_column_blob(s, i);
      const int n = sqlite3_column_bytes(s, i);
      if (n <= 0) return Blob{};
      if (p == nullptr) return std::monostate{};
      const auto* bytes = static_cast<const unsigned char*>(p);
      return Blob(bytes, bytes + n);
    }
    default:
      return std::monostate{};
  }
}

Row rowValues(sqlite3_stmt* s, int n) {
  Row row;
  row.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) row.push_back(columnValue(s, i));
  return row;
}

std::optional<std::string> textValue(const Value& v) {
  if (const auto* t = std::get_if<std::string>(&v)) return *t;
  return std::nullopt;
}

bool sameTexts(const std::vector<std::string>& a, const Json& b) {
  if (!b.is_array() || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!b[i].is_string() || !text::canonicallyEqual(a[i], b[i].get_ref<const std::string&>())) return false;
  }
  return true;
}

std::string homeStorePath() {
  auto home = process::homeFolder();
  if (!home) throw pim::HelperError(pim::ErrorCode::denied);
  std::string path = *home;
  if (path.empty() || path.back() != '/') path += '/';
  path += storePath;
  return path;
}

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

Database::Database() : Database(homeStorePath()) {}

Database::Database(const std::string& path) {
  int rc = sqlite3_open_v2(path.c_str(), &handle_, SQLITE_OPEN_READONLY, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(handle_, probeStatement, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(handle_);
    handle_ = nullptr;
    throw pim::HelperError(pim::ErrorCode::denied);
  }
}

Database::~Database() { sqlite3_close(handle_); }

std::vector<Row> Database::query(std::string_view sql, const std::vector<Parameter>& parameters) {
  Statement s = prepare(handle_, sql);
  if (!s) throw pim::HelperError(pim::ErrorCode::failed);
  bind(s.get(), parameters);
  std::vector<Row> rows;
  for (;;) {
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE) return rows;
    if (rc != SQLITE_ROW) throw pim::HelperError(pim::ErrorCode::failed);
    rows.push_back(rowValues(s.get(), sqlite3_column_count(s.get())));
  }
}

std::optional<Database::ChatRow> Database::chatRow(std::string_view guid) {
  auto rows = query(chatStatement, {std::string(guid)});
  if (rows.empty()) return std::nullopt;
  const Row& first = rows.front();
  const auto* rowid = std::get_if<std::int64_t>(&first[0]);
  if (rowid == nullptr) return std::nullopt;
  Json people = Json::array();
  for (const Row& r : query(participantStatement, {*rowid})) {
    if (auto id = textValue(r[0])) people.push_back(std::move(*id));
  }
  return ChatRow{*rowid, Json{{"id", guid}, {"name", chatName(first[1], first[2])}, {"people", std::move(people)}}};
}

std::optional<Json> Database::chat(std::string_view guid) {
  auto row = chatRow(guid);
  if (!row) return std::nullopt;
  return std::move(row->record);
}

std::string Database::statementFor(Plan plan, bool oneChat) {
  switch (plan) {
    case Plan::asWritten:
      return std::string(messageStatement);
    case Plan::chatFirst:
      return oneChat ? chatFirstStatement() : newestFirstStatement(false);
    case Plan::newestFirst:
    case Plan::chosen:
      break;
  }
  return newestFirstStatement(oneChat);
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

void Database::messages(const std::optional<std::string>& chat, Plan plan, const std::function<bool(const Row&)>& take,
                        const std::function<void()>& restart) {
  if (plan == Plan::chosen && chat) {
    const auto size = chatSize(*chat, chatFirstLargestChat + 1);
    if (size && *size > chatFirstLargestChat) {
      if (runPlan(Plan::newestFirst, chat, firstWalkBudget, take)) return;
      // The walk ran out: what it took is dropped and the rows come again, by a walk with the
      // chat's own budget or whole from the chat.
      restart();
      const auto whole = chatSize(*chat, std::numeric_limits<std::int64_t>::max());
      if (whole && *whole * budgetPerChatMessage > firstWalkBudget) {
        if (runPlan(Plan::newestFirst, chat, *whole * budgetPerChatMessage, take)) return;
        restart();
      }
    }
    plan = Plan::chatFirst;
  }
  runPlan(plan == Plan::chosen ? Plan::newestFirst : plan, chat, std::nullopt, take);
}

std::vector<Row> Database::messageRows(const std::optional<std::string>& chat, Plan plan) {
  std::vector<Row> rows;
  messages(
      chat, plan, [&](const Row& row) { rows.push_back(row); return true; }, [&] { rows.clear(); });
  return rows;
}

Json Database::recent(const std::optional<std::string>& chat, const std::optional<std::vector<std::string>>& approved,
                      std::int64_t limit, Plan plan) {
  if (chat) {
    if (sqlite3_exec(handle_, beginStatement, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw pim::HelperError(pim::ErrorCode::target);
    auto row = chatRow(*chat);
    if (!row) throw pim::HelperError(pim::ErrorCode::target);
    if (!approved || !sameTexts(*approved, row->record["people"])) throw pim::HelperError(pim::ErrorCode::target);
  }
  Json records = Json::array();
  if (limit <= 0) return records;
  messages(
      chat, plan,
      [&](const Row& row) {
        if (auto record = decodeMessage(row)) records.push_back(std::move(*record));
        return static_cast<std::int64_t>(records.size()) < limit;
      },
      [&] { records = Json::array(); });
  return records;
}

std::optional<Json> decodeMessage(const Row& v) {
  if (v.size() < messageColumns) return std::nullopt;
  auto guid = textValue(v[0]);
  auto chatGuid = textValue(v[7]);
  if (!guid || !chatGuid) return std::nullopt;
  std::string body;
  if (auto t = textValue(v[1]); t && !isBlank(*t)) {
    body = std::move(*t);
  } else if (const auto* blob = std::get_if<Blob>(&v[2])) {
    auto decoded = attributedText(*blob);
    if (!decoded || isBlank(*decoded)) return std::nullopt;
    body = std::move(*decoded);
  } else {
    return std::nullopt;
  }
  std::string from;
  if (const auto* mine = std::get_if<std::int64_t>(&v[3]); mine && *mine != 0) {
    from = "me";
  } else if (auto sender = textValue(v[6])) {
    from = std::move(*sender);
  }
  const bool truncated = text::utf16Length(body) > maxText;
  // Built member by member in key order (the order objects keep): the initializer-list form costs
  // more than reading the row.
  Json record(Json::value_t::object);
  auto& fields = record.get_ref<Json::object_t&>();
  Json chat(Json::value_t::object);
  auto& chatFields = chat.get_ref<Json::object_t&>();
  chatFields.emplace_hint(chatFields.end(), "id", std::move(*chatGuid));
  chatFields.emplace_hint(chatFields.end(), "name", chatName(v[8], v[9]));
  fields.emplace_hint(fields.end(), "chat", std::move(chat));
  fields.emplace_hint(fields.end(), "from", std::move(from));
  fields.emplace_hint(fields.end(), "id", std::move(*guid));
  const auto* date = std::get_if<std::int64_t>(&v[4]);
  if (auto sentAt = appleDate(date ? std::optional<std::int64_t>(*date) : std::nullopt))
    fields.emplace_hint(fields.end(), "sentAt", std::move(*sentAt));
  fields.emplace_hint(fields.end(), "service", textValue(v[5]).value_or(""));
  fields.emplace_hint(fields.end(), "text", truncated ? pim::clipped(body, maxText) : std::move(body));
  fields.emplace_hint(fields.end(), "truncated", truncated);
  return record;
}

}  // namespace MessagesApp
