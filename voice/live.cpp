#include "voice/live.h"

#include "platform/audio.h"
#include "platform/speech.h"
#include "platform/text.h"

#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <variant>

namespace voice {
namespace {

// How much of the clip one read asks for.
constexpr std::size_t clipReadChunk = 16384;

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

// Runs one piece of work at a time beside its caller, on a thread started on first use and kept
// for every later one: a transcription's finalisation runs while its results are read, and a
// thread started for each clip would cost more than a short clip does.
class Beside {
 public:
  // Runs `work` on the kept thread and returns at once; `wait` returns when it has run. One
  // caller at a time: the next `run` waits for the previous `wait`. The caller keeps `work` until
  // `wait` returns: it is run where it is, through a plain pointer, not copied into a wrapper.
  template <typename Work>
  void run(Work& work) {
    std::unique_lock<std::mutex> g(m_);
    callers_.wait(g, [&] { return !busy_; });
    busy_ = true;
    work_ = &work;
    call_ = [](void* w) { (*static_cast<Work*>(w))(); };
    if (!started_) {
      started_ = true;
      std::thread([this] { serve(); }).detach();
    }
    // Told once the lock is free, so that the kept thread does not wake only to wait for it.
    g.unlock();
    worker_.notify_one();
  }

  void wait() {
    std::unique_lock<std::mutex> g(m_);
    callers_.wait(g, [&] { return work_ == nullptr; });
    busy_ = false;
    callers_.notify_all();
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> g(m_);
    for (;;) {
      worker_.wait(g, [&] { return work_ != nullptr; });
      void* work = work_;
      void (*call)(void*) = call_;
      g.unlock();
      call(work);
      g.lock();
      work_ = nullptr;
      g.unlock();
      callers_.notify_all();
      g.lock();
    }
  }

  std::mutex m_;
  // Each side waits on its own: the kept thread for work, callers for its end or their turn, so
  // that neither wakes the other for nothing.
  std::condition_variable worker_;
  std::condition_variable callers_;
  void* work_ = nullptr;           // set while work waits or runs
  void (*call_)(void*) = nullptr;  // runs work_
  bool busy_ = false;              // between a `run` and its `wait`
  bool started_ = false;
};

// Never destroyed: its thread waits for work until the process ends.
Beside& beside() {
  static Beside* b = new Beside;
  return *b;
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
  // Read a chunk at a time and kept as it arrives, in room grown by doubling up to the limit: a
  // short clip costs what it holds, and the clip never holds more than the limit.
  std::string clip;
  // Left unset: each read writes what is then kept.
  std::array<char, clipReadChunk> chunk;
  for (;;) {
    if (clip.size() == maxClipBytes) {
      char extra;
      auto more = readInto(fd, &extra, 1);
      if (!more || *more != 0) return std::nullopt;
      break;
    }
    const std::size_t room = std::min(chunk.size(), maxClipBytes - clip.size());
    auto got = readInto(fd, chunk.data(), room);
    if (!got) return std::nullopt;
    if (clip.size() + *got > clip.capacity())
      clip.reserve(std::min(std::max(2 * clip.capacity(), clip.size() + *got), maxClipBytes));
    clip.append(chunk.data(), *got);
    if (*got < room) break;
  }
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
  auto finalize = [&] { finalizeFailure = analyzer.finalizeAndFinishThroughEndOfInput(); };
  beside().run(finalize);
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
  beside().wait();
  if (failed || finalizeFailure) return std::nullopt;
  return oneLine(text::trim(transcript));
}

}  // namespace voice
