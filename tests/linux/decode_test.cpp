// What the Linux desktop backend reads from its servers, decoded: answers of the wrong shape and
// replies whose counts overrun what came give nothing, never a read past the bytes.
#include "platform/linux/decode/dbus_replies.h"
#include "platform/linux/decode/proc_files.h"
#include "platform/linux/decode/x_replies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(ProcStat, StartTimeIsField22AfterTheLastParenthesis) {
  struct Case {
    const char* stat;
    std::optional<std::uint64_t> start;
  };
  const std::string tail = " 1 7 7 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 98765 0 0 18446744073709551615 0 0\n";
  const Case cases[] = {
      {"7 (desk_test_app) S", 98765}, {"7 (a) b) (c) S", 98765},  // a command name holding parentheses and spaces
      {"7 (x) Z", std::nullopt},                                  // a zombie
      {"7 (x) X", std::nullopt},                                  // dead
      {"7 x S", std::nullopt},                                    // no command name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stat);
    EXPECT_EQ(procfiles::startTime(std::string(c.stat) + tail), c.start);
  }
  EXPECT_EQ(procfiles::startTime("7 (x) S 1 2 3"), std::nullopt);  // cut short
  EXPECT_EQ(procfiles::startTime("7 (x) S 1 7 7 0 -1 4 0 0 0 0 0 0 0 0 20 0 1 0 12x 0"), std::nullopt);
}

TEST(ProcFiles, NamesAndPathsAreWellFormedUtf8) {
  EXPECT_EQ(procfiles::commandName("desk_test_app\n"), "desk_test_app");
  EXPECT_EQ(procfiles::commandName("caf\xe9\n"), "caf\uFFFD");
  EXPECT_EQ(procfiles::path("/opt/\xff/app"), "/opt/\uFFFD/app");
}

// A GetProperty reply of `items` items of `format` bits, with `value` as the bytes that came.
std::vector<unsigned char> propertyReply(std::uint32_t type, std::uint8_t format, std::uint32_t items,
                                         const std::string& value) {
  std::vector<unsigned char> r(xreplies::headerBytes + value.size());
  r[0] = 1;
  r[1] = format;
  const std::uint32_t length = static_cast<std::uint32_t>(value.size() / 4);
  std::memcpy(&r[4], &length, 4);
  std::memcpy(&r[8], &type, 4);
  std::memcpy(&r[16], &items, 4);
  std::memcpy(r.data() + xreplies::headerBytes, value.data(), value.size());
  return r;
}

constexpr std::uint32_t utf8String = 0x110;
constexpr std::uint32_t cardinalType = 6;

TEST(XProperty, CountsBeyondTheReplyGiveNothing) {
  const auto fits = propertyReply(cardinalType, 32, 1, std::string("\x2a\0\0\0", 4));
  auto p = xreplies::property(fits.data(), fits.size());
  ASSERT_TRUE(p);
  EXPECT_EQ(xreplies::pid(*p), 42);
  const auto overrun = propertyReply(cardinalType, 32, 1000, std::string("\x2a\0\0\0", 4));
  EXPECT_FALSE(xreplies::property(overrun.data(), overrun.size()));
  const auto none = propertyReply(0, 0, 0, "");
  EXPECT_FALSE(xreplies::property(none.data(), none.size()));
  EXPECT_FALSE(xreplies::property(fits.data(), xreplies::headerBytes - 1));
}

TEST(XProperty, TitlesAreWellFormedUtf8) {
  struct Case {
    std::uint32_t type;
    std::string bytes;
    std::string title;
  };
  const Case cases[] = {
      {utf8String, "Caf\xc3\xa9", "Caf\xc3\xa9"},
      {utf8String, "Bad \xff!", "Bad \uFFFD!"},
      {31, "Caf\xe9", "Caf\xc3\xa9"},  // STRING: Latin-1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const auto r = propertyReply(c.type, 8, static_cast<std::uint32_t>(c.bytes.size()), c.bytes + std::string(4, '\0'));
    auto p = xreplies::property(r.data(), r.size());
    ASSERT_TRUE(p);
    EXPECT_EQ(xreplies::text(*p, utf8String), c.title);
  }
  const auto cls = propertyReply(31, 8, 16, std::string("app\0App_name\0\0\0\0\0", 16));
  EXPECT_EQ(xreplies::className(*xreplies::property(cls.data(), cls.size())), "App_name");
}

TEST(XReplies, ChildrenAndClientPidsStayWithinTheReply) {
  std::vector<unsigned char> tree(xreplies::headerBytes + 8, 0);
  std::uint16_t count = 2;
  std::memcpy(&tree[16], &count, 2);
  EXPECT_EQ(xreplies::children(tree.data(), tree.size())->size(), 2u);
  count = 3;
  std::memcpy(&tree[16], &count, 2);
  EXPECT_FALSE(xreplies::children(tree.data(), tree.size()));

  std::vector<unsigned char> ids(xreplies::headerBytes + 16, 0);
  const std::uint32_t one = 1, mask = 2, length = 4, pid = 14104;
  std::memcpy(&ids[8], &one, 4);
  std::memcpy(&ids[xreplies::headerBytes + 4], &mask, 4);
  std::memcpy(&ids[xreplies::headerBytes + 8], &length, 4);
  std::memcpy(&ids[xreplies::headerBytes + 12], &pid, 4);
  EXPECT_EQ(xreplies::clientPid(ids.data(), ids.size()), 14104);
  const std::uint32_t tooLong = 64;
  std::memcpy(&ids[xreplies::headerBytes + 8], &tooLong, 4);
  EXPECT_EQ(xreplies::clientPid(ids.data(), ids.size()), std::nullopt);
}

// A method return whose only argument is appended by `append`.
template <typename Append>
DBusMessage* answer(Append append) {
  DBusMessage* m = dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN);
  DBusMessageIter it;
  dbus_message_iter_init_append(m, &it);
  append(it);
  return m;
}

TEST(DBusReplies, AnswersOfAnotherShapeGiveNothing) {
  DBusMessage* number = answer([](DBusMessageIter& it) {
    const dbus_uint32_t v = 29;
    dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &v);
  });
  EXPECT_EQ(replies::uint32(number), 29u);
  EXPECT_FALSE(replies::string(number));
  EXPECT_FALSE(replies::extents(number));
  EXPECT_FALSE(replies::objectRefs(number));
  EXPECT_FALSE(replies::variantString(number));
  dbus_message_unref(number);

  // A list whose second entry is not an object reference: whole, it fails; skipping, it keeps one.
  DBusMessage* list = answer([](DBusMessageIter& it) {
    DBusMessageIter array, entry;
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "(ss)", &array);
    for (const char* second : {"/a", "/b"}) {
      dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &entry);
      const char* name = ":1.5";
      dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
      dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &second);
      dbus_message_iter_close_container(&array, &entry);
    }
    dbus_message_iter_close_container(&it, &array);
  });
  EXPECT_FALSE(replies::objectRefs(list));
  EXPECT_EQ(replies::wellFormedObjectRefs(list)->size(), 0u);
  dbus_message_unref(list);
  EXPECT_FALSE(replies::uint32(nullptr));
}

}  // namespace
