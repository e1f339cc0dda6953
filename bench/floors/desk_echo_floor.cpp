// The floor for the request-loop benchmark: a child that echoes each line it reads, and nothing else.
#include <unistd.h>
#include <cstring>
#include <string>

int main() {
  static char buf[1 << 16];
  std::string line;
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n <= 0) return 0;
    line.append(buf, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = line.find('\n', start)) != std::string::npos; start = nl + 1) {
      if (::write(1, line.data() + start, nl + 1 - start) < 0) return 1;
    }
    line.erase(0, start);
  }
}
