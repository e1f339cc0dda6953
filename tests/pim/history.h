// A synthetic message history shaped like a user's, for differential tests and benchmarks: many
// chats of skewed sizes, group chats with departed members, archived bodies without text,
// reactions and group events, messages in two chats or in none, nanosecond dates.
#pragma once

#include "tools/messages-store/store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pimtest {

struct HistoryShape {
  std::int64_t messages = 10'000;
  int chats = 60;
  int handles = 120;
  std::uint64_t seed = 1;
  // Chats given a fixed size, spread evenly over the whole history (the rest share what is left
  // by a skewed draw).
  std::vector<std::int64_t> fixedChats;
  double fixedSpan = 1.0;        // the share of the history, from its start, they are spread over
  double archivedOnly = 0.3;     // text NULL, body archived
  double blank = 0.03;           // neither text nor usable body
  double reactions = 0.05;       // associated_message_type 2000..2005
  double events = 0.01;          // item_type 1..3
  double inTwoChats = 0.01;
  double inNoChat = 0.005;
  double fromMe = 0.4;
  double departed = 0.2;         // chance a group member has left (their old messages stay)
  int equalDateRun = 1;          // messages sharing each date (1: all dates differ)
  bool secondsDates = false;     // dates in seconds (old systems) instead of nanoseconds
};

struct History {
  std::vector<std::string> chatGuids;          // by chat, ROWID order
  std::vector<std::string> fixedChatGuids;     // the fixed-size chats
  std::vector<std::vector<std::string>> people; // each chat's participants as "chat" answers them
};

// Fills the store (one transaction) and returns what tests need to ask for.
History fillHistory(Store& store, const HistoryShape& shape);

}  // namespace pimtest
