// Runs the built pim-helper as the host app does, against a home folder of its own that can hold a
// Messages store, with a world file naming that home, or naming a JSON description of the store
// (docs/world-pim.md#a-store-described-in-json) that the simulated Messages builds the store from.
#pragma once

#include "platform/json.h"
#include "tests/support/child.h"
#include "tools/messages-store/store.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pimtest {

struct Answer {
  Json json;        // the answer line parsed
  std::string out;  // all of standard output
  std::string err;  // all of standard error
  int status = -1;
};

// Runs pim-helper with `args` and `input` on standard input, under `env`.
Answer runHelper(const std::vector<std::string>& args, std::string_view input,
                 const std::map<std::string, std::string>& env);

// Checks what every run must hold: exactly one line, status 0, nothing on standard error.
void expectOneLine(const Answer& answer);

// A description of tests/pim/fixtures/<name>.
Json fixture(const std::string& name);

// The world's `messages`: automation allowed, and Messages showing two chats live: `direct` with
// Alice (+15550101) and `group` with Alice and Bob (bob@example.com).
Json aliceAndBobLive(const std::string& direct, const std::string& group);

// A home folder with Library/Messages, its store and a world file.
class MessagesHome {
 public:
  MessagesHome();
  const std::string& home() const { return home_; }
  // The store of this home (not the one a description builds).
  std::string storePath() const { return home_ + "/Library/Messages/chat.db"; }

  // The world names `description` with "messagesStore" instead of this home: each run has the
  // simulated Messages build the store from it, and what Messages sends is added to it. A
  // description the builder refuses fails the test here, with the builder's reason.
  void describe(const Json& description);
  // Writes the described store into this home now, for a test that reads or changes the store's
  // file itself; the world keeps naming the home.
  void writeDescribed(const Json& description);

  // The store of this home through a writer, created with the real schema on first use and kept
  // open as Messages keeps its store: for what a description cannot say (a missing table, index or
  // trigger, corrupt rows, rows in a log nobody has checkpointed).
  Store& store();
  // Adds the described rows through that writer, which stays open with them in its log.
  void fill(const Json& description);
  // The description the world names, as the last run left it (null when there is none).
  Json described() const;
  // Closes the store's writer (checkpointing its log).
  void closeStore() { store_.reset(); }

  // Runs `messages <command>` with the argument object and returns the answer line's JSON.
  Json ask(const std::string& command, const Json& arguments);
  Json askRaw(const std::string& command, std::string_view rawInput);
  // The world file as the last run left it.
  Json worldAfter() const;

  Json world;  // written before each run; "home" names this home

 private:
  e2e::TempDir dir_;
  std::string home_;
  std::string worldPath_;
  std::unique_ptr<Store> store_;
};

}  // namespace pimtest
