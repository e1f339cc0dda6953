/*
 * Checks how io::LineReader splits a stream of bytes into lines, strips their terminators and
 * marks those over the limit. Each test goes through readAllLines, where a second thread fills a
 * pipe while the calling thread reads it to the end. The tests compare the copies collected in
 * texts and use the returned lines for their number and overlong flag.
 */
#include "platform/io.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <thread>

namespace {

// Feeds bytes through a real pipe from another thread.
std::vector<io::LineReader::Line> readAllLines(const std::string& bytes, std::size_t limit,
                                               std::vector<std::string>& texts) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  // Some inputs are larger than a pipe holds; written on the reading thread, they would block
  // before the first read.
  std::thread writer([&] {
    std::string_view rest = bytes;
    while (!rest.empty()) {
      ssize_t n = ::write(fds[1], rest.data(), std::min<std::size_t>(rest.size(), 7000));
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fds[1]);
  });
  io::LineReader reader(fds[0], limit);
  std::vector<io::LineReader::Line> lines;
  while (auto line = reader.next()) {
    lines.push_back(*line);
    texts.emplace_back(line->text);
  }
  // Join before the read end is closed, since a write to a pipe with no reader raises SIGPIPE.
  writer.join();
  ::close(fds[0]);
  return lines;
}

TEST(LineReader, SplitsOnLfAndDropsOneTrailingCr) {
  std::vector<std::string> t;
  // Of "c\r\r\n" only the CR next to the line feed goes, leaving "c\r".
  auto lines = readAllLines("a\nb\r\n\r\nc\r\r\n\nlast", 100, t);
  EXPECT_EQ(t, (std::vector<std::string>{"a", "b", "", "c\r", "", "last"}));
}

TEST(LineReader, ACrBeforeTheEndOfInputIsNoTerminator) {
  std::vector<std::string> t;
  readAllLines("a\r\nlast\r", 100, t);
  EXPECT_EQ(t, (std::vector<std::string>{"a", "last\r"}));
  // Without a line feed the CR counts toward the limit.
  std::vector<std::string> u;
  auto lines = readAllLines(std::string(10, 'x') + "\r", 10, u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].overlong);
}

TEST(LineReader, LimitCountsBytesWithoutTheTerminator) {
  std::vector<std::string> t;
  std::string exact(10, 'x');
  // The first line is 12 bytes with its CRLF and still fits a limit of 10.
  auto lines = readAllLines(exact + "\r\n" + exact + "y\n" + exact + "\n", 10, t);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_FALSE(lines[0].overlong);
  EXPECT_EQ(t[0], exact);
  EXPECT_TRUE(lines[1].overlong);
  EXPECT_EQ(t[1], "");
  EXPECT_FALSE(lines[2].overlong);
}

TEST(LineReader, AnOverlongLineIsSkippedAcrossManyReads) {
  std::vector<std::string> t;
  std::string big(3 * 1024 * 1024, 'z');
  auto lines = readAllLines(big + "\nnext\n" + big, 4096, t);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].overlong);
  EXPECT_EQ(t[1], "next");
  EXPECT_TRUE(lines[2].overlong);
}

TEST(LineReader, EmptyInputHasNoLines) {
  std::vector<std::string> t;
  EXPECT_TRUE(readAllLines("", 10, t).empty());
}

}  // namespace
