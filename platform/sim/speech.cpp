// The simulated speech recognizer: its permission and prompt, the supported locales, and a
// recognition timeline played on the virtual clock.
#include "platform/speech.h"
#include "platform/sim/permission.h"
#include "platform/sim/speech_world.h"
#include "platform/sim/world.h"

#include <mutex>

namespace speech {
namespace {

constexpr const char* statusNames[] = {"notDetermined", "denied", "restricted", "authorized"};
constexpr int refused = static_cast<int>(Authorization::denied);

const Json& speechSection() { return sim::voice::section("speech"); }

std::optional<sim::voice::RecognizerLocale> recognizerLocale(const std::string& identifier) {
  for (auto& l : sim::voice::recognizerLocales(speechSection()))
    if (l.identifier == identifier) return l;
  return std::nullopt;
}

// The permission as the world keeps it, without the check's own count or faults.
Authorization currentStatus() {
  return static_cast<Authorization>(
      sim::permission::status(sim::member(speechSection(), "authorization"), statusNames, refused));
}

}  // namespace

Authorization authorizationStatus() {
  auto guard = sim::lock();
  sim::count("speech.authorizationStatus");
  // A failed check answers the rule's code as the status (by default denied).
  if (auto failed = sim::fault("speech.authorizationStatus", refused)) return static_cast<Authorization>(*failed);
  return currentStatus();
}

void requestAuthorization(std::function<void(Authorization)> done) {
  auto guard = sim::lock();
  sim::count("speech.requestAuthorization");
  if (auto failed = sim::fault("speech.requestAuthorization", refused)) {
    // The system could not ask: no prompt is shown or kept, and the rule's code comes back at once
    // as the status (by default denied).
    const auto answer = static_cast<Authorization>(*failed);
    sim::scheduleBackground(sim::clockNow(), [done, answer] { done(answer); });
    return;
  }
  sim::record({{"event", "speech.requestAuthorization"}});
  if (Authorization now = currentStatus(); now != Authorization::notDetermined) {
    sim::scheduleBackground(sim::clockNow(), [done, now] { done(now); });
    return;
  }
  auto prompt = sim::permission::promptAnswer(sim::member(speechSection(), "prompt"));
  if (!prompt) return;  // the user never answers
  const auto answer = static_cast<Authorization>(sim::permission::status(&prompt->answer, statusNames, refused));
  sim::permission::answerAfter(prompt->after, "speech", "authorization", statusNames[static_cast<int>(answer)],
                               [done, answer] { done(answer); });
}

std::vector<Locale> supportedLocales() {
  auto guard = sim::lock();
  sim::count("speech.supportedLocales");
  std::vector<Locale> out;
  if (sim::fault("speech.supportedLocales", sim::noCode)) return out;
  for (auto& l : sim::voice::recognizerLocales(speechSection())) out.push_back({l.identifier});
  return out;
}

// The request keeps what the task needs to know: its settings, the audio handed in, and whether
// the audio has ended (deliveries timed from the end wait for it).
struct RecognitionRequest::Impl {
  std::mutex m;
  bool partial = false;
  bool onDevice = false;
  bool punctuation = false;
  std::uint64_t buffers = 0;
  std::uint64_t frames = 0;
  std::optional<double> endedAt;
  std::vector<std::function<void(double)>> onEnd;
};

RecognitionRequest::RecognitionRequest() : impl_(std::make_shared<Impl>()) {}

void RecognitionRequest::setShouldReportPartialResults(bool on) {
  std::lock_guard<std::mutex> g(impl_->m);
  impl_->partial = on;
}
void RecognitionRequest::setRequiresOnDeviceRecognition(bool on) {
  std::lock_guard<std::mutex> g(impl_->m);
  impl_->onDevice = on;
}
void RecognitionRequest::setAddsPunctuation(bool on) {
  std::lock_guard<std::mutex> g(impl_->m);
  impl_->punctuation = on;
}

void RecognitionRequest::append(const audio::PCMBuffer& buffer) {
  sim::count("speech.append");
  std::lock_guard<std::mutex> g(impl_->m);
  if (impl_->endedAt) return;  // audio after the end is dropped, as the recognizer does
  ++impl_->buffers;
  impl_->frames += buffer.frameLength();
}

void RecognitionRequest::endAudio() {
  std::vector<std::function<void(double)>> waiting;
  std::uint64_t buffers = 0;
  const double at = sim::clockNow();
  {
    std::lock_guard<std::mutex> g(impl_->m);
    if (!impl_->endedAt) {
      impl_->endedAt = at;
      waiting.swap(impl_->onEnd);
    }
    buffers = impl_->buffers;
  }
  sim::record({{"event", "speech.endAudio"}, {"buffers", buffers}});
  for (auto& w : waiting) w(at);
}

struct RecognitionTask::Impl {
  std::mutex m;
  bool cancelled = false;
};

RecognitionTask::RecognitionTask(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

void RecognitionTask::cancel() {
  {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->cancelled = true;
  }
  sim::record({{"event", "speech.cancel"}});
}

struct Recognizer::Impl {
  sim::voice::RecognizerLocale locale;
};

Recognizer::Recognizer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::optional<Recognizer> Recognizer::make(const Locale& locale) {
  auto guard = sim::lock();
  sim::count("speech.makeRecognizer");
  if (sim::fault("speech.makeRecognizer", sim::noCode)) return std::nullopt;
  auto entry = recognizerLocale(locale.identifier);
  if (!entry || entry->initFails) return std::nullopt;
  return Recognizer(std::make_shared<Impl>(Impl{*entry}));
}

Locale Recognizer::locale() const { return {impl_->locale.identifier}; }

bool Recognizer::isAvailable() const {
  auto guard = sim::lock();
  if (sim::fault("speech.isAvailable", sim::noCode)) return false;
  // Read afresh: availability can change while the helper runs.
  auto entry = recognizerLocale(impl_->locale.identifier);
  return entry && entry->available;
}

bool Recognizer::supportsOnDeviceRecognition() const {
  if (sim::fault("speech.supportsOnDeviceRecognition", sim::noCode)) return false;
  return impl_->locale.onDevice;
}

RecognitionTask Recognizer::recognitionTask(RecognitionRequest& request, ResultHandler handler) const {
  auto task = std::make_shared<RecognitionTask::Impl>();
  auto guard = sim::lock();
  const Json& speech = speechSection();
  auto fromStart = sim::voice::deliveries(sim::member(speech, "timeline"));
  auto fromEnd = sim::voice::deliveries(sim::member(speech, "afterEndAudio"));
  const auto& req = request.impl();
  {
    std::lock_guard<std::mutex> g(req->m);
    sim::record({{"event", "speech.task"},
                 {"locale", impl_->locale.identifier},
                 {"partialResults", req->partial},
                 {"onDevice", req->onDevice},
                 {"punctuation", req->punctuation},
                 {"audioEnded", req->endedAt.has_value()}});
  }
  auto deliver = [task, handler](const sim::voice::Delivery& d, double base) {
    sim::scheduleBackground(base + d.at, [task, handler, d] {
      {
        std::lock_guard<std::mutex> g(task->m);
        if (task->cancelled) return;
      }
      handler(d.result, d.error);
    });
  };
  const double now = sim::clockNow();
  // A task that fails at once: its only delivery is the error.
  if (auto code = sim::fault("speech.recognitionTask", 1)) {
    deliver({0, std::nullopt, Error{"SimulatedErrorDomain", *code}}, now);
    return RecognitionTask(task);
  }
  for (const auto& d : fromStart) deliver(d, now);
  if (!fromEnd.empty()) {
    std::unique_lock<std::mutex> g(req->m);
    if (req->endedAt) {
      const double ended = *req->endedAt;
      g.unlock();
      for (const auto& d : fromEnd) deliver(d, std::max(ended, now));
    } else {
      req->onEnd.push_back([deliver, fromEnd](double ended) {
        for (const auto& d : fromEnd) deliver(d, ended);
      });
    }
  }
  return RecognitionTask(task);
}

}  // namespace speech
