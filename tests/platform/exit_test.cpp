// A process that exits while another thread is writing keeps what it wrote and ends with whole
// lines only.
#include "platform/io.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <thread>

namespace {

// Longer than the 65536 bytes a Linux pipe holds by default, so the writing thread is often
// stopped in the middle of a line when the exit comes.
constexpr std::size_t lineLength = 200000;

TEST(ExitProcess, NeverCutsALineAnotherThreadIsWriting) {
  for (int round = 0; round < 20; ++round) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      std::thread([] {
        const std::string line(lineLength, 'x');
        for (;;) io::writeLine(line);
      }).detach();
      io::writeLine("first");
      process::exitProcess(3);
    }
    ::close(out[1]);
    std::string all;
    char buffer[1 << 16];
    // Read to the end before waiting for the child: a child blocked on a full pipe could not exit.
    // The end comes only because the parent has closed its own write end.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) all.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    ASSERT_NE(all.find("first\n"), std::string::npos) << "the line written before the exit was lost";
    // The search above succeeded, so all is not empty and back() is defined.
    ASSERT_EQ(all.back(), '\n') << "round " << round;
    std::size_t start = 0;
    for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
      std::size_t length = end - start;
      // A cut or mixed line would have some other length.
      EXPECT_TRUE(length == lineLength || all.compare(start, length, "first") == 0) << "round " << round;
    }
  }
}

}  // namespace
