// The "fill" operation through real pipes: one empty labelled text field of a window gets the
// text, in one write; every refusal leaves every application as it was.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/child.h"
#include "tests/support/desk_world.h"

namespace {

// The helper's host application, written to the world as parentPid; a request that names this pid
// is refused. Safari owns the windows that are filled, and Mail owns the window lying over part of
// them.
constexpr int host = 100;
constexpr int safari = 412;
constexpr int mail = 533;

// Builds one window server entry. Any pid other than Safari's gets the owner name Mail, so a third
// application would need its own branch here.
Json entry(int pid, int number, const std::vector<double>& b, int layer = 0) {
  Json e = deskworld::windowEntry(pid, number, b, layer);
  e["kCGWindowOwnerName"] = pid == safari ? "Safari" : "Mail";
  return e;
}

// Builds a field node. A null description or value leaves its key out entirely, which is not the
// same as an empty one: an AXValue of "" marks a field that may be filled, while a missing AXValue
// is refused.
Json field(const char* id, const char* description, Json value, std::vector<double> frame,
           const char* role = "AXTextField") {
  Json n = {{"id", id}, {"AXRole", role}, {"frame", frame}};
  if (description) n["AXDescription"] = description;
  if (!value.is_null()) n["AXValue"] = std::move(value);
  return n;
}

// Safari's window 304 at (0, 0, 1000, 800), its right part under Mail's window at (700, 0, 300, 400).
Json baseWorld() {
  // Has a subrole, but not the secure one, to show that a subrole alone does not rule a text field
  // out.
  Json search = field("search", "Search", "", {100, 300, 200, 20});
  search["AXSubrole"] = "AXSearchField";
  // The description is left out and the label put in AXTitle, so asking for "City" shows that the
  // title does not count as a label for this operation.
  Json city = field("city", nullptr, "", {100, 500, 200, 20});
  city["AXTitle"] = "City";
  // Cases reach children by position (0 is name, 3 is country, 8 is group), so a new child belongs
  // at the end. The centre of phone is (850, 110), inside Mail's window, which spans x 700 to 1000
  // and y 0 to 400. The group answers its child read with code -25205, and the fill still succeeds
  // with that in place.
  Json window = {{"id", "win"},
                 {"AXRole", "AXWindow"},
                 {"AXTitle", "Sign up"},
                 {"frame", {0, 0, 1000, 800}},
                 {"children",
                  {field("name", "Name", "", {100, 100, 200, 20}),
                   field("email", "Email", "ana@example.com", {100, 140, 200, 20}),
                   field("notes", "Notes", "", {100, 180, 200, 60}, "AXTextArea"),
                   field("country", "Country", "", {100, 260, 200, 20}, "AXComboBox"),
                   search,
                   city,
                   field("phone", "Phone", "", {800, 100, 100, 20}),
                   field("age", "Age", 3, {100, 540, 50, 20}),
                   {{"id", "group"}, {"AXRole", "AXGroup"}, {"AXChildren", {{"code", -25205}}}}}}};
  // The window list runs front to back: Mail's window comes first and so covers Safari's window
  // 304, which cases edit as windowList[1].
  return {{"session", deskworld::unlockedSession()},
          {"parentPid", host},
          {"trusted", true},
          {"windowList",
           {entry(mail, 9, {700, 0, 300, 400}), entry(safari, 304, {0, 0, 1000, 800}),
            entry(safari, 305, {1100, 0, 300, 300})}},
          {"accessibility",
           {{{"pid", safari},
             {"windows", {window, {{"id", "second"}, {"AXRole", "AXWindow"}, {"frame", {1100, 0, 300, 300}}}}}}}}};
}

// Returns a reference into the world, so an edit through it changes what the helper will read. It
// takes Safari's tree by position, so a case that adds another application must append it.
Json& tree(Json& w) { return w["accessibility"][0]; }
Json& children(Json& w) { return tree(w)["windows"][0]["children"]; }

// Starts from a request that succeeds in the base world and lays the case's keys over it, so that
// a refusal comes from the one thing the case changed. Passing {} gives a null Json, not an empty
// object, and update throws on null; hence the is_object check.
Json fill(Json keys) {
  Json r = {{"id", 1}, {"op", "fill"}, {"pid", safari}, {"window", 304}, {"label", "Name"}, {"value", "Ana"}};
  if (keys.is_object()) r.update(keys);
  // The loop header does not advance the iterator: erase already returns the next position, and a
  // further step would skip a key.
  for (auto it = r.begin(); it != r.end();) {
    // A null in the case removes the key.
    if (it->is_null())
      it = r.erase(it);
    else
      ++it;
  }
  return r;
}

// The reply to the last request, and the world file as the helper left it.
struct Outcome {
  Json reply;
  Json world;
};

// Sends all the requests, one per line, to a single helper process, so a later request sees what
// an earlier one wrote. Only the last reply is returned; the earlier ones are merely counted.
Outcome ask(const Json& world, const std::vector<Json>& requests) {
  e2e::TempDir dir;
  const std::string path = e2e::writeWorld(dir, world);
  std::string input;
  for (const Json& r : requests) input += r.dump() + "\n";
  // A refusal is an ordinary reply, so the exit status is expected to be 0 in refused cases too.
  auto run = e2e::run(DESK_HELPER, {}, {{"SIM_WORLD", path}}, input);
  EXPECT_EQ(run.exit.status, 0);
  auto lines = run.lines();
  EXPECT_EQ(lines.size(), requests.size());
  // The expectations above do not stop the function, so it can arrive here without any output; a
  // null reply then fails the caller's comparison instead of back() being called on an empty
  // vector.
  return {lines.empty() ? Json() : Json::parse(lines.back()), e2e::readWorld(path)};
}

const Json ok = {{"id", 1}, {"status", "ok"}};
// The same reply serves every refusal and gives no reason, so a case must differ from a working
// request in just the point it tests.
const Json none = {{"id", 1}, {"status", "none"}};

// Each case is refused and the world file is exactly as it was: no value set, nothing recorded.
struct Refusal {
  const char* name;
  Json keys;
  // Edits the base world before the helper starts; left null when the request itself is what gets
  // refused.
  std::function<void(Json&)> change = nullptr;
};

// The edited world is both the input and the expected result, so a stray write or a new record
// entry fails the case. Each case builds its own world, and no edit carries over to the next.
void expectRefused(const std::vector<Refusal>& cases) {
  for (const auto& c : cases) {
    Json w = baseWorld();
    if (c.change) c.change(w);
    Outcome out = ask(w, {fill(c.keys)});
    EXPECT_EQ(out.reply, none) << c.name;
    EXPECT_EQ(out.world, w) << c.name;
  }
}

// `time`: the clock's start, plus the answer delays the search took.
Json recordOf(const char* element, const std::string& value, double time = 1767225600) {
  return {{"event", "ax.setAttributeValue"},
          {"pid", safari},
          {"element", element},
          {"attribute", "AXValue"},
          {"value", value},
          {"time", time},
          {"request", 1}};
}

// Both requests run in one process. The reply checked is the second one's, while the world shows
// the first one's effect: the field holds "Ana", not "Bea", and there is a single record entry.
TEST(Fill, WritesTheTextIntoTheOneEmptyLabelledFieldOnce) {
  Json w = baseWorld();
  // The second request finds the field no longer empty.
  Outcome out = ask(w, {fill({}), fill({{"value", "Bea"}})});
  EXPECT_EQ(out.reply, none);
  Json expected = w;
  children(expected)[0]["AXValue"] = "Ana";
  expected["record"] = {recordOf("name", "Ana")};
  EXPECT_EQ(out.world, expected);
}

// Label and value are treated differently: a label matches when it is canonically equivalent, such
// as e plus U+0301 against U+00E9, but the value must arrive unchanged, with its outer spaces and
// line break.
TEST(Fill, AcceptedForms) {
  // The limit of 500 is inclusive and counts UTF-16 units. The 250 emoji below are 250 characters
  // and 1000 bytes but exactly 500 units, so counting bytes would wrongly refuse them.
  const std::string units500(500, 'x');
  std::string emoji250;
  for (int i = 0; i < 250; ++i) emoji250 += "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units each
  struct Case {
    const char* name;
    Json keys;
    // The id of the node that the write must land on.
    const char* element;
    std::string value;
    std::function<void(Json&)> change = nullptr;
    // Stays at the clock's start unless the case adds delays.
    double time = 1767225600;
  } cases[] = {
      {"500 UTF-16 units", {{"value", units500}}, "name", units500},
      {"250 characters of two units each", {{"value", emoji250}}, "name", emoji250},
      {"pid and window as integral doubles", {{"pid", 412.0}, {"window", 304.0}}, "name", "Ana"},
      {"a text field with another subrole", {{"label", "Search"}}, "search", "Ana"},
      {"canonically equivalent label",
       {{"label", "Cafe\u0301"}},
       "name",
       "Ana",
       [](Json& w) { children(w)[0]["AXDescription"] = "Caf\u00e9"; }},
      {"the value exactly as received", {{"value", "  two\nlines \u00e9 "}}, "name", "  two\nlines \u00e9 "},
      {"an attribute answer keeps its wrapper",
       {},
       "name",
       "Ana",
       [](Json& w) {
         // An attribute may hold an object describing the answer instead of the plain value. The
         // time expected below is the start plus 0.02, that is two delays of 0.01 s.
         children(w)[0]["AXValue"] = {{"delay", 0.01}, {"value", ""}};
       },
       1767225600.02},
  };
  for (const auto& c : cases) {
    Json w = baseWorld();
    if (c.change) c.change(w);
    Outcome out = ask(w, {fill(c.keys)});
    EXPECT_EQ(out.reply, ok) << c.name;
    // Comparing the whole array, not just its first entry, also catches a second write or one to
    // another element.
    EXPECT_EQ(out.world["record"], Json::array({recordOf(c.element, c.value, c.time)})) << c.name;
  }
  // The wrapper's value is replaced, its other keys stay.
  Json w = baseWorld();
  children(w)[0]["AXValue"] = {{"delay", 0.01}, {"value", ""}};
  EXPECT_EQ(ask(w, {fill({})}).world["accessibility"][0]["windows"][0]["children"][0]["AXValue"],
            Json({{"delay", 0.01}, {"value", "Ana"}}));
}

// Numbers must fit without being cut or wrapped. 4294967708 is 2^32 + 412 and 4294967600 is 2^32 +
// 304, so keeping only the low 32 bits would turn them into the valid pid and window. A fraction
// is refused, although 412.0 is accepted above.
TEST(Fill, RefusesARequestItCannotTrust) {
  std::string emoji251;
  // One character over the accepted string: 251 times 2 is 502 units, although 251 characters
  // alone would look well below 500.
  for (int i = 0; i < 251; ++i) emoji251 += "\xF0\x9F\x98\x80";
  expectRefused({
      {"no pid", {{"pid", nullptr}}},
      {"pid 0", {{"pid", 0}}},
      {"negative pid", {{"pid", -412}}},
      {"the host app's pid", {{"pid", host}}, [](Json& w) { tree(w)["pid"] = host; }},
      {"pid with a fraction", {{"pid", 412.5}}},
      {"pid past 32 bits", {{"pid", 4294967708}}},
      {"pid as text", {{"pid", "412"}}},
      {"pid as a boolean", {{"pid", true}}},
      {"no window", {{"window", nullptr}}},
      {"window as text", {{"window", "304"}}},
      {"negative window", {{"window", -1}}},
      {"window past 32 bits", {{"window", 4294967600}}},
      {"no label", {{"label", nullptr}}},
      {"empty label", {{"label", ""}}},
      {"label not text", {{"label", 1}}},
      {"no value", {{"value", nullptr}}},
      {"empty value", {{"value", ""}}},
      {"value not text", {{"value", 5}}},
      {"501 UTF-16 units", {{"value", std::string(501, 'x')}}},
      {"251 characters of two units each", {{"value", emoji251}}},
      {"screen locked", {}, [](Json& w) { w["session"]["CGSSessionScreenIsLocked"] = true; }},
      {"no permission", {}, [](Json& w) { w["trusted"] = false; }},
  });
}

// A window is found in two steps: its number gives the owner and bounds in the window server's
// list, then exactly one accessibility window must have those same bounds. The cases break one
// step at a time.
TEST(Fill, RefusesAWindowItCannotFindExactly) {
  expectRefused({
      {"window unknown to the window server", {{"window", 306}}},
      {"window of another process", {{"window", 9}}},
      {"one-window query fails", {}, [](Json& w) { w["windowListFails"] = {8}; }},
      {"window without bounds", {}, [](Json& w) { w["windowList"][1].erase("kCGWindowBounds"); }},
      {"accessibility frame half a point off",
       {},
       [](Json& w) {
         // The window server still reports x as 0. There is no tolerance, so even 0.5 is a
         // mismatch.
         tree(w)["windows"][0]["frame"] = {0.5, 0, 1000, 800};
       }},
      {"two accessibility windows with the bounds",
       {},
       [](Json& w) {
         // Now both accessibility windows match the bounds of 304, and nothing decides which one
         // is meant.
         tree(w)["windows"][1]["frame"] = {0, 0, 1000, 800};
       }},
      {"the windows cannot be read",
       {},
       [](Json& w) {
         tree(w)["AXWindows"] = {{"code", -25204}};
       }},
      {"the windows read times out",
       {},
       [](Json& w) {
         // A delay of 0.2 s is already too long for this read.
         tree(w)["AXWindows"] = {{"delay", 0.2}, {"value", nullptr}};
       }},
  });
  // Off screen is no obstacle to finding the window, but its field is then not visible.
  Json w = baseWorld();
  w["windowList"][1]["kCGWindowIsOnscreen"] = false;
  Outcome out = ask(w, {fill({})});
  EXPECT_EQ(out.reply, none);
  EXPECT_EQ(out.world, w);
}

// The whole window has to be readable, not just the wanted field: an element that cannot be read
// might be a password field or a second match. That is stricter than the highlight operation,
// which skips such elements and goes on.
TEST(Fill, RefusesUnlessExactlyOneSafeFieldCarriesTheLabel) {
  expectRefused({
      {"two fields with the label",
       {},
       [](Json& w) {
         // This field is empty and uncovered as well, so the repeated label is the only ground for
         // refusal.
         children(w).push_back(field("name2", "Name", "", {300, 100, 200, 20}));
       }},
      {"a password field anywhere in the window",
       {},
       [](Json& w) {
         // The request still asks for "Name". The password field is put inside a group, so it is
         // found only if the search goes below the window's direct children.
         Json secure = field("password", "Password", "", {100, 700, 200, 20});
         secure["AXSubrole"] = "AXSecureTextField";
         children(w).push_back({{"id", "deep"}, {"AXRole", "AXGroup"}, {"children", {secure}}});
       }},
      {"an element whose role cannot be read",
       {},
       [](Json& w) {
         // It has no AXRole, so it cannot be told whether this is a password field.
         children(w).push_back({{"id", "mystery"}, {"frame", {0, 0, 1, 1}}});
       }},
      {"a subrole read that fails",
       {},
       [](Json& w) {
         // Child 3 is the combo box, which the request does not ask for. A subrole that is simply
         // absent, as on the name field, is fine; a read answering this code is not.
         children(w)[3]["AXSubrole"] = {{"code", -25208}};
       }},
      {"a child list that cannot be read",
       {},
       [](Json& w) {
         // The same group answers -25205 in the base world without harm, so it is the kind of
         // failure that decides.
         children(w)[8]["AXChildren"] = {{"code", -25204}};
       }},
      {"label only in the title", {{"label", "City"}}},
      {"a text area", {{"label", "Notes"}}},
      {"a combo box", {{"label", "Country"}}},
      {"no such label", {{"label", "Surname"}}},
  });
}

// Visibility is judged at the field's centre, and a field counts as empty only if its value is
// present and is an empty text.
TEST(Fill, RefusesAFieldTheUserCannotSeeOrThatHoldsText) {
  expectRefused({
      {"another application's window over its centre", {{"label", "Phone"}}},
      {"an overlay over its centre",
       {},
       [](Json& w) {
         // Inserted at the front of the list, the overlay lies above everything. It covers x 150
         // to 250 and y 90 to 130, and so the name field's centre at (200, 110).
         w["windowList"].insert(w["windowList"].begin(), entry(mail, 20, {150, 90, 100, 40}, 25));
         // Appended, not inserted, so that Safari's tree stays at index 0.
         w["accessibility"].push_back({{"pid", mail}, {"code", -25204}});
       }},
      {"no frame", {}, [](Json& w) { children(w)[0].erase("frame"); }},
      {"its window is another element",
       {},
       [](Json& w) {
         // The field still sits below window 304 in the tree but names the other window as its
         // own; the two must agree.
         children(w)[0]["AXWindow"] = {{"element", "second"}};
       }},
      {"its window cannot be read",
       {},
       [](Json& w) {
         children(w)[0]["AXWindow"] = {{"code", -25204}};
       }},
      {"already holds text", {{"label", "Email"}}},
      {"a value that is not text", {{"label", "Age"}}},
      {"no value at all", {}, [](Json& w) { children(w)[0].erase("AXValue"); }},
      {"the write fails",
       {},
       [](Json& w) {
         // Reading gives the empty text, so the field qualifies and the failure comes only from
         // setting it.
         children(w)[0]["AXValue"] = {{"value", ""}, {"setCode", -25200}};
       }},
      {"the field does not let its value be set", {}, [](Json& w) { children(w)[0]["writable"] = false; }},
      {"the write times out",
       {},
       [](Json& w) {
         // The same wrapper as in the accepted case with 0.01 s, with the delay raised to 0.2 s.
         children(w)[0]["AXValue"] = {{"value", ""}, {"delay", 0.2}};
       }},
  });
}

// The limit is 2000 elements, counted with the window itself.
TEST(Fill, GivesUpPastTheElementBudget) {
  // Returns an edit that can be applied directly or passed as a case's change. The count is
  // captured by value because the inner lambda outlives this call.
  auto withLeaves = [](int leaves) {
    return [leaves](Json& w) {
      Json& list = children(w);
      // Replaces the base children, so that the total is exactly the window, this field and the
      // leaves.
      list = Json::array({field("name", "Name", "", {100, 100, 200, 20})});
      // The leaves carry a role, since one without would be refused for that reason and not for
      // the count.
      for (int i = 0; i < leaves; ++i)
        list.push_back({{"id", std::string("l").append(std::to_string(i))}, {"AXRole", "AXStaticText"}});
    };
  };
  Json w = baseWorld();
  withLeaves(1998)(w);  // the window, the field and 1998 leaves: 2000 elements
  EXPECT_EQ(ask(w, {fill({})}).reply, ok);
  // The window, the field and 1999 leaves make 2001, one past the limit.
  expectRefused({{"2001 elements", {}, withLeaves(1999)}});
}

// The whole search has a time limit besides the one on a single read. The two cases place it after
// 0.75 s and no later than 0.875 s.
TEST(Fill, GivesUpWhenTheSearchRunsPastItsDeadline) {
  // The window, a group and the field; each element's four reads take its delay on the virtual
  // clock, so the field is reached 4 × 0.125 + 4 × d seconds into the search.
  auto slow = [](double groupDelay) {
    return [groupDelay](Json& w) {
      Json& window = tree(w)["windows"][0];
      // Below the 0.2 s that fails a single read, so only the sum can cause the refusal. The
      // delays are binary fractions, which add up without rounding.
      window["delay"] = 0.125;
      window["children"] = {{{"id", "group"},
                             {"AXRole", "AXGroup"},
                             {"delay", groupDelay},
                             {"children", {field("name", "Name", "", {100, 100, 200, 20})}}}};
    };
  };
  Json w = baseWorld();
  slow(0.0625)(w);  // reached at 0.75 s
  EXPECT_EQ(ask(w, {fill({})}).reply, ok);
  // 4 × 0.125 + 4 × 0.09375 is 0.875.
  expectRefused({{"reached at 0.875 s", {}, slow(0.09375)}});
}

}  // namespace
