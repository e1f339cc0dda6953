#include "voice/authorization.h"

#include "platform/audio.h"
#include "platform/speech.h"

namespace voice {

void authorizeSpeech(Granted done) {
  const auto status = speech::authorizationStatus();
  if (status == speech::Authorization::notDetermined) {
    speech::requestAuthorization([done](speech::Authorization now) { done(now == speech::Authorization::authorized); });
    return;
  }
  done(status == speech::Authorization::authorized);
}

void authorizeMicrophone(Granted done) {
  const auto status = audio::microphoneStatus();
  if (status == audio::Authorization::notDetermined) {
    audio::requestMicrophoneAccess(done);
    return;
  }
  done(status == audio::Authorization::authorized);
}

}  // namespace voice
