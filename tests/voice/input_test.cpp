// What the input watcher takes from standard input, and how much of a clip live mode reads.
#include "voice/input_watcher.h"
#include "voice/live.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <thread>

namespace {

// A pipe whose write end is fed from a thread, so readers see real partial reads and its end.
struct Pipe {
  int fds[2];
  std::thread writer;
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    if (writer.joinable()) writer.join();
    ::close(fds[0]);
  }
  void feed(std::string bytes) {
    writer = std::thread([this, bytes = std::move(bytes)] {
      std::size_t at = 0;
      while (at < bytes.size()) {
        ssize_t n = ::write(fds[1], bytes.data() + at, bytes.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(fds[1]);
    });
  }
  // Everything still in the pipe once the writer is done.
  std::size_t leftOver() {
    std::size_t total = 0;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) total += static_cast<std::size_t>(n);
    writer.join();
    return total;
  }
};

TEST(InputWatcher, CountsExactStopLinesAndEndsOnceAtEndOfInput) {
  struct Case {
    std::string input;
    int stops;
  };
  const Case cases[] = {
      {"", 0},
      {"stop\n", 1},
      {"stop", 1},  // a last line without a line feed
      {"stop\r\n", 1},
      {"Stop\n stop\nstop \nSTOP\n\n", 0},
      {"hello\nstop\nstop\nworld\nstop\n", 3},
      {std::string(100000, 'x') + "stop\nstop\n", 1},
      {std::string("stop\0\n", 6), 0},
      {"stopstop\n", 0},
  };
  for (const auto& c : cases) {
    Pipe p;
    p.feed(c.input);
    int stops = 0, ends = 0;
    voice::watchInput(
        p.fds[0],
        [&] {
          EXPECT_EQ(ends, 0);
          ++stops;
        },
        [&] { ++ends; });
    EXPECT_EQ(stops, c.stops) << c.input.substr(0, 40);
    EXPECT_EQ(ends, 1);
  }
}

TEST(ReadClip, TakesUpToTheLimitAndReadsNoMoreThanOneByteBeyond) {
  struct Case {
    std::size_t size;
    bool accepted;
  };
  const Case cases[] = {
      {0, true},
      {2, true},
      {voice::maxClipBytes, true},
      {voice::maxClipBytes + 1, false},
      {voice::maxClipBytes + 2, false},
      {5 * voice::maxClipBytes, false},
  };
  for (const auto& c : cases) {
    std::string bytes(c.size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    Pipe p;
    p.feed(bytes);
    auto clip = voice::readClip(p.fds[0]);
    EXPECT_EQ(clip.has_value(), c.accepted) << c.size;
    if (clip) {
      EXPECT_EQ(*clip, bytes);
    }
    // The rest stays in the pipe: the reader never takes in more than the limit and one byte.
    const std::size_t consumed = c.size - p.leftOver();
    EXPECT_LE(consumed, voice::maxClipBytes + 1) << c.size;
  }
}

}  // namespace

namespace {

TEST(TranscriptLine, LineBreaksInsideBecomeSpacesAndNothingElseChanges) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a\nb", "a b"},
      {"a\r\nb", "a b"},
      {"a\rb", "a b"},
      {"a\n\nb", "a  b"},
      {"a\u2028b\u0085c", "a\u2028b\u0085c"},
      {"tab\tkept", "tab\tkept"},
      {"\r", " "},
  };
  for (const auto& c : cases) EXPECT_EQ(voice::oneLine(c.in), c.out) << c.in;
}

}  // namespace
