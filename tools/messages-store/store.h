// Stores shaped like a user's Messages store, for the demo, the tests and the benchmarks: the real
// tables, columns, indexes and triggers (messages-store-schema.sql beside this file), filled
// through a few helpers.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Tests fill messages with designated initializers and leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace pimtest {

using Bytes = std::vector<unsigned char>;

// An attributedBody as Messages archives it, holding `text`.
Bytes archivedBody(std::string_view text);

// Seconds since 2001 as the nanosecond dates of current systems.
constexpr std::int64_t nanoseconds(std::int64_t seconds) { return seconds * 1'000'000'000; }

struct Message {
  std::string guid;
  std::optional<std::string> text;
  std::optional<Bytes> body;
  bool fromMe = false;
  std::optional<std::int64_t> date;
  std::int64_t handle = 0;  // ROWID of the sender's handle, 0 for none
  int itemType = 0;
  int associatedType = 0;
  std::string service = "iMessage";
};

class Store {
 public:
  // Creates the store at `path` (its folder must exist) with the real schema, in WAL mode.
  explicit Store(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  std::int64_t handle(const std::string& id, const std::string& service = "iMessage");
  // A chat with its current participants (handle ROWIDs). `displayName` empty means NULL.
  std::int64_t chat(const std::string& guid, const std::vector<std::int64_t>& participants,
                    const std::string& displayName = "", std::optional<std::string> identifier = std::nullopt);
  // A message joined to each of `chats`.
  std::int64_t message(const Message& m, const std::vector<std::int64_t>& chats);

  void exec(const std::string& sql);
  void begin() { exec("BEGIN"); }
  void commit() { exec("COMMIT"); }
  // Gathers planner statistics (sqlite_stat1), as real stores often carry.
  void analyze() { exec("ANALYZE"); }
  sqlite3* db() { return db_; }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insertMessage_ = nullptr;
  sqlite3_stmt* insertJoin_ = nullptr;
};

// The schema text.
std::string schemaSql();

}  // namespace pimtest
