// Message bodies, dates and chat names as the Messages store holds them.
#include "pim/messages.h"

#include "platform/dates.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace MessagesApp {
namespace {

// The class name that precedes an archived string's text.
constexpr std::array<unsigned char, 8> stringMarker{'N', 'S', 'S', 't', 'r', 'i', 'n', 'g'};
// The text record must begin within this many bytes after the marker.
constexpr std::size_t recordWindow = 8;
constexpr unsigned char textRecord = 0x2B;
constexpr unsigned char length16 = 0x81;
constexpr unsigned char length32 = 0x82;
constexpr unsigned char firstLengthPrefix = 0x80;

// 2001-01-01T00:00:00Z in seconds since 1970.
constexpr double referenceDate = 978307200;
// Dates above this count nanoseconds, at or below it seconds.
constexpr std::int64_t largestSecondsDate = 1'000'000'000'000;
constexpr double nanosecondsPerSecond = 1'000'000'000;

constexpr char32_t objectReplacement = 0xFFFC;

}  // namespace

std::optional<std::string> attributedText(std::span<const unsigned char> b) {
  const std::size_t n = b.size();
  if (n <= stringMarker.size()) return std::nullopt;
  auto marker = std::search(b.begin(), b.end(), stringMarker.begin(), stringMarker.end());
  if (marker == b.end()) return std::nullopt;
  const std::size_t start = static_cast<std::size_t>(marker - b.begin()) + stringMarker.size();
  const std::size_t end = std::min(start + recordWindow, n);
  if (start == end) return std::nullopt;
  std::size_t cursor = start;
  while (cursor < end && b[cursor] != textRecord) ++cursor;
  if (cursor == end) return std::nullopt;
  ++cursor;

  // Little-endian unsigned integer of `width` bytes at the cursor.
  auto integer = [&](std::size_t width) -> std::optional<std::uint64_t> {
    if (width > n - cursor) return std::nullopt;
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < width; ++k) v |= std::uint64_t(b[cursor + k]) << (8 * k);
    cursor += width;
    return v;
  };
  auto lead = integer(1);
  if (!lead) return std::nullopt;
  std::optional<std::uint64_t> length;
  if (*lead == length16) {
    length = integer(2);
  } else if (*lead == length32) {
    length = integer(4);
  } else if (*lead < firstLengthPrefix) {
    length = lead;
  }
  if (!length || *length > n - cursor) return std::nullopt;
  std::string textBytes(reinterpret_cast<const char*>(b.data() + cursor), static_cast<std::size_t>(*length));
  if (!text::isValidUtf8(textBytes)) return std::nullopt;
  return textBytes;
}

std::optional<std::string> appleDate(std::optional<std::int64_t> value) {
  if (!value || *value <= 0) return std::nullopt;
  const double seconds =
      *value > largestSecondsDate ? static_cast<double>(*value) / nanosecondsPerSecond : static_cast<double>(*value);
  // Whole seconds are taken before the reference date is added, so no fraction is rounded up
  // by the sum; the platform's formatter drops the fraction of its own reference-date interval.
  return dates::iso8601(referenceDate + std::floor(seconds));
}

std::string chatName(const Value& displayName, const Value& chatIdentifier) {
  if (const auto* name = std::get_if<std::string>(&displayName); name && !name->empty()) return *name;
  if (const auto* identifier = std::get_if<std::string>(&chatIdentifier)) return *identifier;
  return "";
}

bool isBlank(std::string_view s) {
  return text::trim(s, [](char32_t c) { return text::isWhitespace(c) || c == objectReplacement; }).empty();
}

}  // namespace MessagesApp
