// Runs the built pim-helper as the host app does, against a home folder of its own that can hold a
// Messages store, with a world file naming that home.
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

// A home folder with Library/Messages, its store (created on first use) and a world file.
class MessagesHome {
 public:
  MessagesHome();
  const std::string& home() const { return home_; }
  std::string storePath() const { return home_ + "/Library/Messages/chat.db"; }
  // The store, created with the real schema on first use; kept open as Messages keeps it.
  Store& store();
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
