#include "platform/url.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlComponents, QueryItemsAreEncodedOutsideTheUnreservedSet) {
  url::Components c{"https", "example.com", "/a b/c",
                    std::vector<url::QueryItem>{{"q", "A+B &=#%?/"}, {"k~._-", "\xc3\xa9"}}};
  EXPECT_EQ(url::string(c), "https://example.com/a%20b/c?q=A%2BB%20%26%3D%23%25%3F%2F&k~._-=%C3%A9");
}

TEST(UrlComponents, NoItemsMeansNoQueryAndAnEmptyListABareOne) {
  url::Components c{"https", "example.com", "/maps", std::nullopt};
  EXPECT_EQ(url::string(c), "https://example.com/maps");
  c.queryItems = std::vector<url::QueryItem>{};
  EXPECT_EQ(url::string(c), "https://example.com/maps?");
}

TEST(UrlComponents, ThePathKeepsWhatAPathMayHold) {
  url::Components c{"https", "h", "/dir/a:b@c!$&'()*+,;=~?#%", std::nullopt};
  EXPECT_EQ(url::string(c), "https://h/dir/a:b@c!$&'()*+,;=~%3F%23%25");
}

TEST(UrlComponents, MalformedPartsGiveNothing) {
  for (const url::Components& c : std::vector<url::Components>{
           {"", "h", "/", std::nullopt},
           {"1http", "h", "/", std::nullopt},
           {"ht tp", "h", "/", std::nullopt},
           {"https", "h/x", "/", std::nullopt},
           {"https", "h", "relative", std::nullopt},
       })
    EXPECT_EQ(url::string(c), std::nullopt) << c.scheme << " " << c.host << " " << c.path;
  EXPECT_EQ(url::string({"raycast", "extensions", "/raycast/raycast-notes/raycast-notes", std::nullopt}),
            "raycast://extensions/raycast/raycast-notes/raycast-notes");
}

}  // namespace
