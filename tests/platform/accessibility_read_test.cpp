// Attribute reads in the simulated Accessibility API of values the world gives as lists of element
// references: each handle in the list is its own, and the list keeps its other values in order.
#include "platform/accessibility.h"
#include "platform/sim/accessibility.h"
#include "tests/support/world_fixture.h"

#include <string>
#include <variant>

namespace {

using AccessibilityRead = WorldTest;

Json world() {
  return {{"trusted", true},
          {"accessibility",
           {{{"pid", 412},
             {"windows",
              {{{"id", "win"},
                {"AXRole", "AXWindow"},
                {"AXLinkedUIElements", {{{"element", "a"}}, "text", {{"element", "a"}}, {{"element", "win"}}}},
                {"children", {{{"id", "a"}, {"AXTitle", {{"value", "late"}, {"delay", 2}}}}}}}}}}}}};
}

TEST_F(AccessibilityRead, AListOfElementsHandsOutAHandleOfItsOwnForEach) {
  useWorld(world());
  const auto win = sim::ax::element(412, "win");
  ASSERT_TRUE(win);
  ax::Read read = ax::copyAttributeValue(*win, "AXLinkedUIElements");
  ASSERT_EQ(read.code, ax::success);
  const auto* list = std::get_if<ax::List>(&read.value.kind);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 4u);
  const auto* first = std::get_if<ax::Element>(&(*list)[0].kind);
  const auto* text = std::get_if<std::string>(&(*list)[1].kind);
  const auto* second = std::get_if<ax::Element>(&(*list)[2].kind);
  const auto* window = std::get_if<ax::Element>(&(*list)[3].kind);
  ASSERT_TRUE(first && text && second && window);
  EXPECT_EQ(*text, "text");
  const auto a = sim::ax::element(412, "a");
  ASSERT_TRUE(a);
  EXPECT_TRUE(ax::sameElement(*first, *a));
  EXPECT_TRUE(ax::sameElement(*second, *a));
  EXPECT_TRUE(ax::sameElement(*window, *win));
  // A time-out set on one handle stays with it: the other still waits for the late answer.
  ASSERT_EQ(ax::setMessagingTimeout(*first, 1), ax::success);
  EXPECT_EQ(ax::copyAttributeValue(*first, "AXTitle").code, ax::errorCannotComplete);
  const ax::Read late = ax::copyAttributeValue(*second, "AXTitle");
  ASSERT_EQ(late.code, ax::success);
  EXPECT_EQ(std::get<std::string>(late.value.kind), "late");
}

}  // namespace
