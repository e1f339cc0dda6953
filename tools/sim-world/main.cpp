// sim-world check FILE: says what in a world file of the simulated Mac does not follow the
// documented format, one problem a line, "<JSON path>: <what was expected>", and what it takes but
// likely not as meant, "<JSON path>: warning: <why>". Exit status 0 when the world is sound
// (warnings or not), 1 when it is not, 2 when the file cannot be read or the command is wrong.
//
// sim-world show FILE: writes the world as the simulation reads it, the file with its journal
// (what a running or killed helper has kept and recorded since the file was written).
#include "platform/sim/world_journal.h"
#include "tools/sim-world/check.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "show") {
    auto world = sim::journal::readWorld(argv[2]);
    if (!world) {
      std::cerr << argv[2] << ": cannot be read as a world\n";
      return 2;
    }
    std::cout << world->dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    return 0;
  }
  if (argc != 3 || std::string(argv[1]) != "check") {
    std::cerr << "usage: sim-world check FILE | sim-world show FILE\n";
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
