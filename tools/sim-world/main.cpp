// sim-world check FILE: says what in a world file of the simulated Mac does not follow the
// documented format, one problem a line, "<JSON path>: <what was expected>", and what it takes but
// likely not as meant, "<JSON path>: warning: <why>". Exit status 0 when the world is sound
// (warnings or not), 1 when it is not, 2 when the file cannot be read or the command is wrong.
#include "tools/sim-world/check.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "check") {
    std::cerr << "usage: sim-world check FILE\n";
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::cerr << argv[2] << ": cannot be read\n";
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  bool sound = true;
  for (const auto& p : simworld::check(text.str())) {
    std::cout << argv[2] << ": " << p.path << ": " << (p.warning ? "warning: " : "") << p.message << '\n';
    sound = sound && p.warning;
  }
  return sound ? 0 : 1;
}
