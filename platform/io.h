// Foundation: standard input and output as the helpers use them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace io {

// Switches standard output to line buffering, so each line reaches the reader at its newline.
void lineBufferStdout();

// Writes `text` and a line feed to standard output as one piece. Thread-safe.
void writeLine(std::string_view text);

// Writes raw bytes to standard error (voice-helper's diagnostic line only).
void writeStderrLine(std::string_view text);

// Flushes standard output.
void flush();

// Flushes standard output and error and ends the process with `status`, holding the output lock to
// the end so no other thread can start a line that would be cut off. Never returns.
[[noreturn]] void flushAndExit(int status);

// Reads lines from a file descriptor without ever holding more than `limit` + 1 bytes of a line.
class LineReader {
 public:
  struct Line {
    std::string_view text;  // without LF or CR LF; empty when `overlong`
    bool overlong = false;  // the line held more than `limit` bytes and was skipped to its end
  };

  LineReader(int fd, std::size_t limit);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, or nothing at end of input (or a read error). A last line without LF counts,
  // and keeps a trailing CR (only LF and CR LF end a line).
  // The view stays valid until the next call.
  [[nodiscard]] std::optional<Line> next();

 private:
  bool fill();

  int fd_;
  std::size_t limit_;
  std::string buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  std::string line_;
};

// Reads all of a file descriptor until end of input, up to `limit` bytes; nothing when more
// than `limit` bytes arrive or the read fails.
[[nodiscard]] std::optional<std::string> readAll(int fd, std::size_t limit);

}  // namespace io
