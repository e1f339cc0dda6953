#include "platform/io.h"
#include "platform/process.h"

namespace process {

// Leaves without running static destructors that other threads may still be using, and never
// with half a line written: the output lock is held through the exit.
void exitProcess(int status) { io::flushAndExit(status); }

}  // namespace process
