// pim-helper <application> <command>: runs one command with the argument object read from
// standard input and writes one answer line.
#include "pim/frame.h"
#include "platform/io.h"

#include <unistd.h>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  pim::answer(pim::run(arguments, [] { return io::readAll(STDIN_FILENO, pim::maxInputBytes); }));
}
