// sim-world check FILE: says what in a world file of the simulated Mac does not follow the
// documented format, one problem a line, "<JSON path>: <what was expected>". Exit status 0 when
// the world is sound, 1 when it is not, 2 when the file cannot be read or the command is wrong.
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
  const auto problems = simworld::check(text.str());
  for (const auto& p : problems) std::cout << argv[2] << ": " << p.path << ": " << p.message << '\n';
  return problems.empty() ? 0 : 1;
}
