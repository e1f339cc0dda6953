// The two permissions dictation needs, each answered once through a completion that may run on
// any thread.
#pragma once

#include <functional>

namespace voice {

using Granted = std::function<void(bool granted)>;

// Speech recognition: asks when not yet determined; true exactly when authorized.
void authorizeSpeech(Granted done);

// The microphone: asks when not yet determined; true exactly when authorized or granted.
void authorizeMicrophone(Granted done);

}  // namespace voice
