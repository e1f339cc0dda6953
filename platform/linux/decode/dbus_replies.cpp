/*
 * Reads typed values out of D-Bus replies with libdbus iterators, checking the type at each step
 * before taking a value. The public decoders position an iterator on the first argument, or inside
 * it when it is a variant, and share the readers in the unnamed namespace. A null reply, an empty
 * one or an unexpected type gives nothing, so callers can pass the message of a failed call
 * straight in.
 */
#include "platform/linux/decode/dbus_replies.h"

namespace replies {
namespace {

// Positions `it` on the first argument; false when there is none.
bool first(DBusMessage* reply, DBusMessageIter& it) { return reply && dbus_message_iter_init(reply, &it); }

// Positions `inner` on the content of a variant first argument.
bool variant(DBusMessage* reply, DBusMessageIter& inner) {
  DBusMessageIter it;
  if (!first(reply, it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT) return false;
  dbus_message_iter_recurse(&it, &inner);
  return true;
}

std::optional<std::string> readString(DBusMessageIter& it) {
  const int type = dbus_message_iter_get_arg_type(&it);
  // The check must come before dbus_message_iter_get_basic, which writes as many bytes as the
  // actual type has, whatever the variable can hold. These three types all yield a char pointer
  // that belongs to the message, so the text is copied out.
  if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH && type != DBUS_TYPE_SIGNATURE) return std::nullopt;
  const char* s = nullptr;
  dbus_message_iter_get_basic(&it, &s);
  return std::string(s ? s : "");
}

// A struct of a string (the bus name) and an object path.
std::optional<ObjectRef> readObjectRef(DBusMessageIter& it) {
  if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRUCT) return std::nullopt;
  DBusMessageIter fields;
  dbus_message_iter_recurse(&it, &fields);
  // Stricter than readString, which would also accept a path or signature as the name. As both
  // types are checked before reading, the two dereferences below hold values.
  if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_STRING) return std::nullopt;
  auto name = readString(fields);
  if (!dbus_message_iter_next(&fields) || dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_OBJECT_PATH)
    return std::nullopt;
  auto path = readString(fields);
  return ObjectRef{std::move(*name), std::move(*path)};
}

// T must be libdbus's own type for the given code, since get_basic fills it by address:
// dbus_bool_t, for example, is 32 bits wide, unlike bool.
template <typename T>
std::optional<T> basic(DBusMessage* reply, int type) {
  DBusMessageIter it;
  if (!first(reply, it) || dbus_message_iter_get_arg_type(&it) != type) return std::nullopt;
  T v{};
  dbus_message_iter_get_basic(&it, &v);
  return v;
}

// An empty array gives an empty list, not nothing. With skipMalformed false, one bad entry
// discards the whole list.
std::optional<std::vector<ObjectRef>> refs(DBusMessage* reply, bool skipMalformed) {
  DBusMessageIter it, list;
  if (!first(reply, it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return std::nullopt;
  dbus_message_iter_recurse(&it, &list);
  std::vector<ObjectRef> out;
  for (; dbus_message_iter_get_arg_type(&list) != DBUS_TYPE_INVALID; dbus_message_iter_next(&list)) {
    auto ref = readObjectRef(list);
    if (ref)
      out.push_back(std::move(*ref));
    else if (!skipMalformed)
      return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<std::uint32_t> uint32(DBusMessage* reply) { return basic<dbus_uint32_t>(reply, DBUS_TYPE_UINT32); }

std::optional<bool> boolean(DBusMessage* reply) {
  auto v = basic<dbus_bool_t>(reply, DBUS_TYPE_BOOLEAN);
  if (!v) return std::nullopt;
  return *v != FALSE;
}

std::optional<std::string> string(DBusMessage* reply) {
  DBusMessageIter it;
  if (!first(reply, it)) return std::nullopt;
  return readString(it);
}

std::optional<ObjectRef> objectRef(DBusMessage* reply) {
  DBusMessageIter it;
  if (!first(reply, it)) return std::nullopt;
  return readObjectRef(it);
}

std::optional<std::vector<ObjectRef>> objectRefs(DBusMessage* reply) { return refs(reply, false); }
std::optional<std::vector<ObjectRef>> wellFormedObjectRefs(DBusMessage* reply) { return refs(reply, true); }

std::optional<std::uint64_t> stateBits(DBusMessage* reply) {
  DBusMessageIter it, words;
  if (!first(reply, it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return std::nullopt;
  dbus_message_iter_recurse(&it, &words);
  std::uint64_t bits = 0;
  // Further words are ignored and missing ones count as zero, so an empty array gives 0. The words
  // 0x10 and 0x1 give 0x100000010.
  for (int i = 0; i < 2 && dbus_message_iter_get_arg_type(&words) == DBUS_TYPE_UINT32; ++i) {
    dbus_uint32_t w = 0;
    dbus_message_iter_get_basic(&words, &w);
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    bits |= static_cast<std::uint64_t>(w) << (32 * i);
    dbus_message_iter_next(&words);
  }
  return bits;
}

std::optional<std::array<std::int32_t, 4>> extents(DBusMessage* reply) {
  DBusMessageIter it, fields;
  if (!first(reply, it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRUCT) return std::nullopt;
  dbus_message_iter_recurse(&it, &fields);
  std::array<std::int32_t, 4> out{};
  for (std::int32_t& v : out) {
    // After the last field the iterator reports an invalid type, so a struct of three numbers
    // gives nothing; fields past the fourth are not looked at.
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_INT32) return std::nullopt;
    dbus_int32_t n = 0;
    dbus_message_iter_get_basic(&fields, &n);
    v = n;
    dbus_message_iter_next(&fields);
  }
  return out;
}

std::optional<std::string> variantString(DBusMessage* reply) {
  DBusMessageIter v;
  if (!variant(reply, v)) return std::nullopt;
  return readString(v);
}

std::optional<double> variantDouble(DBusMessage* reply) {
  DBusMessageIter v;
  // No conversion is made: a variant holding an integer gives nothing.
  if (!variant(reply, v) || dbus_message_iter_get_arg_type(&v) != DBUS_TYPE_DOUBLE) return std::nullopt;
  double n = 0;
  dbus_message_iter_get_basic(&v, &n);
  return n;
}

std::optional<ObjectRef> variantObjectRef(DBusMessage* reply) {
  DBusMessageIter v;
  if (!variant(reply, v)) return std::nullopt;
  return readObjectRef(v);
}

}  // namespace replies
