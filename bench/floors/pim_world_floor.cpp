// The floor pim-helper's start-up is measured against for commands that read only the world: a
// minimal program that reads standard input to its end, loads the world file named by SIM_WORLD
// with the same JSON reader pim-helper links, and writes one line. Built static as pim-helper is.
#include "platform/json.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

int main() {
  char buffer[4096];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  const char* path = std::getenv("SIM_WORLD");
  std::ifstream in(path ? path : "", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto world = json::parse(text.str());
  std::fputs(world && world->is_object() ? "{\"ok\":true}\n" : "{\"error\":\"denied\"}\n", stdout);
  return 0;
}
