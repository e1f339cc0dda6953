#include "voice/live.h"

#include "platform/audio.h"
#include "platform/speech.h"
#include "platform/text.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <variant>

namespace voice {
namespace {

// Reads into `buffer` until it is full or the input ends; the number of bytes read, or nothing on
// a read error.
std::optional<std::size_t> readInto(int fd, char* buffer, std::size_t size) {
  std::size_t have = 0;
  while (have < size) {
    ssize_t n = ::read(fd, buffer + have, size - have);
    if (n > 0) {
      have += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    break;
  }
  return have;
}

}  // namespace

std::string oneLine(std::string_view transcript) {
  // The host reads the transcript as one line: a line break inside it would cut it short there.
  std::string out;
  out.reserve(transcript.size());
  for (std::size_t i = 0; i < transcript.size(); ++i) {
    const char c = transcript[i];
    if (c == '\r' && i + 1 < transcript.size() && transcript[i + 1] == '\n') continue;
    out.push_back(c == '\n' || c == '\r' ? ' ' : c);
  }
  return out;
}

std::optional<std::string> readClip(int fd) {
  // Grown by doubling as the clip arrives, so a short clip costs what it holds; the steps end
  // exactly at the limit, so the buffer never grows past it.
  std::string clip;
  std::size_t have = 0;
  for (std::size_t size = std::max<std::size_t>(maxClipBytes >> 4, 1);; size = std::min(2 * size, maxClipBytes)) {
    clip.resize(size);
    auto got = readInto(fd, clip.data() + have, size - have);
    if (!got) return std::nullopt;
    have += *got;
    if (have < size || size == maxClipBytes) break;
  }
  if (have == maxClipBytes) {
    char extra;
    auto more = readInto(fd, &extra, 1);
    if (!more || *more != 0) return std::nullopt;
  }
  clip.resize(have);
  clip.shrink_to_fit();
  return clip;
}

std::optional<std::string> transcribeLive(std::string_view language, int fd) {
  namespace live = speech::live;
  if (!live::transcriberAvailable()) return std::nullopt;
  auto locale = live::supportedLocale({std::string(language)});
  if (!locale) return std::nullopt;
  const auto installed = live::installedLocales();
  // No model is downloaded: a locale without one cannot be transcribed here.
  if (std::find(installed.begin(), installed.end(), *locale) == installed.end()) return std::nullopt;

  live::Transcriber transcriber(*locale);
  live::Analyzer analyzer(transcriber);

  auto clip = readClip(fd);
  if (!clip || clip->empty() || clip->size() % 2 != 0) return std::nullopt;

  auto format = audio::makeFormat(audio::CommonFormat::int16, clipSampleRate, 1, false);
  if (!format) return std::nullopt;
  auto buffer = audio::PCMBuffer::make(*format, static_cast<std::uint32_t>(clip->size() / 2));
  if (!buffer) return std::nullopt;
  std::int16_t* samples = buffer->int16ChannelData(0);
  if (samples == nullptr) return std::nullopt;
  buffer->setFrameLength(buffer->frameCapacity());
  std::memcpy(samples, clip->data(), clip->size());
  // The buffer now holds the audio; the clip's own copy is no longer needed.
  clip.reset();

  live::InputStream input;
  input.yield(*buffer);
  input.finish();
  if (analyzer.start(input)) return std::nullopt;

  std::optional<speech::Error> finalizeFailure;
  std::thread finalizer([&] { finalizeFailure = analyzer.finalizeAndFinishThroughEndOfInput(); });
  std::string transcript;
  bool failed = false;
  for (bool more = true; more;) {
    auto next = transcriber.nextResult();
    if (auto* r = std::get_if<live::TranscriptionResult>(&next)) {
      if (r->isFinal) transcript += r->text;
    } else {
      failed = std::holds_alternative<speech::Error>(next);
      more = false;
    }
  }
  finalizer.join();
  if (failed || finalizeFailure) return std::nullopt;
  return oneLine(text::trim(transcript));
}

}  // namespace voice
