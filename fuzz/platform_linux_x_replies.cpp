// The Linux desktop's X reply and window-property decoders against any bytes a server may send: a
// reply whose header counts may not fit what came, and property values of any type and format.
#include "platform/linux/decode/x_replies.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

constexpr std::uint32_t utf8String = 0x110;

void properties(const xreplies::Property& p) {
  (void)xreplies::cardinal(p);
  if (auto pid = xreplies::pid(p); pid && *pid <= 0) std::abort();
  if (xreplies::atoms(p, 64).size() > 64) std::abort();
  if (auto o = xreplies::opacity(p); o && !(*o >= 0 && *o <= 1)) std::abort();
  (void)xreplies::frameExtents(p);
  if (auto t = xreplies::text(p, utf8String); t && !text::isValidUtf8(*t)) std::abort();
  if (!text::isValidUtf8(xreplies::className(p))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the input's size, so that any read past what came is caught.
  std::unique_ptr<std::uint8_t[]> reply(new std::uint8_t[size ? size : 1]);
  std::copy(data, data + size, reply.get());
  if (auto p = xreplies::property(reply.get(), size)) {
    if (p->bytes.data() < reinterpret_cast<const char*>(reply.get()) ||
        p->bytes.data() + p->bytes.size() > reinterpret_cast<const char*>(reply.get()) + size)
      std::abort();
    properties(*p);
  }
  if (auto kids = xreplies::children(reply.get(), size); kids && kids->size() * 4 + xreplies::headerBytes > size)
    std::abort();
  (void)xreplies::parent(reply.get(), size);
  if (auto pid = xreplies::clientPid(reply.get(), size); pid && *pid <= 0) std::abort();
  // The value alone, of the type and format the first bytes name.
  if (size >= 2) {
    xreplies::Property p{data[0] % 2 ? utf8String : 31u, static_cast<std::uint8_t>(8 << (data[1] % 3)),
                         std::string_view(reinterpret_cast<const char*>(reply.get()) + 2, size - 2)};
    properties(p);
  }
  return 0;
}
