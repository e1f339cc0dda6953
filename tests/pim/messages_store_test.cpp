// "messages access", "chat" and "recent" against stores that are missing, damaged or hold values of
// unexpected kinds: the answers of the rules or "denied"/"failed", one line, exit status 0.
#include "tests/pim/helper_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace pimtest {
namespace {

// The date of the described messages; where many are made, each adds its index, which keeps the
// dates distinct and rising.
constexpr std::int64_t base = 700'000'000;

// Binary mode keeps the bytes exact for comparing and cutting. A file that cannot be opened reads
// as an empty string, so the store must be written before this is called.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// Replaces the whole file, creating it if needed. The view carries its own length, so zero bytes
// inside a store are written like any others.
void writeBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

TEST(MessagesStore, AccessOpensAndProbesTheStore) {
  MessagesHome home;
  EXPECT_EQ(home.askRaw("access", ""), (Json{{"error", "denied"}})) << "no store";
  // An empty description still makes the tables, so access succeeds over a store without a single
  // row.
  home.describe(Json::object());
  EXPECT_EQ(home.askRaw("access", ""), (Json{{"ok", true}}));
  EXPECT_EQ(home.askRaw("access", "[]"), (Json{{"error", "failed"}})) << "the argument object is read first";
}

TEST(MessagesStore, WithoutAHomeInTheWorldThereIsNoStore) {
  // HOME names a folder holding a valid store with a message; a world without "home" must not
  // reach it, and answers exactly as a home without any store does.
  MessagesHome real;
  real.writeDescribed({{"chats", {{{"guid", "iMessage;-;+15550101"}, {"members", {"+15550101"}}}}},
                       {"messages",
                        {{{"guid", "private"},
                          {"chat", "iMessage;-;+15550101"},
                          {"from", "+15550101"},
                          {"date", base},
                          {"text", "not for tests"}}}}});
  // Supplies the reference answer for each command, which is also pinned to "denied" below, so the
  // two cannot drift together to something else.
  MessagesHome unopenable;  // a home with no store at all
  e2e::TempDir dir;
  const std::string emptyWorld = e2e::writeWorld(dir, Json::object());
  struct Case {
    const char* command;
    std::string input;
  } cases[] = {
      {"access", ""},
      {"recent", "{}"},
      {"recent", R"({"chat":"iMessage;-;+15550101","people":["+15550101"]})"},
      {"chat", R"({"chat":"iMessage;-;+15550101","people":["+15550101"]})"},
  };
  for (const auto& k : cases) {
    const Json expected = unopenable.askRaw(k.command, k.input);
    EXPECT_EQ(expected, (Json{{"error", "denied"}})) << k.command << " " << k.input;
    // Two ways for the world to have no home: a world file without the key, and a path where no
    // world file exists.
    for (const std::string& world : {emptyWorld, std::string("/nonexistent/world.json")}) {
      // Calls runHelper directly because HOME has to come from one home and the world from
      // elsewhere.
      auto a = runHelper({"messages", k.command}, k.input, {{"HOME", real.home()}, {"SIM_WORLD", world}});
      expectOneLine(a);
      EXPECT_EQ(a.json, expected) << k.command << " " << k.input << " " << world;
    }
  }
  // The same store answers once the world names its home, so the runs above were refused for
  // the missing home alone.
  EXPECT_EQ(real.askRaw("access", ""), (Json{{"ok", true}}));
}

TEST(MessagesStore, DamagedOrForeignStoresAreDeniedOrFailed) {
  struct Case {
    std::string name;
    std::function<void(MessagesHome&)> prepare;
    // "denied" stands for a store that cannot be opened or probed, "failed" for one that passes
    // the probe but breaks on a later read. A case may therefore have access answer ok while the
    // other two fail.
    Json access, recent, chat;
  } cases[] = {
      {"not a database",
       [](MessagesHome& h) { writeBytes(h.storePath(), std::string(4096, 'x')); },
       {{"error", "denied"}},
       {{"error", "denied"}},
       {{"error", "denied"}}},
      {"empty file",
       [](MessagesHome& h) { writeBytes(h.storePath(), ""); },
       {{"error", "denied"}},
       {{"error", "denied"}},
       {{"error", "denied"}}},
      {"a folder",
       [](MessagesHome& h) { std::filesystem::create_directory(h.storePath()); },
       {{"error", "denied"}},
       {{"error", "denied"}},
       {{"error", "denied"}}},
      // By the writer from here: a description always makes every table, index and trigger.
      {"no message table",
       [](MessagesHome& h) {
         // The probe needs the message table, so even access is refused without it.
         h.store().exec("DROP TABLE message");
         h.closeStore();
       },
       {{"error", "denied"}},
       {{"error", "denied"}},
       {{"error", "denied"}}},
      {"no chat table",
       [](MessagesHome& h) {
         // The probe does not touch chat, so access still answers ok and the gap shows only when
         // recent and chat read the table.
         h.store().exec("DROP TRIGGER after_delete_on_chat; DROP TABLE chat");
         h.closeStore();
       },
       {{"ok", true}},
       {{"error", "failed"}},
       {{"error", "failed"}}},
      {"no handle table",
       [](MessagesHome& h) {
         // The chat itself exists, so "target", the answer for an unknown chat, cannot hide the
         // failure. It has no members, so no handle is needed to describe it.
         h.fill({{"chats", {{{"guid", "iMessage;-;+15550101"}, {"members", Json::array()}}}}});
         h.store().exec("DROP TABLE handle");
         h.closeStore();
       },
       {{"ok", true}},
       {{"error", "failed"}},
       {{"error", "failed"}}},
      {"no date index",
       [](MessagesHome& h) {
         // An index changes how SQLite finds rows, not which rows it finds. A query that demanded
         // one of these through INDEXED BY would fail in this case.
         h.store().exec("DROP INDEX message_idx_date; DROP INDEX chat_message_join_idx_message_date_id_chat_id");
         h.fill({{"chats", {{{"guid", "iMessage;-;+15550101"}, {"members", {"+15550101"}}}}},
                 {"messages",
                  {{{"guid", "m"},
                    {"chat", "iMessage;-;+15550101"},
                    {"from", "+15550101"},
                    {"date", base},
                    {"text", "still read"}}}}});
         h.closeStore();
       },
       {{"ok", true}},
       {{"ok", {"m"}}},
       {{"ok", {{"id", "iMessage;-;+15550101"}, {"name", "+15550101"}, {"people", {"+15550101"}}}}}},
  };
  for (auto& k : cases) {
    MessagesHome home;
    k.prepare(home);
    EXPECT_EQ(home.askRaw("access", ""), k.access) << k.name;
    Json recent = home.askRaw("recent", "");
    // Successful answers are cut down to the message ids, so the table above need not repeat whole
    // records; errors are compared as they are.
    if (recent.contains("ok")) {
      // Starting from an array keeps an empty result as [] instead of null.
      Json guids = Json::array();
      for (const Json& r : recent["ok"]) guids.push_back(r["id"]);
      recent["ok"] = guids;
    }
    EXPECT_EQ(recent, k.recent) << k.name;
    EXPECT_EQ(home.ask("chat", Json{{"chat", "iMessage;-;+15550101"}}), k.chat) << k.name;
  }
}

TEST(MessagesStore, ATruncatedStoreNeverCrashes) {
  MessagesHome home;
  Json messages = Json::array();
  // 3000 texts of 200 characters make at least 600,000 bytes, so each fixed cut below falls well
  // inside the file and size() - 4096 cannot wrap below zero.
  for (int i = 0; i < 3000; ++i)
    // Appended rather than "m" + string: g++ 12 warns falsely (-Wrestrict) on the latter at -O2.
    messages.push_back({{"guid", std::string("m").append(std::to_string(i))},
                        {"chat", "iMessage;-;+15550101"},
                        {"from", "+15550101"},
                        {"date", base + i},
                        {"text", std::string(200, static_cast<char>('a' + i % 26))}});
  home.writeDescribed(
      {{"chats", {{{"guid", "iMessage;-;+15550101"}, {"members", {"+15550101"}}}}}, {"messages", messages}});
  // Read once before the loop, because each round overwrites the store with a shorter piece of
  // this copy.
  const std::string whole = fileBytes(home.storePath());
  for (std::size_t keep :
       {std::size_t(100), std::size_t(4096), std::size_t(8192), whole.size() / 2, whole.size() - 4096}) {
    writeBytes(home.storePath(), std::string_view(whole).substr(0, keep));
    for (const char* command : {"access", "recent", "chat"}) {
      Json answer = home.ask(command, Json{{"chat", "iMessage;-;+15550101"}, {"people", {"+15550101"}}});
      // A cut may spare the part a command reads, so an ok is accepted without looking at its
      // value; an error must be one of the known codes.
      if (answer.contains("error")) {
        EXPECT_TRUE(answer["error"] == "denied" || answer["error"] == "failed" || answer["error"] == "target")
            << keep << " " << command << " " << answer.dump();
      }
    }
  }
}

// A store whose columns carry no declared types, so any value can sit anywhere: no description
// says one, nor a value of another kind.
void looseStore(const std::string& path, const std::vector<std::string>& inserts) {
  // The ASSERT macros return from the function they stand in, which therefore has to be void.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // A column without a declared type keeps each value in the kind it was inserted with. With an
  // INTEGER type, SQLite would turn the text '0' into the number 0, and the cases for unexpected
  // kinds would vanish.
  std::string sql =
      "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid, text, attributedBody, is_from_me, date, service,"
      " handle_id, item_type, associated_message_type);"
      "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, guid, display_name, chat_identifier);"
      "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id);"
      "CREATE TABLE chat_message_join (chat_id, message_id);"
      "CREATE TABLE chat_handle_join (chat_id, handle_id);";
  for (const auto& i : inserts) sql += i + ";";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(MessagesStore, ValuesOfUnexpectedKindsFollowTheRowRules) {
  MessagesHome home;
  // Five of the ten messages must not appear: 2 and 4 have no text guid, 3 has a blob for its text
  // and no attributedBody, 7 is in a chat without a guid, and 10 has a text item_type.
  looseStore(
      home.storePath(),
      {
          "INSERT INTO handle VALUES (1, 'alice'), (2, X'00'), (3, 42.5), (4, 'bob')",
          "INSERT INTO chat VALUES (1, 'c1', '', 'alice'), (2, NULL, 'No guid', NULL), (3, 'c3', X'41', 7),"
          " (4, 'c4', ' ', 'x')",
          "INSERT INTO chat_handle_join VALUES (1, 1), (1, 2), (1, 3), (1, 4), (3, 1), (4, 1)",
          "INSERT INTO message VALUES"
          " (1, 'plain', 'hi', NULL, 0, 1000, 'iMessage', 1, 0, 0),"
          " (2, NULL, 'no guid', NULL, 0, 999, 'iMessage', 1, 0, 0),"
          " (3, 'blob-text', X'6869', NULL, 0, 998, 'iMessage', 1, 0, 0),"
          " (4, X'67', 'blob guid', NULL, 0, 997, 'iMessage', 1, 0, 0),"
          " (5, 'text-date', 'when?', NULL, 0, 'yesterday', X'00', 1, 0, 0),"
          " (6, 'float-date', 'pi', NULL, 1.0, 3.14, 5, 2, 0, 0),"
          " (7, 'no-chat-guid', 'lost', NULL, 0, 996, 'iMessage', 1, 0, 0),"
          " (8, 'odd-chat', 'odd', NULL, 2, 995, 'iMessage', 1, 0, 0),"
          " (9, 'space-name', 'sp', NULL, 0, 994, NULL, 99, 0, 0),"
          " (10, 'text-kind', 'kind', NULL, 0, 993, 'iMessage', 1, '0', 0)",
          "INSERT INTO chat_message_join VALUES (1, 1), (1, 2), (1, 3), (1, 4), (1, 5), (1, 6), (2, 7), (3, 8), (4, 9),"
          " (1, 10)",
      });
  // An integer date counts seconds from the start of 2001 in UTC: 1000 is 16 minutes 40 seconds,
  // hence 00:16:40. A text or float date gives no sentAt. A service or sender that is missing or
  // not text becomes "". An is_from_me of 2 still means "me", but the float 1.0 does not. An empty
  // display name falls back to the chat identifier, as for c1, while a single space is kept as a
  // name, as for c4.
  Json records = home.ask("recent", Json::object()).at("ok");
  // Text sorts above numbers in descending order of date; a float date orders as a number; an
  // item_type of text '0' is not the number 0 in a column without a declared type.
  Json expected = Json::array({
      {{"id", "text-date"},
       {"chat", {{"id", "c1"}, {"name", "alice"}}},
       {"from", "alice"},
       {"text", "when?"},
       {"truncated", false},
       {"service", ""}},
      {{"id", "plain"},
       {"chat", {{"id", "c1"}, {"name", "alice"}}},
       {"from", "alice"},
       {"text", "hi"},
       {"truncated", false},
       {"service", "iMessage"},
       {"sentAt", "2001-01-01T00:16:40Z"}},
      {{"id", "odd-chat"},
       {"chat", {{"id", "c3"}, {"name", ""}}},
       {"from", "me"},
       {"text", "odd"},
       {"truncated", false},
       {"service", "iMessage"},
       {"sentAt", "2001-01-01T00:16:35Z"}},
      {{"id", "space-name"},
       {"chat", {{"id", "c4"}, {"name", " "}}},
       {"from", ""},
       {"text", "sp"},
       {"truncated", false},
       {"service", ""},
       {"sentAt", "2001-01-01T00:16:34Z"}},
      {{"id", "float-date"},
       {"chat", {{"id", "c1"}, {"name", "alice"}}},
       {"from", ""},
       {"text", "pi"},
       {"truncated", false},
       {"service", ""}},
  });
  EXPECT_EQ(records, expected);
  // Participants whose id is not text are left out; the order is SQLite's binary order.
  EXPECT_EQ(home.ask("chat", Json{{"chat", "c1"}}),
            (Json{{"ok", {{"id", "c1"}, {"name", "alice"}, {"people", {"alice", "bob"}}}}}));
  // Of the seven messages joined to c1, only plain, text-date and float-date pass the row rules.
  // The people given are the ones the chat command has just answered.
  EXPECT_EQ(home.ask("recent", Json{{"chat", "c1"}, {"people", {"alice", "bob"}}}).at("ok").size(), 3u);
}

TEST(MessagesStore, NothingIsEverWritten) {
  MessagesHome home;  // the store of the home, whose file must stay as it was
  home.writeDescribed(
      {{"chats", {{{"guid", "iMessage;-;+15550101"}, {"members", {"+15550101"}}}}},
       {"messages",
        {{{"guid", "m"}, {"chat", "iMessage;-;+15550101"}, {"from", "+15550101"}, {"date", base}, {"text", "hi"}}}}});
  // Taken after the store is written and before the first command, so any difference later comes
  // from the helper.
  const std::string before = fileBytes(home.storePath());
  // The live chat matches the store, which lets the send below run to its end.
  home.world["messages"] = {
      {"automation", "allowed"},
      {"chats", {{{"id", "iMessage;-;+15550101"}, {"participants", {{{"id", "p1"}, {"handle", "+15550101"}}}}}}}};
  // The answers of these three are not checked; they run only for what they might do to the file.
  home.askRaw("access", "");
  home.ask("recent", Json{{"chat", "iMessage;-;+15550101"}, {"people", {"+15550101"}}});
  home.ask("chat", Json{{"chat", "iMessage;-;+15550101"}});
  // This one must succeed, since a refused send would not show that a complete one leaves the
  // store alone.
  EXPECT_EQ(home.ask("send", Json{{"chat", "iMessage;-;+15550101"}, {"text", "x"}, {"recipient", "+15550101"}}),
            (Json{{"ok", true}}));
  EXPECT_EQ(fileBytes(home.storePath()), before);
  // SQLite keeps its rollback journal under this name while it writes, so one left behind would
  // betray a write that was begun.
  EXPECT_FALSE(std::filesystem::exists(home.storePath() + "-journal"));
}

TEST(MessagesChat, AnswersTheChatRecord) {
  MessagesHome home;
  // The members are listed out of order on purpose of the people check: bytewise, "+" sorts before
  // "A" and "A" before "z", so +15550102 comes first although it is described last.
  home.describe(Json::parse(R"({
    "handles": [{"id": "zed@example.com"}, {"id": "Amy@example.com"}, {"id": "+15550102"}],
    "chats": [
      {"guid": "iMessage;+;chat7", "name": "Family", "members": ["zed@example.com", "Amy@example.com", "+15550102"]},
      {"guid": "iMessage;-;+15550102", "members": ["+15550102"]},
      {"guid": "any;+;empty", "identifier": "", "members": []}
    ]
  })"));
  // Without a name the chat's identifier is used, and an empty identifier leaves the name "". Ids
  // are compared exactly, so other letter case is an unknown chat. The length 25 keeps the zero
  // and "junk" in the id; cut at the zero, it would be an existing chat and get a record.
  struct Case {
    Json arguments;
    Json answer;
  } cases[] = {
      {{{"chat", "iMessage;+;chat7"}},
       {{"ok",
         {{"id", "iMessage;+;chat7"},
          {"name", "Family"},
          {"people", {"+15550102", "Amy@example.com", "zed@example.com"}}}}}},
      {{{"chat", "iMessage;-;+15550102"}},
       {{"ok", {{"id", "iMessage;-;+15550102"}, {"name", "+15550102"}, {"people", {"+15550102"}}}}}},
      {{{"chat", "any;+;empty"}}, {{"ok", {{"id", "any;+;empty"}, {"name", ""}, {"people", Json::array()}}}}},
      {{{"chat", "iMessage;-;+15550103"}}, {{"error", "target"}}},
      {{{"chat", "IMESSAGE;+;CHAT7"}}, {{"error", "target"}}},
      {{{"chat", std::string("iMessage;-;+15550102\0junk", 25)}}, {{"error", "target"}}},
      {Json::object(), {{"error", "failed"}}},
      {{{"chat", nullptr}}, {{"error", "failed"}}},
      {{{"chat", {"iMessage;+;chat7"}}}, {{"error", "failed"}}},
  };
  for (const auto& k : cases) EXPECT_EQ(home.ask("chat", k.arguments), k.answer) << k.arguments.dump();
}

TEST(MessagesChat, AnInaccessibleStoreIsDeniedEvenWithoutArguments) {
  MessagesHome home;
  // Over a store that opens, a missing chat argument answers "failed"; here "denied" comes first.
  // The send command differs, as it refuses an empty text before it opens the store.
  EXPECT_EQ(home.askRaw("chat", ""), (Json{{"error", "denied"}}));
}

}  // namespace
}  // namespace pimtest
