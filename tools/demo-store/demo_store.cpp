// Makes the demo's Messages store: pim-demo-store <world.json> creates <folder of the world>/home
// with Library/Messages/chat.db (the real schema, a few conversations) and names that home in the
// world file, so the demo's pim-helper runs read it.
#include "tools/messages-store/store.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace {

constexpr std::int64_t morning = 794'739'600;  // 2026-03-09T09:00:00Z in seconds since 2001

std::int64_t minutesBefore(int minutes) { return pimtest::nanoseconds(morning - minutes * 60); }

// Makes the store and names its home in the world file; throws when either cannot be written.
void makeDemo(const char* worldArgument) {
  namespace fs = std::filesystem;
  const fs::path worldPath = fs::absolute(worldArgument);
  const fs::path home = worldPath.parent_path() / "home";
  const fs::path folder = home / "Library" / "Messages";
  fs::create_directories(folder);
  for (const char* name : {"chat.db", "chat.db-wal", "chat.db-shm"}) fs::remove(folder / name);

  {
    pimtest::Store s((folder / "chat.db").string());
    s.begin();
    const auto alice = s.handle("+15550101");
    const auto bob = s.handle("bob@example.com");
    const auto carol = s.handle("carol@example.com");
    const auto dentist = s.handle("+15550199", "SMS");
    const auto direct = s.chat("iMessage;-;+15550101", {alice});
    const auto crew = s.chat("iMessage;+;chat493021", {alice, bob}, "Climbing crew", "chat493021");
    const auto sms = s.chat("SMS;-;+15550199", {dentist});
    s.message({.guid = "D1", .text = "Reminder: cleaning tomorrow at 10:30. Reply C to confirm.", .date = minutesBefore(900),
               .handle = dentist, .service = "SMS"}, {sms});
    s.message({.guid = "D2", .text = "C", .fromMe = true, .date = minutesBefore(890), .service = "SMS"}, {sms});
    s.message({.guid = "C1", .text = "Who's in for Thursday?", .date = minutesBefore(300), .handle = carol}, {crew});
    s.message({.guid = "C2", .body = pimtest::archivedBody("Me! 6pm at the usual wall?"), .date = minutesBefore(200),
               .handle = bob}, {crew});
    s.message({.guid = "C3", .text = "Bob renamed the conversation", .date = minutesBefore(199), .handle = bob,
               .itemType = 2}, {crew});
    s.message({.guid = "C4", .text = "Count me in", .fromMe = true, .date = minutesBefore(120)}, {crew});
    s.message({.guid = "C5", .text = "Loved \"Count me in\"", .date = minutesBefore(119), .handle = alice,
               .associatedType = 2000}, {crew});
    s.message({.guid = "A1", .text = "Are we still on for lunch?", .date = minutesBefore(45), .handle = alice}, {direct});
    s.message({.guid = "A2", .text = "\xEF\xBF\xBC", .body = pimtest::archivedBody("\xEF\xBF\xBC Menu attached"),
               .date = minutesBefore(44), .handle = alice}, {direct});
    s.message({.guid = "A3", .body = pimtest::archivedBody("Yes, 12:30 at the corner place \xF0\x9F\x8C\xAE"),
               .fromMe = true, .date = minutesBefore(30)}, {direct});
    s.commit();
  }

  nlohmann::json world = nlohmann::json::object();
  if (std::ifstream in(worldPath); in) world = nlohmann::json::parse(in, nullptr, false);
  if (!world.is_object()) world = nlohmann::json::object();
  world["home"] = home.string();
  std::ofstream out(worldPath);
  out << world.dump(2) << "\n";
  if (!out.flush()) throw std::runtime_error("cannot write " + worldPath.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pim-demo-store <world.json>\n";
    return 2;
  }
  // Every failure, of the folders, the store or the world file, is reported and ends with 1.
  try {
    makeDemo(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "pim-demo-store: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
