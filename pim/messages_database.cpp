// The read-only connection to the Messages store: opening and probing it, the chat record, and
// "recent" over the rows the fetch plans give (messages_plans.cpp).
#include "pim/messages.h"
#include "pim/messages_statement.h"

#include "platform/process.h"
#include "platform/store.h"
#include "platform/text.h"

#include <sqlite3.h>

#include <mutex>

namespace MessagesApp {
namespace {

constexpr const char* probeStatement = "SELECT 1 FROM message LIMIT 1";
constexpr const char* beginStatement = "BEGIN";

constexpr std::string_view chatStatement = "SELECT ROWID, display_name, chat_identifier FROM chat WHERE guid = ?1";
// Positions of the values in a row of the chat statement.
enum class ChatColumn : std::size_t { rowid, displayName, chatIdentifier };

constexpr std::string_view participantStatement =
    "SELECT h.id FROM chat_handle_join j JOIN handle h ON h.ROWID = j.handle_id\n"
    "WHERE j.chat_id = ?1 ORDER BY h.id";
// The participant statement's one value: the handle's address.
constexpr std::size_t participantHandle = 0;

const Value& column(const Row& row, ChatColumn c) { return row[static_cast<std::size_t>(c)]; }

bool sameTexts(const std::vector<std::string>& a, const Json& b) {
  if (!b.is_array() || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!b[i].is_string() || !text::canonicallyEqual(a[i], b[i].get_ref<const std::string&>())) return false;
  }
  return true;
}

// Read-only, and without the connection's own mutex: a Database is used by one thread at a time
// (each command opens its own), and SQLite otherwise locks it on every call, each column read
// included.
constexpr int connectionFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;

// SQLite counts every allocation for its memory statistics under a global mutex; pim-helper reads
// no statistics. Settable only before SQLite starts (where it has started, as in a process that
// wrote a store first, the counting stays).
void configureStore() {
  static std::once_flag once;
  std::call_once(once, [] { (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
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

Database::Database() : Database(homeStorePath()) {}

Database::Database(const std::string& path) {
  configureStore();
  int rc = sqlite3_open_v2(path.c_str(), &handle_, connectionFlags, store::fileLayer());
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
  const auto* rowid = std::get_if<std::int64_t>(&column(first, ChatColumn::rowid));
  if (rowid == nullptr) return std::nullopt;
  Json people = Json::array();
  for (const Row& r : query(participantStatement, {*rowid})) {
    if (auto id = textValue(r[participantHandle])) people.push_back(std::move(*id));
  }
  const std::string name = chatName(column(first, ChatColumn::displayName), column(first, ChatColumn::chatIdentifier));
  return ChatRow{*rowid, Json{{"id", guid}, {"name", name}, {"people", std::move(people)}}};
}

std::optional<Json> Database::chat(std::string_view guid) {
  auto row = chatRow(guid);
  if (!row) return std::nullopt;
  return std::move(row->record);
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
      chat, plan, limit,
      [&](const Row& row) {
        if (auto record = decodeMessage(row)) records.push_back(std::move(*record));
        return static_cast<std::int64_t>(records.size()) < limit;
      },
      [&] { records = Json::array(); });
  return records;
}

}  // namespace MessagesApp
