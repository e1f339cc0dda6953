// How far "contacts search" walks the store, and that it reads only what it fetched.
#include "pim/frame.h"
#include "platform/sim/world.h"
#include "tests/support/world_fixture.h"

namespace {

using ContactsWalk = WorldTest;

Json search(const Json& arguments) { return (*pim::lookup("contacts", "search"))(arguments); }

TEST_F(ContactsWalk, StopsAsSoonAsTheLimitIsReached) {
  Json contacts = Json::array();
  contacts.push_back({{"givenName", "Anna"}, {"phones", {"555 0101"}}});
  for (int i = 0; i < 5; ++i)
    contacts.push_back(
        {{"givenName", "Anna"}, {"emails", {std::string("a").append(std::to_string(i)).append("@x.org")}}});
  useWorld({{"contacts", {{"authorization", "authorized"}, {"contacts", contacts}}}});
  struct Case {
    std::string query;
    std::int64_t limit;
    std::size_t answered;
    std::uint64_t visited;
  } cases[] = {
      {"@", 1, 1, 2},                           // the first contact has no address: it is walked past
      {"@", 3, 3, 4},       {"Anna", 1, 1, 1},  // the store filters; the first match ends it
      {"@", 100, 5, 6},                         // a full walk
      {"nobody@", 1, 0, 6},
  };
  for (const auto& c : cases) {
    sim::resetCounts();
    Json found = search({{"query", c.query}, {"limit", c.limit}});
    EXPECT_EQ(found.size(), c.answered) << c.query << " " << c.limit;
    EXPECT_EQ(sim::counted("contacts.visited"), c.visited) << c.query << " " << c.limit;
    EXPECT_EQ(sim::counted("contacts.enumerate"), 1u);
    EXPECT_EQ(sim::counted("contacts.unfetchedKey"), 0u);
  }
}

}  // namespace
