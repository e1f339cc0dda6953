// Live mode: one recorded clip from standard input into one transcript.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace voice {

// The longest clip: 30 seconds of 16 kHz, 16-bit mono audio.
inline constexpr std::size_t maxClipBytes = 960000;
inline constexpr double clipSampleRate = 16000.0;

// All of `fd` to its end when it holds at most maxClipBytes; nothing when it holds more (reading
// stops one byte past the limit) or the read fails. Never holds more than maxClipBytes.
std::optional<std::string> readClip(int fd);

// The transcript as one line: each line feed, carriage return or CR LF inside it becomes one space.
std::string oneLine(std::string_view transcript);

// The transcript of the clip read from `fd` in the language, trimmed of white space at both ends
// and made one line; nothing when transcription is not possible or fails. `fd` is read only once
// the language's model is known to be installed.
std::optional<std::string> transcribeLive(std::string_view language, int fd);

}  // namespace voice
