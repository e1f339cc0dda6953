#include "platform/io.h"
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>

namespace process {

void exitProcess(int status) {
  // Flush under the output lock so a line being written by another thread is never split, then
  // leave without running static destructors that other threads may still be using.
  io::flush();
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace process
