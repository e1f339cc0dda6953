// "contacts access" and "contacts search" through the built helper, against world files.
#include "tests/pim/world_run.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace pimtest {
namespace {

// Tests compare these with the whole answer, so an error that also carried another key would not
// be equal.
const Json failed = {{"error", "failed"}};
const Json denied = {{"error", "denied"}};

// Builds a contact as the world file holds it. A braced list given for emails or phones becomes a
// JSON array, and the defaults keep both keys present as empty arrays.
Json person(const std::string& given, const std::string& family, Json emails = Json::array(),
            Json phones = Json::array()) {
  return {{"givenName", given}, {"familyName", family}, {"emails", std::move(emails)}, {"phones", std::move(phones)}};
}

// Builds a contact as the answer holds it: one joined name, and both lists present even when
// empty. It has no organization key, so comparing with it also checks that the answer has none.
Json record(const std::string& name, Json emails = Json::array(), Json phones = Json::array()) {
  return {{"name", name}, {"emails", std::move(emails)}, {"phones", std::move(phones)}};
}

// The constructor replaces the whole contacts section of the base's world. A test that needs a
// prompt or an enumeration error adds it to that section afterwards.
struct ContactsWorld : WorldRun {
  explicit ContactsWorld(Json contacts, Json authorization = "authorized") {
    world["contacts"] = {{"authorization", std::move(authorization)}, {"contacts", std::move(contacts)}};
  }
  // The limit is taken as Json so that a test decides how the number is written: 5.0 reaches the
  // command as a fraction-style number, not as the integer 5.
  Json search(const Json& query, const Json& limit = 10) {
    return ask("contacts", "search", {{"query", query}, {"limit", limit}});
  }
  // What the one enumeration of the last run asked the store for.
  Json enumeration() const {
    // With no enumeration, or more than one, the result is null. Calling value() on null throws,
    // so such a run fails the test that reads it.
    Json e = recorded("contacts.enumerate");
    return e.size() == 1 ? e[0] : Json();
  }
};

TEST(ContactsAccess, AnswersFromTheStatusOrThePrompt) {
  // An unknown status counts as denied: a world that says so on purpose.
  e2e::UncheckedWorlds unchecked;
  struct Case {
    std::string name;
    Json section;
    Json answer;
    bool prompted;
    // Kept as Json because a raw number must come back as that number: status 3 is accepted as
    // authorized, but the world must still hold 3 and not the word.
    Json kept;  // the status the world holds afterwards
  } cases[] = {
      {"authorized", {{"authorization", "authorized"}}, {{"ok", true}}, false, "authorized"},
      {"raw authorized", {{"authorization", 3}}, {{"ok", true}}, false, 3},
      {"denied", {{"authorization", "denied"}, {"prompt", {{"answer", true}}}}, denied, false, "denied"},
      {"restricted", {{"authorization", "restricted"}}, denied, false, "restricted"},
      {"unknown value", {{"authorization", 7}}, denied, false, 7},
      {"granted after a minute", {{"prompt", {{"answer", true}, {"after", 60}}}}, {{"ok", true}}, true, "authorized"},
      {"declined",
       {{"authorization", "notDetermined"}, {"prompt", {{"answer", false}, {"after", 2}}}},
       denied,
       true,
       "denied"},
      {"granted with an error",
       {{"prompt", {{"answer", true}, {"error", {{"domain", "CNErrorDomain"}, {"code", 5}}}}}},
       {{"ok", true}},
       true,
       "authorized"},
  };
  for (const auto& c : cases) {
    WorldRun run;
    // The section replaces the default one entirely, so a case without an authorization key starts
    // with no status. Those cases expect a prompt, as the one that says notDetermined does.
    run.world["contacts"] = c.section;
    EXPECT_EQ(run.ask("contacts", "access"), c.answer) << c.name;
    // The denied case has a prompt that would answer true. Asking again would turn its answer into
    // ok and leave a request in the record.
    EXPECT_EQ(run.recorded("contacts.requestAccess").size(), c.prompted ? 1u : 0u) << c.name;
    EXPECT_EQ(run.worldAfter()["contacts"].value("authorization", Json()), c.kept) << c.name;
  }
}

TEST(ContactsSearch, WithoutAuthorizationNoArgumentIsReadAndNothingIsAsked) {
  // An unknown status (4) counts as denied: a world that says so on purpose.
  e2e::UncheckedWorlds unchecked;
  for (Json status : {Json("notDetermined"), Json("denied"), Json(4)}) {
    ContactsWorld w(Json::array({person("Anna", "Berg")}), status);
    // The prompt would grant access if it were shown, so the denied answer below also shows that a
    // search does not ask by itself, even when the status is notDetermined.
    w.world["contacts"]["prompt"] = {{"answer", true}};
    // The query is a number and the limit is absent, which fails once access is granted. Getting
    // denied instead fixes the order: the status is checked before the arguments.
    EXPECT_EQ(w.ask("contacts", "search", {{"query", 5}}), denied) << status;
    EXPECT_EQ(w.recorded("contacts.requestAccess"), Json::array()) << status;
    EXPECT_EQ(w.recorded("contacts.enumerate"), Json::array()) << status;
  }
}

TEST(ContactsSearch, ArgumentsThatFail) {
  // The one contact matches "Anna", so if a missing or wrong limit were replaced by a default, the
  // answer would be a record and not a failure.
  ContactsWorld w(Json::array({person("Anna", "Berg")}));
  struct Case {
    std::string name;
    Json arguments;
  } cases[] = {
      {"no query", {{"limit", 5}}},
      {"query not text", {{"query", 12}, {"limit", 5}}},
      {"no limit", {{"query", "Anna"}}},
      {"limit text", {{"query", "Anna"}, {"limit", "5"}}},
      {"limit boolean", {{"query", "Anna"}, {"limit", true}}},
      {"limit fraction", {{"query", "Anna"}, {"limit", 1.5}}},
      {"limit 0", {{"query", "Anna"}, {"limit", 0}}},
      {"limit negative", {{"query", "Anna"}, {"limit", -3}}},
      {"blank query", {{"query", "   "}, {"limit", 5}}},
      {"white space of other kinds", {{"query", "\t\u3000\u2028\n"}, {"limit", 5}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(w.ask("contacts", "search", c.arguments), failed) << c.name;
    // The failure must come before the store is touched, not from an enumeration that went wrong.
    EXPECT_EQ(w.recorded("contacts.enumerate"), Json::array()) << c.name;
  }
  // The value decides, not the notation: 5.0 is whole and accepted, while 1.5 above is refused.
  // The same world answers here, so the failures above were due to the arguments.
  EXPECT_EQ(w.search("Anna", 5.0), (Json{{"ok", {record("Anna Berg")}}}));  // a whole number written 5.0
}

TEST(ContactsSearch, TheQueryChoosesTheMatcher) {
  // An empty store gives every query the same empty answer, so the choice of matcher can be seen
  // solely in what the enumeration asked for.
  ContactsWorld w(Json::array());
  struct Case {
    // An "@" selects the walk over addresses. Three or more decimal digits with nothing else but
    // phone punctuation select the walk over numbers. Other text goes to the store's name search,
    // trimmed at both ends: "123" walks, but "12" has too few digits and "555-01a" has a letter.
    std::string query;
    Json predicate;  // the name search's text, or null for a walk with a matcher
  } cases[] = {
      {"  Anna Berg \n", {{"name", "Anna Berg"}}},
      {"anna@", nullptr},
      {"@", nullptr},
      {"+1 (555) 010", nullptr},
      {"123", nullptr},
      {"12", {{"name", "12"}}},
      {"555-01a", {{"name", "555-01a"}}},
      {"555.010.99", nullptr},
      {"\uFF15\uFF15\uFF15", nullptr},                           // full-width digits
      {"\u0665\u0665\u0665 \u0660\u0661", nullptr},              // Arabic-Indic digits
      {"555\u00A0010", {{"name", "555\u00A0010"}}},              // a no-break space is not allowed
      {"555\u2013010", {{"name", "555\u2013010"}}},              // nor an en dash
      {"\u00B2\u00B3\u00B9", {{"name", "\u00B2\u00B3\u00B9"}}},  // superscripts are no decimal digits
      {"ana\uFF20x", {{"name", "ana\uFF20x"}}},                  // a full-width at sign is not "@"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(w.search(c.query), (Json{{"ok", Json::array()}})) << c.query;
    Json e = w.enumeration();
    // The fallback is the text "absent" because null is a meaningful value here. A record without
    // the key would otherwise pass for a walk without a predicate.
    EXPECT_EQ(e.value("predicate", Json("absent")), c.predicate) << c.query;
    // The same four keys are fetched whichever matcher runs, since the record is built from all of
    // them. The comparison includes their order.
    EXPECT_EQ(e.value("keys", Json()), (Json{"fullName", "organizationName", "emailAddresses", "phoneNumbers"}));
  }
}

TEST(ContactsSearch, EmailMatchesWholeCharactersWithoutRegardToCase) {
  // Twenty-two addresses, two more than a record lists, so that matching and clipping can be told
  // apart.
  Json many = Json::array();
  for (int i = 1; i <= 22; ++i) many.push_back(std::string("x").append(std::to_string(i)).append("@many.org"));
  ContactsWorld w(Json::array({
      person("Ana", "Café", {"ana@café.fr"}),               // NFC
      person("Ana", "Decomposed", {"ANA@CAFE\u0301.COM"}),  // NFD, upper case
      person("Ann", "Plain", {"ann@cafe.org"}),
      person("Many", "Addresses", many),
      person("No", "Address"),
  }));
  struct Case {
    std::string query;
    // "@cafe" finds Plain alone: in the two other addresses the e carries an accent, as one code
    // point or as two, and half a character is no match.
    std::vector<std::string> found;  // family names, in store order
  } cases[] = {
      {"ana@cafe", {}},  // ends inside é
      {"ana@caf\u00E9", {"Café", "Decomposed"}},
      {"ANA@CAFE\u0301", {"Café", "Decomposed"}},
      {"@cafe", {"Plain"}},
      {"x22@", {"Addresses"}},  // found through an address past the twentieth
      {"@", {"Café", "Decomposed", "Plain", "Addresses"}},
  };
  for (const auto& c : cases) {
    Json answer = w.search(c.query, 10);
    // Stops the test here because an error answer has no "ok", and the loop below would read it as
    // no matches, which the first case expects.
    ASSERT_TRUE(answer.contains("ok")) << c.query << answer;
    std::vector<std::string> names;
    for (const Json& r : answer["ok"])
      names.push_back(r["name"].get<std::string>().substr(r["name"].get<std::string>().find(' ') + 1));
    EXPECT_EQ(names, c.found) << c.query;
  }
  Json found = w.search("x22@")["ok"];
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["emails"].size(), 20u);
  // Index 19 is the twentieth address, so the record keeps the first twenty in stored order. The
  // contact was still found by x22, hence the match runs over the full list before it is cut.
  EXPECT_EQ(found[0]["emails"][19], "x20@many.org");
}

TEST(ContactsSearch, PhoneDigitsOfAnyScriptFormAContiguousRun) {
  ContactsWorld w(Json::array({
      person("Us", "Number", Json::array(), {"+1 (555) 010-9999"}),
      person("Arabic", "Number", Json::array(), {"\u0665\u0665\u0665 \u0661\u0662\u0663\u0664"}),
      person("Second", "Number", Json::array(), {"0800 1234", "+49 30 9999 0000"}),
  }));
  struct Case {
    // Query and number are both reduced to their digits before they are compared. "99990" is found
    // in 493099990000, across the space between the groups, but not in 15550109999, which ends
    // after four nines.
    std::string query;
    std::vector<std::string> found;  // given names
  } cases[] = {
      {"555 0109", {"Us"}},
      {"1234", {"Arabic", "Second"}},
      {"\u0661\u0662\u0663", {"Arabic", "Second"}},  // Arabic-Indic query digits
      {"\uFF15\uFF15\uFF15", {"Us", "Arabic"}},      // full-width
      {"9999 0000", {"Second"}},                     // the second number counts too
      {"(555) 0101", {}},
      {"99990", {"Second"}},
  };
  for (const auto& c : cases) {
    Json answer = w.search(c.query);
    // Needed before the loop: the case that expects no names would otherwise accept an error
    // answer too.
    ASSERT_TRUE(answer.contains("ok")) << c.query << answer;
    std::vector<std::string> names;
    for (const Json& r : answer["ok"])
      names.push_back(r["name"].get<std::string>().substr(0, r["name"].get<std::string>().find(' ')));
    EXPECT_EQ(names, c.found) << c.query;
  }
}

TEST(ContactsSearch, TheNameSearchIsTheStoresOwn) {
  // Bob is a nickname: it finds the contact, but the record still shows Robert Smith. The
  // organisation has no personal name and its record carries the organisation's name instead.
  ContactsWorld w(Json::array({
      person("José", "Álvarez"),
      {{"givenName", "Robert"}, {"familyName", "Smith"}, {"nickname", "Bob"}},
      {{"type", "organization"}, {"organizationName", "Acme Tools"}},
  }));
  struct Case {
    // Accents, case, composition and word order make no difference to this search. "smith rob"
    // matches since each word begins some word of the name, while "obert" begins none.
    std::string query;
    std::vector<std::string> found;
  } cases[] = {
      {"jose", {"José Álvarez"}},
      {"ALV", {"José Álvarez"}},
      {"Jose\u0301 A\u0301lvarez", {"José Álvarez"}},  // decomposed
      {"bob", {"Robert Smith"}},
      {"smith rob", {"Robert Smith"}},
      {"acme", {"Acme Tools"}},
      {"obert", {}},  // word prefixes only
  };
  for (const auto& c : cases) {
    Json answer = w.search(c.query);
    std::vector<std::string> names;
    for (const Json& r : answer.value("ok", Json::array())) names.push_back(r["name"]);
    EXPECT_EQ(names, c.found) << c.query;
  }
}

TEST(ContactsSearch, StopsAtTheLimitAndAnswersAllBelowIt) {
  Json three = Json::array(
      {person("Anna", "A", {"a@x.org"}), person("Anna", "B", {"b@x.org"}), person("Anna", "C", {"c@x.org"})});
  ContactsWorld w(three);
  // The store fails on the second contact it would hand out: the first search stops before that.
  w.world["contacts"]["enumerateError"] = {{"after", 1}};
  // One record fills the limit, so the walk ends before the error that waits behind the first
  // contact.
  EXPECT_EQ(w.search("@", 1), (Json{{"ok", {record("Anna A", {"a@x.org"})}}}));
  // The second record is needed here and the store fails on the way to it. The first one, already
  // found, is dropped with it.
  EXPECT_EQ(w.search("@", 2), failed);
  w.world["contacts"].erase("enumerateError");
  // The largest limit must act as no limit: a sum such as limit + 1 would overflow, and room
  // reserved for that many records could not be had.
  Json all = w.search("@", INT64_MAX);
  ASSERT_TRUE(all.contains("ok")) << all;
  EXPECT_EQ(all["ok"].size(), 3u);
  // Repeated with a name, because this query goes through the store's predicate and not through a
  // matcher.
  EXPECT_EQ(w.search("Anna", 9223372036854775807LL)["ok"].size(), 3u);
}

TEST(ContactsSearch, AFailedEnumerationAnswersNoneOfTheRecordsFound) {
  Json three = Json::array({person("Anna", "A"), person("Anna", "B"), person("Anna", "C")});
  // The error comes before any contact, after two, and after all three. The last case matters
  // most: every match is in hand, yet the answer is still a failure. The limit of 10 is above
  // three, so it cannot end the walk first.
  for (int after : {0, 2, 3}) {
    ContactsWorld w(three);
    w.world["contacts"]["enumerateError"] = {{"domain", "CNErrorDomain"}, {"code", 2}, {"after", after}};
    EXPECT_EQ(w.search("Anna", 10), failed) << after;
  }
}

TEST(ContactsSearch, TheRecordClipsEveryTextAndListsTwentyOfEach) {
  const std::string longName(600, 'n');
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  Json emails = Json::array();
  for (int i = 0; i < 25; ++i) emails.push_back(std::string("m").append(std::to_string(i)).append("@x.org"));
  Json phones = Json::array();
  // Each number has 510 + 2 + 1 = 513 units, one more than a text may have, and there are 21
  // numbers, one more than a record lists.
  for (int i = 0; i < 21; ++i) phones.push_back(std::string(510, '5') + emoji + "9");
  ContactsWorld w(Json::array({
      {{"givenName", longName},
       {"emails", emails},
       {"phones", phones},
       {"organizationName", std::string(511, 'o') + emoji}},
      {{"emails", {"nameless@x.org"}}},
      {{"fullName", nullptr}, {"givenName", "Hidden"}, {"emails", {"unnamed@x.org"}}},
      {{"fullName", "Dr. Set By Formatter"}, {"emails", {"set@x.org"}}, {"organizationName", ""}},
  }));
  Json found = w.search("@", 10)["ok"];
  // The checks below index into the list, so a wrong count has to end the test first.
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0]["name"], std::string(512, 'n'));
  EXPECT_EQ(found[0]["emails"].size(), 20u);
  EXPECT_EQ(found[0]["phones"].size(), 20u);
  EXPECT_EQ(found[0]["phones"][0], std::string(510, '5') + emoji);  // 512 units: the 9 is cut
  EXPECT_EQ(found[0]["organization"], std::string(511, 'o'));       // the emoji would reach 513
  // A contact without any name is still answered, with an empty name.
  EXPECT_EQ(found[1], record("", {"nameless@x.org"}));
  // The full name is null although a given name is set. The record's name stays empty and is not
  // put together from the parts.
  EXPECT_EQ(found[2], record("", {"unnamed@x.org"}));
  EXPECT_EQ(found[3], record("Dr. Set By Formatter", {"set@x.org"}));  // an empty organisation has no key
}

}  // namespace
}  // namespace pimtest
