/* The start-up floor of pim-helper's whole-process benchmarks: reads standard input to its end,
 * reads the world file named by SIM_WORLD whole, as the simulated Mac must, and writes one answer
 * line. Plain C, linked statically, nothing else. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(void) {
  char buffer[65536];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  const char* path = getenv("SIM_WORLD");
  FILE* world = path ? fopen(path, "rb") : NULL;
  if (world) {
    while (fread(buffer, 1, sizeof buffer, world) > 0) {
    }
    fclose(world);
  }
  fputs("{\"ok\":true}\n", stdout);
  return 0;
}
