// The two texts of every frame line of the live window stream: the window's accessible text and
// the text recognised in the frame's picture.
#pragma once

#include "platform/vision.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace desk {

// Most text liveText returns, in UTF-16 code units, separators included.
inline constexpr std::size_t liveTextBudget = 128000;
// Candidates kept per recognised observation.
inline constexpr std::size_t frameTextCandidates = 3;

// The accessible text of the window: for the window and then each element's children from the last
// to the first, each of "AXTitle", "AXDescription", "AXValue", "AXHelp" that is text, followed by
// "\n". Fails closed: nothing when the window is not found, a protected element is anywhere in it,
// more than maxGuard elements or liveTextBudget units would be needed, a read fails other than with
// "no value", "not implemented" or "unsupported", the window has no children, or no text was found.
std::optional<std::string> liveText(std::int32_t pid, std::uint32_t window);

// What recognising a frame gave: the error the recognition failed with, or the text (nothing when
// the request had no results; empty when it found no observation).
struct FrameText {
  std::optional<vision::Error> error;
  std::optional<std::string> text;
};

// Recognises the printed text in the JPEG at the accurate level without language correction: the
// best candidates of each observation, at most frameTextCandidates, in order, joined with "\n".
FrameText frameText(std::string_view jpeg);

}  // namespace desk
