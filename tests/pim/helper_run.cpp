/*
 * Lets a test start the helper program as a child process and check the JSON line it answers. A
 * MessagesHome owns a temporary folder with a home and a world file; ask() goes through askRaw(),
 * which writes the public `world` to that file, runs the program and checks the answer. Changes to
 * `world` or a call of describe() therefore take effect at the next ask(), while store() works
 * directly on the database in the home.
 */
#include "tests/pim/helper_run.h"

#include "tools/messages-store/description.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifndef PIM_HELPER
#error PIM_HELPER names the built helper
#endif
#ifndef SOURCE_ROOT
#error SOURCE_ROOT names the source tree
#endif

namespace pimtest {

Answer runHelper(const std::vector<std::string>& args, std::string_view input,
                 const std::map<std::string, std::string>& env) {
  auto run = e2e::run(PIM_HELPER, args, env, input);
  Answer a;
  a.out = run.out;
  a.err = run.err;
  a.status = run.exit.status;
  auto lines = run.lines();
  // The last argument turns parse exceptions off: a malformed line becomes a discarded value,
  // which is not an object, so expectOneLine reports it with the output. With no line at all,
  // `json` stays null.
  if (!lines.empty()) a.json = Json::parse(lines.front(), nullptr, false);
  return a;
}

void expectOneLine(const Answer& a) {
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.err, "");
  // Stops here on empty output, where find() gives npos and size() - 1 wraps to the same value, so
  // the next check would pass.
  ASSERT_FALSE(a.out.empty());
  EXPECT_EQ(a.out.find('\n'), a.out.size() - 1) << a.out;
  EXPECT_TRUE(a.json.is_object()) << a.out;
  EXPECT_EQ(a.json.size(), 1u) << a.out;
}

MessagesHome::MessagesHome() {
  home_ = dir_.path() + "/home";
  std::filesystem::create_directories(home_ + "/Library/Messages");
  worldPath_ = dir_.path() + "/world.json";
  world = Json{{"home", home_}};
}

Json fixture(const std::string& name) {
  const std::string path = std::string(SOURCE_ROOT) + "/tests/pim/fixtures/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("no fixture " + path);
  return Json::parse(in);
}

Json aliceAndBobLive(const std::string& direct, const std::string& group) {
  const Json alice = {{"id", "p-alice"}, {"handle", "+15550101"}};
  const Json bob = {{"id", "p-bob"}, {"handle", "bob@example.com"}};
  return {{"automation", "allowed"},
          {"chats", {{{"id", direct}, {"participants", {alice}}}, {{"id", group}, {"participants", {alice, bob}}}}}};
}

namespace {

constexpr const char* descriptionFile = "store.json";  // beside the world file

}  // namespace

void MessagesHome::describe(const Json& description) {
  (void)parseDescription(description);  // throws DescriptionError, which says what and where
  // Reached only when the parse succeeds, so a refused description leaves the file and `world`
  // unchanged.
  dir_.write(descriptionFile, description.dump(2));
  world.erase("home");
  world["messagesStore"] = descriptionFile;
}

void MessagesHome::writeDescribed(const Json& description) { writeStore(parseDescription(description), storePath()); }

void MessagesHome::fill(const Json& description) { fillStore(parseDescription(description), store()); }

Json MessagesHome::described() const {
  const std::string path = dir_.path() + "/" + descriptionFile;
  if (!std::filesystem::exists(path)) return Json();
  return e2e::readWorld(path);
}

Store& MessagesHome::store() {
  if (!store_) store_ = std::make_unique<Store>(storePath());
  return *store_;
}

Json MessagesHome::ask(const std::string& command, const Json& arguments) { return askRaw(command, arguments.dump()); }

Json MessagesHome::askRaw(const std::string& command, std::string_view rawInput) {
  e2e::writeWorld(dir_, world);
  auto a = runHelper({"messages", command}, rawInput, {{"SIM_WORLD", worldPath_}, {"HOME", "/nonexistent"}});
  expectOneLine(a);
  return a.json;
}

Json MessagesHome::worldAfter() const { return e2e::readWorld(worldPath_); }

}  // namespace pimtest
