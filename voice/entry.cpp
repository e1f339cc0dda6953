#include "voice/entry.h"

#include "platform/activity.h"
#include "platform/dispatch.h"
#include "platform/io.h"
#include "platform/process.h"
#include "voice/authorization.h"
#include "voice/input_watcher.h"
#include "voice/language.h"
#include "voice/live.h"
#include "voice/protocol.h"
#include "voice/session.h"

namespace voice {
namespace {

// The one dictation session of the process. Never destroyed: the process ends by exiting from
// whichever thread finishes the run, while other threads may still reach the session.
Session& session() {
  static Session* s = new Session;
  return *s;
}

// What the system's traces call each mode's work.
constexpr const char* dictationCommand = "dictation";
constexpr const char* liveCommand = "live";

[[noreturn]] void dictate(const std::string& language, int inputFd) {
  activity::beginCommand(dictationCommand);
  auto chosen = recognizer(language);
  if (!chosen) end(ErrorCode::languageNotSupported);
  if (!chosen->isAvailable()) end(ErrorCode::serviceNotAllowed);
  static const speech::Recognizer* recognizer = new speech::Recognizer(*chosen);
  Session& s = session();
  // From here on stop lines count, also while the permissions are still being asked for.
  startInputWatcher(inputFd, s);
  authorizeSpeech([](bool granted) {
    if (!granted) end(ErrorCode::notAllowed);
    authorizeMicrophone([](bool granted) {
      if (!granted) end(ErrorCode::notAllowed);
      dispatch::mainAsync([] { session().start(*recognizer); });
    });
  });
  dispatch::parkMain();
}

[[noreturn]] void transcribe(const std::string& language, int inputFd) {
  activity::beginCommand(liveCommand);
  // Live mode needs the speech analyser of macOS 26.
  if (!process::osVersionAtLeast(26, 0, 0)) process::exitProcess(1);
  dispatch::globalAsync([language, inputFd] {
    auto transcript = transcribeLive(language, inputFd);
    if (!transcript) process::exitProcess(1);
    io::writeLine(*transcript);
    process::exitProcess(0);
  });
  dispatch::parkMain();
}

}  // namespace

void run(const std::vector<std::string>& arguments, int inputFd) {
  if (arguments.size() == 2) dictate(arguments[1], inputFd);
  if (arguments.size() == 3) {
    if (arguments[1] != liveSwitch) end(ErrorCode::languageNotSupported);
    transcribe(arguments[2], inputFd);
  }
  end(ErrorCode::languageNotSupported);
}

}  // namespace voice
