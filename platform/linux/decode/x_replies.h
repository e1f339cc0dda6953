// X server replies and window properties decoded into the backend's values. A reply is taken as
// the bytes that arrived (the 32-byte header and the 4-byte units its length counts); the counts in
// its header are checked against that size, as the X library does not, so a server that lies
// about them is read no further than it sent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xreplies {

// Bytes of a reply's fixed header.
constexpr std::size_t headerBytes = 32;

// A property's value: its type (an atom), its format (8, 16 or 32 bits per item) and its bytes.
struct Property {
  std::uint32_t type = 0;
  std::uint8_t format = 0;
  std::string_view bytes;
};

// The size in bytes of a reply as it arrived: the header and the units its length field counts.
std::size_t replySize(const void* reply);

// The value of a GetProperty reply; nothing when the property does not exist (type None) or the
// reply's counts do not fit its size.
std::optional<Property> property(const void* reply, std::size_t size);

// The first 32-bit item (a CARDINAL or a WINDOW).
std::optional<std::uint32_t> cardinal(const Property& p);
// A process id (_NET_WM_PID): a first item between 1 and the largest pid.
std::optional<std::int32_t> pid(const Property& p);
// A list of atoms (_NET_WM_WINDOW_TYPE, _NET_WM_STATE), at most `max` of them.
std::vector<std::uint32_t> atoms(const Property& p, std::size_t max);
// A window's opacity (_NET_WM_WINDOW_OPACITY) from 0 to 1.
std::optional<double> opacity(const Property& p);
// The frame a window manager draws around a window (_NET_FRAME_EXTENTS): left, right, top, bottom.
std::optional<std::array<std::uint32_t, 4>> frameExtents(const Property& p);

// A text property (a title, an application id) as well-formed UTF-8: UTF8_STRING as it is with
// ill-formed bytes replaced, any other 8-bit type as Latin-1 (STRING). Nothing for another format.
std::optional<std::string> text(const Property& p, std::uint32_t utf8StringAtom);
// The class half of WM_CLASS (the instance name, a NUL, the class name, a NUL), as UTF-8 from
// Latin-1; empty when there is none.
std::string className(const Property& p);

// The children of a QueryTree reply, bottom to top; nothing when its counts do not fit its size.
std::optional<std::vector<std::uint32_t>> children(const void* reply, std::size_t size);
// The parent window of a QueryTree reply.
std::optional<std::uint32_t> parent(const void* reply, std::size_t size);

// The first local client pid in an X-Resource QueryClientIds reply: between 1 and the largest pid.
std::optional<std::int32_t> clientPid(const void* reply, std::size_t size);

}  // namespace xreplies
