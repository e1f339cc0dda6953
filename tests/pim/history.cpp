/*
 * Fills a message store with random but repeatable chats and messages, in one transaction. Handles
 * come first, then chats drawn from them, then a plan that assigns slots of the history to
 * fixed-size chats, and last the messages in date order. One generator seeded from the shape feeds
 * all the draws, so adding, dropping or reordering a draw changes what is generated after it.
 */
#include "tests/pim/history.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace pimtest {

History fillHistory(Store& store, const HistoryShape& shape) {
  std::mt19937_64 random(shape.seed);
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
  History history;
  store.begin();

  std::vector<std::int64_t> handles;
  for (int i = 0; i < shape.handles; ++i)
    handles.push_back(store.handle(i % 3 == 0 ? "person" + std::to_string(i) + "@example.com"
                                              : "+1555" + std::to_string(1000000 + i)));

  struct ChatInfo {
    std::int64_t rowid;
    std::vector<std::int64_t> members;  // current participants
    std::vector<std::int64_t> senders;  // who ever wrote (members and departed)
  };
  std::vector<ChatInfo> chats;
  const int totalChats = shape.chats + static_cast<int>(shape.fixedChats.size());
  for (int i = 0; i < totalChats; ++i) {
    ChatInfo c;
    // Fixed chats follow the ordinary ones: with 60 ordinary chats, index 60 is fixedChats[0].
    const bool fixed = i >= shape.chats;
    const bool group = fixed ? shape.fixedChats[static_cast<std::size_t>(i - shape.chats)].group : i % 4 == 3;
    // A fixed group draws 4 to 9 handles and an ordinary one 2 to 7; repeats are dropped below, so
    // a group can end up smaller.
    const int size = group ? (fixed ? 4 : 2) + static_cast<int>(random() % 6) : 1;
    for (int k = 0; k < size; ++k) {
      std::int64_t h = handles[random() % handles.size()];
      if (std::find(c.senders.begin(), c.senders.end(), h) == c.senders.end()) c.senders.push_back(h);
    }
    // A group reduced to one distinct sender keeps that member, since the departure draw needs
    // more than one.
    for (std::int64_t h : c.senders)
      if (!(group && c.senders.size() > 1 && chance(shape.departed))) c.members.push_back(h);
    std::string guid = group ? "iMessage;+;chat" + std::to_string(100000 + i)
                             : std::string(i % 2 ? "SMS" : "iMessage") + ";-;" + std::to_string(1000 + i);
    c.rowid = store.chat(guid, c.members, group && i % 8 == 3 ? "Group " + std::to_string(i) : "");
    history.chatGuids.push_back(guid);
    if (i >= shape.chats) history.fixedChatGuids.push_back(guid);
    chats.push_back(std::move(c));
  }

  // Which chat each message goes to: fixed chats get exactly their size, spread evenly over their
  // share of the history (a taken slot passes to the next free one, or the previous one at the
  // end); the others share the rest by a skewed (Zipf-like) draw.
  std::vector<double> weights;
  for (int i = 0; i < shape.chats; ++i) weights.push_back(1.0 / std::pow(i + 1, 1.1));
  std::discrete_distribution<int> pick(weights.begin(), weights.end());
  std::vector<int> target(static_cast<std::size_t>(shape.messages), -1);
  for (std::size_t f = 0; f < shape.fixedChats.size(); ++f) {
    const FixedChat& fixed = shape.fixedChats[f];
    // For 10,000 messages, a share from 0.5 to 1.0 and 100 fixed messages, first and span are both
    // 5,000, so the wanted slots are 5000, 5050 and so on up to 9950.
    const auto first = static_cast<std::int64_t>(static_cast<double>(shape.messages) * fixed.from);
    const std::int64_t span = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(static_cast<double>(shape.messages) * (fixed.to - fixed.from)));
    // Capping n at the span keeps k * span / n different for each k.
    const std::int64_t n = std::min(fixed.messages, span);
    for (std::int64_t k = 0; k < n; ++k) {
      auto at = static_cast<std::size_t>(std::min<std::int64_t>(first + (k * span) / n, shape.messages - 1));
      auto free = at;
      while (free < target.size() && target[free] != -1) ++free;
      if (free == target.size()) {
        free = at;
        while (free > 0 && target[free] != -1) --free;
      }
      if (target[free] == -1) target[free] = shape.chats + static_cast<int>(f);
    }
  }

  const std::int64_t start = 500'000'000;  // 2016-11-05 in seconds since 2001
  std::int64_t seconds = start;
  for (std::int64_t i = 0; i < shape.messages; ++i) {
    // With a run of 3, messages 0 to 2 share one time and message 3 moves it on by 1 to 600
    // seconds.
    if (i % shape.equalDateRun == 0) seconds += 1 + static_cast<std::int64_t>(random() % 600);
    int c = target[static_cast<std::size_t>(i)];
    if (c < 0) c = pick(random);
    const ChatInfo& chat = chats[static_cast<std::size_t>(c)];
    Message m;
    m.guid = std::string("G").append(std::to_string(shape.seed)).append("-").append(std::to_string(i));
    m.fromMe = chance(shape.fromMe);
    // The user's own message carries the other person's handle in a chat with one sender, and 0
    // where there are several.
    m.handle =
        m.fromMe ? (chat.senders.size() == 1 ? chat.senders[0] : 0) : chat.senders[random() % chat.senders.size()];
    m.date = shape.secondsDates ? seconds : nanoseconds(seconds) + static_cast<std::int64_t>(random() % 1000) * 1000;
    // Drops the random fraction, under a millisecond, that would make the dates of a run differ.
    if (shape.equalDateRun > 1) m.date = shape.secondsDates ? seconds : nanoseconds(seconds);
    const std::string words = "message " + std::to_string(i) + " about the plan for " + std::to_string(i % 97);
    if (chance(shape.blank)) {
      // About half of the blanks hold only U+FFFC, the object replacement character, and the
      // others have no text; neither kind gets a body.
      m.text = chance(0.5) ? std::optional<std::string>("\xEF\xBF\xBC") : std::nullopt;
    } else if (chance(shape.archivedOnly)) {
      m.body = archivedBody(words);
    } else {
      m.text = words;
      m.body = archivedBody(words);
    }
    if (chance(shape.reactions)) m.associatedType = 2000 + static_cast<int>(random() % 6);
    if (chance(shape.events)) m.itemType = 1 + static_cast<int>(random() % 3);
    std::vector<std::int64_t> in{chat.rowid};
    if (chance(shape.inTwoChats)) in.push_back(chats[random() % chats.size()].rowid);
    if (chance(shape.inNoChat)) in.clear();
    // The second chat is drawn from all chats and may be the first again, so the repeat is
    // dropped.
    if (in.size() == 2 && in[0] == in[1]) in.pop_back();
    store.message(m, in);
  }
  store.commit();

  for (const auto& c : chats) {
    std::vector<std::string> people;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(store.db(),
                       "SELECT h.id FROM chat_handle_join j JOIN handle h ON h.ROWID = j.handle_id "
                       "WHERE j.chat_id = ?1 ORDER BY h.id",
                       -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, c.rowid);
    while (sqlite3_step(s) == SQLITE_ROW) people.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    history.people.push_back(std::move(people));
  }
  return history;
}

}  // namespace pimtest
