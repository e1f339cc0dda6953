// The scripting layer of the simulated Mac: the send handler runs only for its own source and an
// event addressed as the system addresses a handler call; anything else fails as the system would.
#include "platform/scripting.h"
#include "pim/messages.h"
#include "tests/support/world_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace scripting;

// Automation is allowed, and the one chat and its participant carry the id and the handle that the
// tests pass as first and third parameters.
const Json messagesWorld = {
    {"messages",
     {{"automation", "allowed"},
      {"chats", {{{"id", "iMessage;-;+15550101"}, {"participants", {{{"id", "p1"}, {"handle", "+15550101"}}}}}}}}}};

// The handler's name and its parameters travel apart: the name under keyASSubroutineName, the
// texts as one list under the direct object. List positions count from 1, so each insert lands one
// past the end and appends: {"a", "b"} goes to 1 and 2.
DescriptorRef handlerCall(std::string_view handler, std::vector<std::string> texts) {
  auto list = listDescriptor();
  long index = 1;
  for (const auto& t : texts) insertDescriptor(list, descriptorWithString(t), index++);
  auto event = appleEvent(kASAppleScriptSuite, kASSubroutineEvent, currentProcessDescriptor(), kAutoGenerateReturnID,
                          kAnyTransactionID);
  setParamDescriptor(event, descriptorWithString(handler), keyASSubroutineName);
  setParamDescriptor(event, list, keyDirectObject);
  return event;
}

// No error stays nullopt, so a case can expect success. An error without a number makes at()
// throw, which fails the test instead of passing for success.
std::optional<long> errorNumber(const std::optional<Json>& error) {
  if (!error) return std::nullopt;
  return error->at(std::string(errorNumberKey)).get<long>();
}

class Scripting : public WorldTest {};

TEST_F(Scripting, RunsTheSendHandlerForItsOwnSourceOnly) {
  useWorld(messagesWorld);
  const std::vector<std::string> args{"iMessage;-;+15550101", "hi", "+15550101"};
  struct Case {
    std::string name;
    std::string source;
    DescriptorRef event;
    std::optional<long> error;
  } cases[] = {
      {"the handler call", std::string(MessagesApp::sendScript), handlerCall("send_text", args), std::nullopt},
      {"another source", "on send_text(a, b, c)\nend send_text", handlerCall("send_text", args), -2740},
      {"another handler", std::string(MessagesApp::sendScript), handlerCall("send_file", args), -1708},
      {"too few parameters", std::string(MessagesApp::sendScript), handlerCall("send_text", {"a", "b"}), -1721},
      {"another event class", std::string(MessagesApp::sendScript),
       appleEvent(fourCharCode("core"), kASSubroutineEvent, currentProcessDescriptor(), kAutoGenerateReturnID,
                  kAnyTransactionID),
       -1708},
  };
  for (const auto& k : cases) {
    auto script = scriptWithSource(k.source);
    ASSERT_TRUE(script);
    EXPECT_EQ(errorNumber(executeAppleEvent(script, k.event)), k.error) << k.name;
  }
  // All five cases run against the same world, so a single entry shows that the four refused
  // events sent nothing.
  const Json record = currentWorld().value("record", Json::array());
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record[0]["text"], "hi");
  // Refused calls count too, so the counter reaches five although only one message was recorded.
  EXPECT_EQ(sim::counted("scripting.executeAppleEvent"), std::size(cases));
}

// As the system's descriptor lists do: an index inside the list replaces the item there, 0 or one
// past the end appends, and any other index changes nothing.
TEST_F(Scripting, ListsReplaceAtTheirIndexAndAppendPastTheEnd) {
  useWorld(messagesWorld);
  auto list = listDescriptor();
  // The list grows to three items: index 1 appends to the empty list, the second 1 replaces that
  // item, 0 appends "middle", and 3 is one past the two items. With three items one past the end
  // is 4, so 5 is dropped, as is -1.
  insertDescriptor(list, descriptorWithString("replaced"), 1);
  insertDescriptor(list, descriptorWithString("iMessage;-;+15550101"), 1);
  insertDescriptor(list, descriptorWithString("middle"), 0);
  insertDescriptor(list, descriptorWithString("+15550101"), 3);
  insertDescriptor(list, descriptorWithString("too far"), 5);
  insertDescriptor(list, descriptorWithString("negative"), -1);
  auto event = appleEvent(kASAppleScriptSuite, kASSubroutineEvent, currentProcessDescriptor(), kAutoGenerateReturnID,
                          kAnyTransactionID);
  setParamDescriptor(event, descriptorWithString("send_text"), keyASSubroutineName);
  setParamDescriptor(event, list, keyDirectObject);
  EXPECT_EQ(executeAppleEvent(scriptWithSource(MessagesApp::sendScript), event), std::nullopt);
  // The text is the second parameter, so "middle" here shows that index 0 appended behind the chat
  // id and did not go in front of it.
  EXPECT_EQ(currentWorld()["record"][0]["text"], "middle");
}

}  // namespace
