// The validator the end-to-end suite checks every helper line with, and the schemas themselves:
// each loads, uses only the keywords the validator checks, and tells good lines from bad ones.
#include "tests/support/json_schema.h"

#include <gtest/gtest.h>

namespace {

// Checks JSON lines against the protocol schemas on two levels. The ProtocolSchema tests call the
// validator directly with a line and a schema reference, and make sure that the expected
// definitions exist. The ProtocolCheck tests drive the object that watches a helper's traffic: it
// is chosen by program and arguments, told what was written, then given each answer, and it
// reports a mismatch as a test failure. Those failures are themselves the expected result here, so
// they are caught with the macros of gtest-spi.
struct Case {
  const char* line;
  // The schema's file name, alone or followed by "#" and a JSON pointer to one definition inside
  // it.
  const char* ref;
  bool valid;
};

TEST(ProtocolSchema, TellsGoodLinesFromBad) {
  // Many good lines have a bad twin that differs in one point, which shows the rule at work. A
  // whole number may be written 1.0 but not 3.5. An unknown op is a valid request, since the
  // helper answers it with "unsupported". A protected element must stand alone in its chain.
  // Base64 text must come in groups of four with padding only at the end, so "/9j/" passes and
  // "/9j" does not. The "\n" in a raw string is a JSON escape, so the decoded text holds a real
  // line feed.
  const Case cases[] = {
      {R"({"id":1,"op":"front"})", "desk-request.json", true},
      {R"({"id":1.0,"op":"front"})", "desk-request.json", true},
      {R"({"id":3.5,"op":"front"})", "desk-request.json", false},
      {R"({"id":"1","op":"front"})", "desk-request.json", false},
      {R"({"id":1,"op":"hit","x":5})", "desk-request.json", false},
      {R"({"id":1,"op":"fill","pid":533,"window":"305","label":"Find","value":"milk"})", "desk-request.json", false},
      {R"({"id":1,"op":"teleport"})", "desk-request.json", true},
      {R"({"id":4,"status":"ok"})", "desk-reply.json#/$defs/front", true},
      {R"({"id":4,"status":"none"})", "desk-reply.json#/$defs/front", false},
      {R"({"id":4,"status":"ok","extra":1})", "desk-reply.json", false},
      {R"({"id":2,"status":"ok","frame":{"x":1,"y":2,"width":3,"height":4}})", "desk-reply.json#/$defs/highlight",
       true},
      {R"({"id":2,"status":"ok","frame":{"x":1,"y":2,"width":3}})", "desk-reply.json#/$defs/highlight", false},
      {R"({"id":3,"status":"ok","chain":[{"protected":true}],"window":{"pid":1,"path":"","appId":"","app":"","title":"","frame":{"x":0,"y":0,"width":1,"height":1}}})",
       "desk-reply.json#/$defs/hit", true},
      {R"({"id":3,"status":"ok","chain":[{"protected":true},{"role":"AXButton"}],"window":{"pid":1,"path":"","appId":"","app":"","title":"","frame":{"x":0,"y":0,"width":1,"height":1}}})",
       "desk-reply.json#/$defs/hit", false},
      {R"({"id":5,"status":"ambiguous","over":{"layer":25,"ax":-25204,"owner":"Raycast"}})",
       "desk-reply.json#/$defs/hit", true},
      {R"({"jpeg":"/9j/","text":"","recognized":""})", "desk-frame.json", true},
      {R"({"jpeg":"/9j","text":"","recognized":""})", "desk-frame.json", false},
      {R"({"jpeg":"/9j/4A==","text":"","recognized":""})", "desk-frame.json", true},
      {R"({"jpeg":"/9j/4A=A","text":"","recognized":""})", "desk-frame.json", false},
      {R"({"jpeg":"/9j/\n4A==","text":"","recognized":""})", "desk-frame.json", false},
      {R"({"ok":true})", "pim-messages.json#/$defs/send-answer", true},
      {R"({"ok":false})", "pim-messages.json#/$defs/send-answer", false},
      {R"({"error":"target"})", "pim-messages.json#/$defs/send-answer", true},
      {R"({"error":"nope"})", "pim-messages.json#/$defs/send-answer", false},
      {R"({"chat":"x"})", "pim-messages.json#/$defs/recent-arguments", true},
      {R"({"chat":"x","people":"y"})", "pim-messages.json#/$defs/recent-arguments", false},
      {R"({"ok":{"latitude":1.5,"longitude":2,"capturedAt":"2026-03-09T09:00:02Z"}})",
       "pim-location.json#/$defs/current-answer", true},
      {R"({"ok":{"latitude":1.5,"longitude":2,"capturedAt":"2026-03-09T09:00:02.5Z"}})",
       "pim-location.json#/$defs/current-answer", false},
      {R"({"type":"result","text":"Book a table"})", "voice-event.json", true},
      {R"({"type":"error","error":"network"})", "voice-event.json", true},
      {R"({"type":"error","error":"timeout"})", "voice-event.json", false},
      {R"({"type":"end","text":""})", "voice-event.json", false},
  };
  for (const auto& c : cases) {
    const auto errors = schema::protocol().check(Json::parse(c.line), c.ref);
    // The condition keeps front() from being called on an empty list, which would be undefined. A
    // bad line that was accepted therefore prints without an error text.
    EXPECT_EQ(errors.empty(), c.valid) << c.ref << "\n  " << c.line << (errors.empty() ? "" : "\n  " + errors.front());
  }
}

TEST(ProtocolSchema, AKeywordTheValidatorDoesNotCheckIsAnErrorOfTheSchema) {
  // "x" satisfies the type, so only "format" can cause the exception. If the keyword were ignored,
  // a schema could seem to demand something that nobody checks.
  schema::Validator v(std::map<std::string, Json>{{"s.json", Json::parse(R"({"type":"string","format":"email"})")}});
  EXPECT_THROW(v.check("x", "s.json"), std::runtime_error);
}

TEST(ProtocolSchema, EveryOperationAndCommandHasItsSchemas) {
  for (const char* op : {"application", "front", "restore", "haptic", "hit", "windows", "fill", "highlight",
                         "focusedApp", "switchApp", "openMaps", "unsupported"})
    EXPECT_TRUE(schema::protocol().has(std::string("desk-reply.json#/$defs/") + op)) << op;
  // 18 commands in five applications, each with two definitions, give 36 references, such as
  // pim-messages.json#/$defs/send-arguments and its "-answer" partner.
  const std::pair<const char*, std::vector<const char*>> commands[] = {
      {"messages", {"access", "recent", "chat", "send"}},
      {"calendar", {"access", "calendars", "events", "create-event"}},
      {"reminders", {"access", "lists", "reminders", "reminder", "create-reminder", "complete-reminder"}},
      {"contacts", {"access", "search"}},
      {"location", {"access", "current"}}};
  for (const auto& [app, names] : commands) {
    for (const char* name : names) {
      for (const char* part : {"-arguments", "-answer"}) {
        const std::string ref = std::string("pim-") + app + ".json#/$defs/" + name + part;
        EXPECT_TRUE(schema::protocol().has(ref)) << ref;
      }
    }
  }
}

}  // namespace

#include <gtest/gtest-spi.h>

#include "tests/support/protocol_check.h"

namespace {

// Two requests are pending and the reply carries id 2, so the check has to pair them by id to name
// the schema of "front". The program is recognised by the last part of its path.
TEST(ProtocolCheck, AReplyOffItsOperationsSchemaFailsTheTest) {
  auto check = e2e::ProtocolCheck::forProgram("/somewhere/desk-helper", {});
  check->written("{\"id\":1,\"op\":\"teleport\"}\n{\"id\":2,\"op\":\"front\"}\n");
  EXPECT_NONFATAL_FAILURE(check->read(R"({"id":2,"status":"none"})"), "desk-reply.json#/$defs/front");
}

// The window is text where the schema wants a number. Such a request may be refused, but an "ok"
// to it is reported.
TEST(ProtocolCheck, ARequestOffItsSchemaMustNotBeAnsweredOk) {
  auto check = e2e::ProtocolCheck::forProgram("desk-helper", {});
  check->written("{\"id\":3,\"op\":\"fill\",\"pid\":533,\"window\":\"305\",\"label\":\"Find\",\"value\":\"milk\"}\n");
  EXPECT_NONFATAL_FAILURE(check->read(R"({"id":3,"status":"ok"})"), "answered ok");
}

// The arguments carry no line feed, so closed() marks their end before the answer is read.
TEST(ProtocolCheck, ArgumentsOffTheCommandsSchemaMustBeAnsweredWithAnError) {
  auto check = e2e::ProtocolCheck::forProgram("pim-helper", {"messages", "send"});
  check->written(R"({"chat":"iMessage;-;+15550101","text":"hi"})");
  check->closed();
  EXPECT_NONFATAL_FAILURE(check->read(R"({"ok":true})"), "answered ok");
}

// A null result means that there is nothing to check, so a caller has to test for it before use.
// The arguments matter as well as the program: voice-helper is shown here with "--live".
TEST(ProtocolCheck, OtherProgramsAreNotChecked) {
  EXPECT_EQ(e2e::ProtocolCheck::forProgram("/usr/bin/Xvfb", {}), nullptr);
  EXPECT_EQ(e2e::ProtocolCheck::forProgram("voice-helper", {"--live", "en_US"}), nullptr);
}

}  // namespace
