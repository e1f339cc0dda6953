/*
 * Decodes raw X server replies held in memory, given as a pointer and a size. property() checks a
 * property reply and yields a view of its value, which the typed readers such as pid(), text() and
 * atoms() then interpret; the tree and client id decoders work on the whole reply. Counts and
 * lengths in a reply are compared with the size before the data they describe is read. What does
 * not fit gives nothing or an empty value.
 */
#include "platform/linux/decode/x_replies.h"

#include "platform/linux/decode/utf8.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace xreplies {
namespace {

// Offsets in the replies' headers (the X protocol's layouts).
constexpr std::size_t lengthAt = 4;
constexpr std::size_t propertyFormatAt = 1;
constexpr std::size_t propertyTypeAt = 8;
constexpr std::size_t propertyItemsAt = 16;
constexpr std::size_t treeParentAt = 12;
constexpr std::size_t treeChildrenAt = 16;
constexpr std::size_t clientIdsCountAt = 8;
// An X-Resource client id value: the client, the mask of what is told, the value's byte length.
constexpr std::size_t clientIdHeaderBytes = 12;
constexpr std::uint32_t localClientPidMask = 2;
constexpr std::uint32_t none = 0;

// Copying avoids misaligned reads. No bounds are checked here, so callers must have made sure that
// the offset plus the size of T lies inside the data.
template <typename T>
T at(const void* base, std::size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const unsigned char*>(base) + offset, sizeof v);
  return v;
}

// Accepts 1 to 2147483647; a larger value would turn negative as a signed pid.
std::optional<std::int32_t> asPid(std::uint32_t v) {
  if (v == 0 || v > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

std::uint32_t item32(const Property& p, std::size_t i) { return at<std::uint32_t>(p.bytes.data(), 4 * i); }

// Each Latin-1 byte is the code point itself, so those from 0x80 up take two UTF-8 bytes: 0xE9
// becomes 0xC3 0xA9.
std::string latin1ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char ch : s) {
    if (ch < 0x80) {
      out += static_cast<char>(ch);
    } else {
      out += static_cast<char>(0xC0 | (ch >> 6));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    }
  }
  return out;
}

}  // namespace

// The length field counts the 4-byte units after the header: 3 means headerBytes + 12. The header
// must be readable already.
std::size_t replySize(const void* reply) {
  return headerBytes + 4 * static_cast<std::size_t>(at<std::uint32_t>(reply, lengthAt));
}

// The returned bytes are a view into the reply, which must outlive the Property.
std::optional<Property> property(const void* reply, std::size_t size) {
  if (!reply || size < headerBytes) return std::nullopt;
  Property p;
  p.type = at<std::uint32_t>(reply, propertyTypeAt);
  p.format = at<std::uint8_t>(reply, propertyFormatAt);
  // The server answers with type None when the window lacks the property.
  if (p.type == none) return std::nullopt;
  if (p.format != 8 && p.format != 16 && p.format != 32) return std::nullopt;
  // Computed in 64 bits: 0x40000000 items of 4 bytes would wrap to 0 in 32 and pass the check
  // below.
  const std::uint64_t bytes = std::uint64_t(at<std::uint32_t>(reply, propertyItemsAt)) * (p.format / 8);
  if (bytes > size - headerBytes) return std::nullopt;
  p.bytes = std::string_view(static_cast<const char*>(reply) + headerBytes, static_cast<std::size_t>(bytes));
  return p;
}

std::optional<std::uint32_t> cardinal(const Property& p) {
  if (p.format != 32 || p.bytes.size() < 4) return std::nullopt;
  return item32(p, 0);
}

std::optional<std::int32_t> pid(const Property& p) {
  auto v = cardinal(p);
  if (!v) return std::nullopt;
  return asPid(*v);
}

std::vector<std::uint32_t> atoms(const Property& p, std::size_t max) {
  std::vector<std::uint32_t> out;
  if (p.format != 32) return out;
  const std::size_t n = std::min(p.bytes.size() / 4, max);
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(item32(p, i));
  return out;
}

std::optional<double> opacity(const Property& p) {
  auto v = cardinal(p);
  if (!v) return std::nullopt;
  // The full 32-bit range maps to 0 through 1: 0xFFFFFFFF gives 1.0 and 0x7FFFFFFF just under 0.5.
  return static_cast<double>(*v) / std::numeric_limits<std::uint32_t>::max();
}

std::optional<std::array<std::uint32_t, 4>> frameExtents(const Property& p) {
  if (p.format != 32 || p.bytes.size() < 16) return std::nullopt;
  return std::array<std::uint32_t, 4>{item32(p, 0), item32(p, 1), item32(p, 2), item32(p, 3)};
}

std::optional<std::string> text(const Property& p, std::uint32_t utf8StringAtom) {
  if (p.format != 8) return std::nullopt;
  // Any other 8-bit type is read as Latin-1, as is everything when the atom is none.
  if (p.type == utf8StringAtom && utf8StringAtom != none) return decodetext::wellFormed(p.bytes);
  return latin1ToUtf8(p.bytes);
}

// WM_CLASS holds two strings, instance then class, each ended by a NUL: "xterm\0XTerm\0" gives
// "XTerm". Without a first NUL there is no class, and the result is empty; a missing final NUL is
// tolerated.
std::string className(const Property& p) {
  if (p.format != 8) return {};
  const auto nul = p.bytes.find('\0');
  if (nul == std::string_view::npos) return {};
  std::string_view second = p.bytes.substr(nul + 1);
  return latin1ToUtf8(second.substr(0, second.find('\0')));
}

std::optional<std::vector<std::uint32_t>> children(const void* reply, std::size_t size) {
  if (!reply || size < headerBytes) return std::nullopt;
  const std::size_t count = at<std::uint16_t>(reply, treeChildrenAt);
  // Dividing the space rather than multiplying the count keeps the comparison free of overflow.
  if (count > (size - headerBytes) / 4) return std::nullopt;
  std::vector<std::uint32_t> out(count);
  if (count) std::memcpy(out.data(), static_cast<const unsigned char*>(reply) + headerBytes, 4 * count);
  return out;
}

std::optional<std::uint32_t> parent(const void* reply, std::size_t size) {
  if (!reply || size < headerBytes) return std::nullopt;
  return at<std::uint32_t>(reply, treeParentAt);
}

// Walks records of a 12-byte header and a value of variable length. The offset never passes size,
// so the subtractions cannot wrap; a record cut short ends the walk with nothing.
std::optional<std::int32_t> clientPid(const void* reply, std::size_t size) {
  if (!reply || size < headerBytes) return std::nullopt;
  const std::uint32_t count = at<std::uint32_t>(reply, clientIdsCountAt);
  std::size_t offset = headerBytes;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (size - offset < clientIdHeaderBytes) return std::nullopt;
    const std::uint32_t mask = at<std::uint32_t>(reply, offset + 4);
    const std::uint32_t length = at<std::uint32_t>(reply, offset + 8);
    offset += clientIdHeaderBytes;
    // The value's length is in bytes, whole 4-byte units.
    if (length % 4 != 0 || length > size - offset) return std::nullopt;
    // The first record that carries a local pid decides, even if asPid rejects its value; records
    // of other kinds are stepped over by their length.
    if ((mask & localClientPidMask) && length >= 4) return asPid(at<std::uint32_t>(reply, offset));
    offset += length;
  }
  return std::nullopt;
}

}  // namespace xreplies
