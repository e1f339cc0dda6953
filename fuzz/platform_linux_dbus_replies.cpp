// The Linux desktop's D-Bus reply decoders against any answer a peer may send: either the bytes
// of a whole message as they would arrive on the bus (libdbus checks them as it does on receipt),
// or a method return whose arguments the input builds, of every type the decoders meet and nest.
#include "platform/linux/decode/dbus_replies.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Nesting and width kept so that a built message's signature stays within D-Bus's 255 bytes
// (three arguments of structs of three, two deep, of seven-byte arrays at most).
constexpr int maxDepth = 2;
constexpr int maxFields = 3;

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t byte() {
    if (!size) return 0;
    --size;
    return *data++;
  }
  std::uint32_t word() {
    return std::uint32_t(byte()) | std::uint32_t(byte()) << 8 | std::uint32_t(byte()) << 16 |
           std::uint32_t(byte()) << 24;
  }
  // A short well-formed string: ASCII from the input.
  std::string text() {
    std::string s(byte() % 24, 'a');
    for (char& c : s) c = static_cast<char>(' ' + byte() % 95);
    return s;
  }
  // A short well-formed object path.
  std::string path() {
    std::string p = "/";
    const int parts = byte() % 4;
    for (int i = 0; i < parts; ++i) {
      if (i) p += '/';
      p += static_cast<char>('a' + byte() % 26);
      if (byte() % 2) p += std::to_string(byte());
    }
    return p;
  }
};

// Element signatures of the arrays built: the shapes the decoders read, and some they do not.
constexpr const char* arrayElements[] = {"u", "i", "s", "(so)", "(iiii)", "(ss)", "v"};

bool appendValue(DBusMessageIter* it, Input& in, char type);

bool appendOf(DBusMessageIter* it, Input& in, const char* signature) {
  if (signature[0] == '(') {
    DBusMessageIter s;
    if (!dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &s)) return false;
    for (const char* c = signature + 1; *c != ')'; ++c)
      if (!appendValue(&s, in, *c)) return false;
    return dbus_message_iter_close_container(it, &s);
  }
  return appendValue(it, in, signature[0]);
}

bool appendValue(DBusMessageIter* it, Input& in, char type) {
  switch (type) {
    case 'u': {
      const dbus_uint32_t v = in.word();
      return dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &v);
    }
    case 'i': {
      const dbus_int32_t v = static_cast<dbus_int32_t>(in.word());
      return dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &v);
    }
    case 's': {
      const std::string s = in.text();
      const char* p = s.c_str();
      return dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
    }
    case 'o': {
      const std::string s = in.path();
      const char* p = s.c_str();
      return dbus_message_iter_append_basic(it, DBUS_TYPE_OBJECT_PATH, &p);
    }
    case 'v': {
      DBusMessageIter v;
      static constexpr const char* contents[] = {"s", "d", "(so)", "u", "b", "o"};
      const char* sig = contents[in.byte() % std::size(contents)];
      if (!dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, sig, &v)) return false;
      if (sig[0] == 'd') {
        const double d = static_cast<double>(static_cast<std::int32_t>(in.word())) / 7.0;
        if (!dbus_message_iter_append_basic(&v, DBUS_TYPE_DOUBLE, &d)) return false;
      } else if (sig[0] == 'b') {
        const dbus_bool_t b = in.byte() % 2;
        if (!dbus_message_iter_append_basic(&v, DBUS_TYPE_BOOLEAN, &b)) return false;
      } else if (!appendOf(&v, in, sig)) {
        return false;
      }
      return dbus_message_iter_close_container(it, &v);
    }
    default:
      return false;
  }
}

// One argument of a shape chosen by the input, nested up to maxDepth.
bool appendArgument(DBusMessageIter* it, Input& in, int depth) {
  switch (in.byte() % 9) {
    case 0:
      return appendValue(it, in, 'u');
    case 1:
      return appendValue(it, in, 'i');
    case 2: {
      const dbus_bool_t b = in.byte() % 2;
      return dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &b);
    }
    case 3: {
      const double d = static_cast<double>(static_cast<std::int32_t>(in.word()));
      return dbus_message_iter_append_basic(it, DBUS_TYPE_DOUBLE, &d);
    }
    case 4:
      return appendValue(it, in, in.byte() % 2 ? 's' : 'o');
    case 5:
      return appendValue(it, in, 'v');
    case 6: {
      const char* element = arrayElements[in.byte() % std::size(arrayElements)];
      DBusMessageIter a;
      if (!dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, element, &a)) return false;
      const int n = in.byte() % 8;
      for (int i = 0; i < n; ++i)
        if (!appendOf(&a, in, element)) return false;
      return dbus_message_iter_close_container(it, &a);
    }
    case 7: {
      if (depth >= maxDepth) return appendValue(it, in, 'u');
      DBusMessageIter s;
      if (!dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &s)) return false;
      const int n = 1 + in.byte() % maxFields;
      for (int i = 0; i < n; ++i)
        if (!appendArgument(&s, in, depth + 1)) return false;
      return dbus_message_iter_close_container(it, &s);
    }
    default:
      return appendOf(it, in, in.byte() % 2 ? "(so)" : "(iiii)");
  }
}

DBusMessage* built(Input in) {
  DBusMessage* m = dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN);
  if (!m) return nullptr;
  dbus_message_set_no_reply(m, TRUE);
  dbus_message_set_reply_serial(m, 1);
  DBusMessageIter args;
  dbus_message_iter_init_append(m, &args);
  const int n = in.byte() % (maxFields + 1);
  for (int i = 0; i < n; ++i) {
    if (!appendArgument(&args, in, 0)) {
      // A half-built container cannot be sent: what was appended before it stands.
      dbus_message_unref(m);
      return nullptr;
    }
  }
  return m;
}

void decodeAll(DBusMessage* m) {
  (void)replies::uint32(m);
  (void)replies::boolean(m);
  if (auto s = replies::string(m); s && s->find('\0') != std::string::npos) std::abort();
  (void)replies::objectRef(m);
  auto all = replies::objectRefs(m);
  auto wellFormed = replies::wellFormedObjectRefs(m);
  // Skipping malformed entries keeps at least every entry of a wholly well-formed list.
  if (all && (!wellFormed || wellFormed->size() != all->size())) std::abort();
  (void)replies::stateBits(m);
  (void)replies::extents(m);
  (void)replies::variantString(m);
  (void)replies::variantDouble(m);
  (void)replies::variantObjectRef(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Input in{data + 1, size - 1};
  DBusMessage* m = nullptr;
  if (data[0] % 2 == 0) {
    DBusError error;
    dbus_error_init(&error);
    m = dbus_message_demarshal(reinterpret_cast<const char*>(in.data), static_cast<int>(in.size), &error);
    dbus_error_free(&error);
  } else {
    m = built(in);
  }
  decodeAll(m);
  if (m) dbus_message_unref(m);
  return 0;
}
