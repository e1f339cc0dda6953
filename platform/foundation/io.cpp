#include "platform/io.h"

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace io {
namespace {

constexpr std::size_t chunk = 64 * 1024;

std::mutex& outputLock() {
  static std::mutex m;
  return m;
}

}  // namespace

// Should it fail, every line is still flushed on its own by writeLine.
void lineBufferStdout() { (void)std::setvbuf(stdout, nullptr, _IOLBF, 0); }

// A failed write to standard output or error has nowhere to be reported: these are the only ways
// to the host app. Their results are dropped on purpose.
void writeLine(std::string_view text) {
  std::lock_guard<std::mutex> guard(outputLock());
  (void)std::fwrite(text.data(), 1, text.size(), stdout);
  (void)std::fputc('\n', stdout);
  (void)std::fflush(stdout);
}

void writeStderrLine(std::string_view text) {
  std::lock_guard<std::mutex> guard(outputLock());
  (void)std::fwrite(text.data(), 1, text.size(), stderr);
  (void)std::fputc('\n', stderr);
  (void)std::fflush(stderr);
}

void flush() {
  std::lock_guard<std::mutex> guard(outputLock());
  (void)std::fflush(stdout);
}

void flushAndExit(int status) {
  // The lock is never released: a writer on another thread waits until the process is gone.
  outputLock().lock();
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  std::_Exit(status);
}

LineReader::LineReader(int fd, std::size_t limit) : fd_(fd), limit_(limit), buffer_(chunk, '\0') {}

bool LineReader::fill() {
  if (eof_) return false;
  begin_ = 0;
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    eof_ = true;
    end_ = 0;
    return false;
  }
}

std::optional<LineReader::Line> LineReader::next() {
  line_.clear();
  bool overlong = false;
  bool any = false;
  bool terminated = false;
  for (;;) {
    if (begin_ == end_ && !fill()) {
      if (!any) return std::nullopt;
      break;  // a last line without a line feed
    }
    any = true;
    const char* start = buffer_.data() + begin_;
    const auto* nl = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    const std::size_t take = nl ? static_cast<std::size_t>(nl - start) : end_ - begin_;
    // Keep one byte beyond the limit so that a CR before the LF can still be removed.
    if (!overlong) {
      if (line_.size() + take > limit_ + 1) {
        overlong = true;
        line_.clear();
        line_.shrink_to_fit();
      } else {
        line_.append(start, take);
      }
    }
    begin_ += take;
    if (nl) {
      ++begin_;
      terminated = true;
      break;
    }
  }
  // The terminator is LF or CR LF; a CR just before the end of input belongs to the line.
  if (terminated && !overlong && !line_.empty() && line_.back() == '\r') line_.pop_back();
  if (!overlong && line_.size() > limit_) overlong = true;
  if (overlong) {
    line_.clear();
    return Line{std::string_view(), true};
  }
  return Line{std::string_view(line_), false};
}

std::optional<std::string> readAll(int fd, std::size_t limit) {
  std::string out;
  char buf[chunk];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      if (out.size() + static_cast<std::size_t>(n) > limit) return std::nullopt;
      out.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    return out;
  }
}

}  // namespace io
