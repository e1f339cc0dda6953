#include "tools/messages-store/store.h"

#include <filesystem>
#include <stdexcept>

namespace pimtest {

extern const std::string_view schemaText;  // schema_sql.cpp, made from messages-store-schema.sql

namespace {

void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db, sql);
  return s;
}

void bindText(sqlite3_stmt* s, int i, const std::optional<std::string>& t) {
  if (t)
    sqlite3_bind_text(s, i, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
  else
    sqlite3_bind_null(s, i);
}

// The schema made once, in memory, for every new store to copy: creating its tables, indexes and
// triggers statement by statement costs far more than copying the pages they leave.
class SchemaTemplate {
 public:
  SchemaTemplate() {
    check(sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), db_, "open");
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, std::string(schemaText).c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    if (rc != SQLITE_OK) throw std::runtime_error(message);
    sqlite3_stmt* version = prepare(db_, "PRAGMA schema_version");
    if (sqlite3_step(version) == SQLITE_ROW) schemaVersion_ = sqlite3_column_int64(version, 0);
    sqlite3_finalize(version);
  }
  ~SchemaTemplate() { sqlite3_close(db_); }
  SchemaTemplate(const SchemaTemplate&) = delete;
  SchemaTemplate& operator=(const SchemaTemplate&) = delete;

  // Gives the empty store `db` the schema's pages: the same pages, page for page, as its statements
  // leave. An in-memory database keeps no write-ahead log, so the store is put in WAL mode
  // afterwards, as the schema's own pragma puts a new file; and the copy counts one change of the
  // schema where the statements count one each, so the schema version is set to theirs. Only the
  // file's change counter, which no query reads, then differs from theirs.
  void copyInto(sqlite3* db) const {
    sqlite3_backup* backup = sqlite3_backup_init(db, "main", db_, "main");
    if (backup == nullptr) throw std::runtime_error(std::string("schema copy: ") + sqlite3_errmsg(db));
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("schema copy: ") + sqlite3_errstr(rc));
    // The version is set before the journal mode: the connection reads the schema again after each
    // change of the version, so set first, it is read once, by the journal mode's pragma.
    const std::string version = "PRAGMA schema_version=" + std::to_string(schemaVersion_);
    check(sqlite3_exec(db, version.c_str(), nullptr, nullptr, nullptr), db, "schema version");
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db, "journal mode");
  }

 private:
  sqlite3* db_ = nullptr;
  std::int64_t schemaVersion_ = 0;
};

const SchemaTemplate& schemaTemplate() {
  static const SchemaTemplate made;
  return made;
}

}  // namespace

std::string schemaSql() { return std::string(schemaText); }

Bytes archivedBody(std::string_view text) {
  // streamtyped header and class chain, the string record, then the attribute runs.
  const std::string head(
      "\x04\x0bstreamtyped\x81\xe8\x03\x84\x01\x40\x84\x84\x84\x12NSAttributedString\x00"
      "\x84\x84\x08NSObject\x00\x85\x92\x84\x84\x84\x08NSString\x01\x94\x84\x01\x2b",
      73);
  Bytes b;
  auto append = [&](std::string_view bytes) {
    for (char c : bytes) b.push_back(static_cast<unsigned char>(c));
  };
  append(head);
  const std::size_t n = text.size();
  if (n < 0x80) {
    b.push_back(static_cast<unsigned char>(n));
  } else if (n <= 0xFFFF) {
    b.push_back(0x81);
    b.push_back(static_cast<unsigned char>(n & 0xFF));
    b.push_back(static_cast<unsigned char>(n >> 8));
  } else {
    b.push_back(0x82);
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<unsigned char>(n >> (8 * k)));
  }
  append(text);
  append(std::string_view("\x86\x84\x02iI\x01", 6));
  return b;
}

Store::Store(const std::string& path) {
  // A file already there is given the schema by its statements, which refuse one that has tables.
  std::error_code ec;
  const bool fresh = !std::filesystem::exists(path, ec) && !ec;
  check(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), db_, "open");
  if (fresh) {
    schemaTemplate().copyInto(db_);
  } else {
    exec(schemaSql());
  }
  insertMessage_ = prepare(db_,
                           "INSERT INTO message (guid, text, attributedBody, is_from_me, date, handle_id, item_type, "
                           "associated_message_type, service) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  insertJoin_ = prepare(db_, "INSERT INTO chat_message_join (chat_id, message_id, message_date) VALUES (?, ?, ?)");
}

Store::~Store() {
  sqlite3_finalize(insertMessage_);
  sqlite3_finalize(insertJoin_);
  sqlite3_close(db_);
}

void Store::exec(const std::string& sql) {
  char* error = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
  std::string message = error ? error : "";
  sqlite3_free(error);
  if (rc != SQLITE_OK) throw std::runtime_error(message);
}

std::int64_t Store::handle(const std::string& id, const std::string& service) {
  sqlite3_stmt* s = prepare(db_, "INSERT INTO handle (id, service) VALUES (?, ?)");
  bindText(s, 1, id);
  bindText(s, 2, service);
  check(sqlite3_step(s), db_, "handle");
  sqlite3_finalize(s);
  return sqlite3_last_insert_rowid(db_);
}

std::int64_t Store::chat(const std::string& guid, const std::vector<std::int64_t>& participants,
                         const std::string& displayName, std::optional<std::string> identifier) {
  sqlite3_stmt* s = prepare(
      db_,
      "INSERT INTO chat (guid, style, chat_identifier, service_name, display_name) VALUES (?, ?, ?, 'iMessage', ?)");
  bindText(s, 1, guid);
  sqlite3_bind_int(s, 2, participants.size() > 1 ? 43 : 45);
  if (!identifier) identifier = guid.substr(guid.rfind(';') + 1);
  bindText(s, 3, identifier);
  bindText(s, 4, displayName.empty() ? std::nullopt : std::optional<std::string>(displayName));
  check(sqlite3_step(s), db_, "chat");
  sqlite3_finalize(s);
  const std::int64_t rowid = sqlite3_last_insert_rowid(db_);
  for (std::int64_t h : participants) {
    sqlite3_stmt* j = prepare(db_, "INSERT INTO chat_handle_join (chat_id, handle_id) VALUES (?, ?)");
    sqlite3_bind_int64(j, 1, rowid);
    sqlite3_bind_int64(j, 2, h);
    check(sqlite3_step(j), db_, "chat_handle_join");
    sqlite3_finalize(j);
  }
  return rowid;
}

std::int64_t Store::message(const Message& m, const std::vector<std::int64_t>& chats) {
  sqlite3_stmt* s = insertMessage_;
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  bindText(s, 1, m.guid);
  bindText(s, 2, m.text);
  if (m.body)
    sqlite3_bind_blob(s, 3, m.body->data(), static_cast<int>(m.body->size()), SQLITE_TRANSIENT);
  else
    sqlite3_bind_null(s, 3);
  sqlite3_bind_int(s, 4, m.fromMe ? 1 : 0);
  if (m.date)
    sqlite3_bind_int64(s, 5, *m.date);
  else
    sqlite3_bind_null(s, 5);
  sqlite3_bind_int64(s, 6, m.handle);
  sqlite3_bind_int(s, 7, m.itemType);
  sqlite3_bind_int(s, 8, m.associatedType);
  bindText(s, 9, m.service);
  check(sqlite3_step(s), db_, "message");
  const std::int64_t rowid = sqlite3_last_insert_rowid(db_);
  for (std::int64_t c : chats) {
    sqlite3_stmt* j = insertJoin_;
    sqlite3_reset(j);
    sqlite3_bind_int64(j, 1, c);
    sqlite3_bind_int64(j, 2, rowid);
    if (m.date)
      sqlite3_bind_int64(j, 3, *m.date);
    else
      sqlite3_bind_int64(j, 3, 0);
    check(sqlite3_step(j), db_, "chat_message_join");
  }
  return rowid;
}

}  // namespace pimtest
