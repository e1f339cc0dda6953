// Round trips through real pipes: desk-helper answering "front" against a line-echo child, for a
// 200-byte request and a 4096-byte one. Prints each mean and the ratio to the floor.
#include "bench/support/spawn.h"

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Child = bench::Spawned;

// The helper runs against an empty world: `front` needs nothing of it.
Child start(const char* program) { return bench::spawn({program}, {"SIM_WORLD="}); }

void stop(Child& c) {
  ::close(c.in);
  ::close(c.out);
  ::waitpid(c.pid, nullptr, 0);
}

std::string request(std::size_t size) {
  std::string head = R"({"id":1,"op":"front","pad":")";
  std::string line = head + std::string(size - head.size() - 2, 'x') + "\"}";
  return line + "\n";
}

// Mean microseconds per round trip: write the line, read one reply line.
double roundTrip(const char* program, const std::string& line, int rounds) {
  Child c = start(program);
  char buf[1 << 16];
  auto once = [&] {
    if (::write(c.in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::exit(3);
    for (;;) {
      ssize_t n = ::read(c.out, buf, sizeof buf);
      if (n <= 0) std::exit(4);
      if (buf[n - 1] == '\n') break;
    }
  };
  for (int i = 0; i < rounds / 10; ++i) once();  // warm up
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) once();
  auto t1 = std::chrono::steady_clock::now();
  stop(c);
  return std::chrono::duration<double, std::micro>(t1 - t0).count() / rounds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
  const std::string echo = DESK_ECHO_FLOOR;
  for (std::size_t size : {std::size_t(200), std::size_t(4096)}) {
    const std::string line = request(size);
    // Interleave the two programs so drift in the machine's load touches both alike.
    double floor = 0, helper = 0;
    for (int rep = 0; rep < 3; ++rep) {
      floor += roundTrip(echo.c_str(), line, rounds);
      helper += roundTrip(DESK_HELPER, line, rounds);
    }
    floor /= 3;
    helper /= 3;
    std::printf("%5zu-byte request: echo floor %.2f us, desk-helper %.2f us, ratio %.2f\n", size, floor, helper,
                helper / floor);
  }
  return 0;
}
