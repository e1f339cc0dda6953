// voice-helper: dictation from the microphone (voice-helper <language>), or one recorded clip
// into a transcript (voice-helper --live <language>).
#include "platform/io.h"
#include "voice/entry.h"

#include <unistd.h>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  io::lineBufferStdout();
  const std::vector<std::string> arguments(argv, argv + argc);
  voice::run(arguments, STDIN_FILENO);
}
