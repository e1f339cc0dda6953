// The messages application: reading conversations from the Messages store and sending one
// approved message through Messages itself.
#pragma once

#include "pim/frame.h"
#include "platform/json.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace MessagesApp {

// The largest text answered or sent, in UTF-16 code units.
inline constexpr std::size_t maxText = 4000;

// Path of the store below the home folder.
inline constexpr std::string_view storePath = "Library/Messages/chat.db";

// The AppleScript handler that sends: it repeats the store's check on the live conversation.
extern const std::string_view sendScript;

// One column value of a result row, by its storage class: integers, texts and blobs; floats and
// NULLs are absent (std::monostate).
using Blob = std::vector<unsigned char>;
using Value = std::variant<std::monostate, std::int64_t, std::string, Blob>;
using Row = std::vector<Value>;
// A statement parameter: absent values bind as NULL.
using Parameter = std::variant<std::monostate, std::int64_t, std::string>;

// Bodies and dates.
std::optional<std::string> attributedText(std::span<const unsigned char> body);
std::optional<std::string> appleDate(std::optional<std::int64_t> value);
std::string chatName(const Value& displayName, const Value& chatIdentifier);

// True when the text is empty after trimming the white-space set and U+FFFC.
bool isBlank(std::string_view text);

// Positions of the values in a row of the message statement, in the order of its select list.
enum class MessageColumn : std::size_t {
  guid,             // m.guid
  text,             // m.text
  attributedBody,   // m.attributedBody
  isFromMe,         // m.is_from_me
  date,             // m.date
  service,          // m.service
  sender,           // h.id: the sender's handle
  chatGuid,         // c.guid
  chatDisplayName,  // c.display_name
  chatIdentifier,   // c.chat_identifier
};
// Values in a row of the message statement.
inline constexpr std::size_t messageColumns = static_cast<std::size_t>(MessageColumn::chatIdentifier) + 1;

// The value of the column in a row of the message statement.
inline const Value& column(const Row& row, MessageColumn c) { return row[static_cast<std::size_t>(c)]; }

// The message record of a row of the message statement, or nothing when the row is dropped.
std::optional<Json> decodeMessage(const Row& row);

// How the rows of "recent" are fetched. `asWritten` runs the message statement exactly as the
// command defines it; `newestFirst` and `chatFirst` are plans with a fixed join order that give the
// same rows. `joinDate` walks one chat's join rows by their own date, where the store keeps that
// date equal to the message's, and falls back to the chosen plan otherwise; `chosen` uses it too.
enum class Plan { chosen, asWritten, newestFirst, chatFirst, joinDate };

// A read-only connection to the store, open for one command. The connection, the chat record and
// "recent" are in messages_database.cpp; the fetch plans (statementFor, runPlan, messages) in
// messages_plans.cpp; the statement helpers in messages_statement.h; record decoding in
// messages_records.cpp.
class Database {
 public:
  // Opens the store under the home folder and probes it; throws HelperError "denied".
  Database();
  // Opens the store at `path` (tests and tools).
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The chat record for the guid, or nothing when there is no such chat; throws "failed".
  std::optional<Json> chat(std::string_view guid);

  // The newest usable messages, of one chat when `chat` is given (whose people must equal
  // `approved`), else of all chats. Throws "target" or "failed".
  Json recent(const std::optional<std::string>& chat, const std::optional<std::vector<std::string>>& approved,
              std::int64_t limit, Plan plan = Plan::chosen);

  // Values of every row of a statement (tests compare plans with it).
  std::vector<Row> query(std::string_view sql, const std::vector<Parameter>& parameters);

  // All rows (at most 500) of the message statement by the plan, of one chat or of all chats,
  // without the chat check of `recent` (tests compare plans with it).
  std::vector<Row> messageRows(const std::optional<std::string>& chat, Plan plan = Plan::chosen);

 private:
  struct ChatRow {
    std::int64_t rowid;
    Json record;
  };
  std::optional<ChatRow> chatRow(std::string_view guid);
  // The chat's number of messages, counted up to `upTo`.
  std::optional<std::int64_t> chatSize(const std::string& chat, std::int64_t upTo);
  static std::string statementFor(Plan plan, bool oneChat);
  // The name of the join table's index on (chat_id, message_date, message_id), when the store also
  // carries the trigger that keeps message_date equal to the message's date; else nothing.
  std::optional<std::string> joinDateIndex();
  // Walks the chat's join rows by that index, newest first, handing each row to `take` until it
  // answers false or the rows end (true); false at the first row read whose join date differs
  // from its message's. Throws "failed".
  bool walkJoinDates(const std::string& index, const std::string& chat, const std::function<bool(const Row&)>& take);
  // Reads the chat's dates and row ids first, then whole rows only as `take` asks for them.
  void readChatWhole(const std::string& chat, const std::function<bool(const Row&)>& take);
  // Steps the plan's statement, handing each row to `take` until it answers false or the rows
  // end (true), or until the budget of instructions runs out (false). Throws "failed".
  bool runPlan(Plan plan, const std::optional<std::string>& chat, std::optional<std::int64_t> budget,
               const std::function<bool(const Row&)>& take);
  // About how many entries of the date index a walk passes to find the chat's `rows` newest.
  std::optional<std::int64_t> walkDistance(const std::string& chat, std::int64_t rows);
  // The message rows in the statement's order by the plan; about `wanted` of them are taken;
  // `restart` drops what `take` was given when the rows must come again by another plan.
  void messages(const std::optional<std::string>& chat, Plan plan, std::int64_t wanted,
                const std::function<bool(const Row&)>& take, const std::function<void()>& restart);

  sqlite3* handle_ = nullptr;
};

// The message statement exactly as "recent" defines it.
extern const std::string_view messageStatement;

// Sends the text into the one-to-one chat whose only participant is the recipient.
void send(const std::string& chat, const std::string& text, const std::string& recipient);

// The last step of `send`, once the store has approved the chat: runs the send handler in
// Messages with chat, text and recipient as the event's parameters. Throws "denied" when the user
// refuses the automation and "failed" for any other error.
void runSendHandler(const std::string& chat, const std::string& text, const std::string& recipient);

}  // namespace MessagesApp
