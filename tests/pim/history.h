// A synthetic message history shaped like a user's, for differential tests and benchmarks: many
// chats of skewed sizes, group chats with departed members, archived bodies without text,
// reactions and group events, messages in two chats or in none, nanosecond dates.
#pragma once

#include "tools/messages-store/store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pimtest {

// A chat given a fixed size, its messages spread evenly over a share of the history.
struct FixedChat {
  std::int64_t messages;
  double from = 0.0;   // where its share starts (0: the oldest message, 1: the newest)
  double to = 1.0;     // where it ends
  bool group = false;  // a group chat (several senders, some departed) instead of one-to-one
};

struct HistoryShape {
  std::int64_t messages = 10'000;
  int chats = 60;
  int handles = 120;
  std::uint64_t seed = 1;
  // Chats given a fixed size (the rest share what is left by a skewed draw). Each is placed in
  // turn: a message slot already taken goes to the next free one, so place the chats whose place
  // matters (a dormant one) first.
  std::vector<FixedChat> fixedChats;
  double archivedOnly = 0.3;  // text NULL, body archived
  double blank = 0.03;        // neither text nor usable body
  double reactions = 0.05;    // associated_message_type 2000..2005
  double events = 0.01;       // item_type 1..3
  double inTwoChats = 0.01;
  double inNoChat = 0.005;
  double fromMe = 0.4;
  double departed = 0.2;      // chance a group member has left (their old messages stay)
  int equalDateRun = 1;       // messages sharing each date (1: all dates differ)
  bool secondsDates = false;  // dates in seconds (old systems) instead of nanoseconds
};

struct History {
  std::vector<std::string> chatGuids;            // by chat, ROWID order
  std::vector<std::string> fixedChatGuids;       // the fixed-size chats
  std::vector<std::vector<std::string>> people;  // each chat's participants as "chat" answers them
};

// Fills the store (one transaction) and returns what tests need to ask for.
History fillHistory(Store& store, const HistoryShape& shape);

}  // namespace pimtest
