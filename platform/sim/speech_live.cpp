// The simulated speech analyser and transcriber: locales, installed models and the results the
// world gives for a clip.
#include "platform/sim/speech_world.h"
#include "platform/sim/world.h"
#include "platform/speech.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace speech::live {
namespace {

// How many leading samples the record shows, enough to see that the clip arrived unchanged.
constexpr std::size_t recordedSamples = 4;

const Json& transcriberSection() { return sim::voice::section("transcriber"); }

std::vector<Locale> locales(const char* key) {
  std::vector<Locale> out;
  const Json* list = sim::member(transcriberSection(), key);
  if (list == nullptr || !list->is_array()) return out;
  for (const Json& l : *list)
    if (l.is_string()) out.push_back({l.get<std::string>()});
  return out;
}

// Identifiers compared without regard to separator or letter case, as locale equivalence does.
std::string folded(std::string_view identifier) {
  std::string out(identifier);
  for (char& c : out) {
    if (c == '_') c = '-';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

bool transcriberAvailable() {
  auto guard = sim::lock();
  if (sim::fault("transcriber.isAvailable", sim::noCode)) return false;
  const Json* a = sim::member(transcriberSection(), "available");
  return a && a->is_boolean() && a->get<bool>();
}

std::optional<Locale> supportedLocale(const Locale& locale) {
  auto guard = sim::lock();
  sim::count("transcriber.supportedLocale");
  if (sim::fault("transcriber.supportedLocale", sim::noCode)) return std::nullopt;
  const auto supported = locales("supportedLocales");
  const std::string wanted = folded(locale.identifier);
  if (wanted.empty()) return std::nullopt;
  for (const auto& l : supported)
    if (folded(l.identifier) == wanted) return l;
  // A bare language stands for the first supported locale of that language.
  if (wanted.find('-') == std::string::npos) {
    for (const auto& l : supported) {
      const std::string f = folded(l.identifier);
      if (f.compare(0, wanted.size(), wanted) == 0 && f.size() > wanted.size() && f[wanted.size()] == '-') return l;
    }
  }
  return std::nullopt;
}

std::vector<Locale> installedLocales() {
  auto guard = sim::lock();
  sim::count("transcriber.installedLocales");
  if (sim::fault("transcriber.installedLocales", sim::noCode)) return {};
  return locales("installedLocales");
}

struct Transcriber::Impl {
  Locale locale;
  std::mutex m;
  std::condition_variable cv;
  std::deque<TranscriptionResult> pending;
  bool finished = false;
  std::optional<Error> failure;  // how the sequence ends instead of ending normally
};

Transcriber::Transcriber(const Locale& locale) : impl_(std::make_shared<Impl>()) { impl_->locale = locale; }

std::variant<TranscriptionResult, End, Error> Transcriber::nextResult() {
  std::unique_lock<std::mutex> g(impl_->m);
  impl_->cv.wait(g, [&] { return !impl_->pending.empty() || impl_->finished; });
  if (!impl_->pending.empty()) {
    TranscriptionResult r = std::move(impl_->pending.front());
    impl_->pending.pop_front();
    return r;
  }
  if (impl_->failure) return *impl_->failure;
  return End{};
}

struct InputStream::Impl {
  std::mutex m;
  std::deque<audio::PCMBuffer> inputs;
  bool finished = false;
};

InputStream::InputStream() : impl_(std::make_shared<Impl>()) {}

void InputStream::yield(const audio::PCMBuffer& buffer) {
  std::lock_guard<std::mutex> g(impl_->m);
  if (!impl_->finished) impl_->inputs.push_back(buffer);
}

void InputStream::finish() {
  std::lock_guard<std::mutex> g(impl_->m);
  impl_->finished = true;
}

struct Analyzer::Impl {
  std::shared_ptr<Transcriber::Impl> transcriber;
  bool started = false;
};

Analyzer::Analyzer(Transcriber& transcriber) : impl_(std::make_shared<Impl>()) {
  impl_->transcriber = transcriber.impl();
}

std::optional<Error> Analyzer::start(InputStream& input) {
  auto guard = sim::lock();
  const Json& t = transcriberSection();
  if (auto e = sim::voice::error(sim::member(t, "startFails"))) return e;
  if (auto code = sim::fault("transcriber.start", 1)) return Error{"SimulatedErrorDomain", *code};
  std::uint64_t frames = 0;
  Json samples = Json::array();
  {
    std::lock_guard<std::mutex> g(input.impl()->m);
    for (const auto& buffer : input.impl()->inputs) {
      frames += buffer.frameLength();
      const std::int16_t* data = buffer.int16ChannelData(0);
      for (std::size_t i = 0; data && i < buffer.frameLength() && samples.size() < recordedSamples; ++i)
        samples.push_back(data[i]);
    }
  }
  // Member by member: an initializer list would build each member as a pair first.
  Json entry = Json::object();
  entry["event"] = "transcriber.analyze";
  entry["locale"] = impl_->transcriber->locale.identifier;
  entry["frames"] = frames;
  entry["firstSamples"] = std::move(samples);
  sim::record(std::move(entry));
  impl_->started = true;
  std::lock_guard<std::mutex> g(impl_->transcriber->m);
  if (const Json* results = sim::member(t, "results"); results && results->is_array()) {
    for (const Json& r : *results) {
      if (!r.is_object()) continue;
      TranscriptionResult out;
      if (const Json* text = sim::member(r, "text"); text && text->is_string()) out.text = text->get<std::string>();
      if (const Json* f = sim::member(r, "final"); f && f->is_boolean()) out.isFinal = f->get<bool>();
      impl_->transcriber->pending.push_back(std::move(out));
    }
  }
  impl_->transcriber->failure = sim::voice::error(sim::member(t, "resultsFail"));
  if (auto code = sim::fault("transcriber.results", 1))
    impl_->transcriber->failure = Error{"SimulatedErrorDomain", *code};
  impl_->transcriber->cv.notify_all();
  return std::nullopt;
}

std::optional<Error> Analyzer::finalizeAndFinishThroughEndOfInput() {
  std::optional<Error> failure;
  {
    auto guard = sim::lock();
    failure = sim::voice::error(sim::member(transcriberSection(), "finalizeFails"));
    if (auto code = sim::fault("transcriber.finalize", 1)) failure = Error{"SimulatedErrorDomain", *code};
  }
  // Finishing ends the module's results whether or not the finalisation itself succeeded.
  {
    std::lock_guard<std::mutex> g(impl_->transcriber->m);
    impl_->transcriber->finished = true;
    impl_->transcriber->cv.notify_all();
  }
  return failure;
}

}  // namespace speech::live
