// The simulated speech analyser and transcriber: locales, installed models and the results the
// world gives for a clip.
#include "platform/sim/speech_world.h"
#include "platform/sim/world.h"
#include "platform/speech.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace speech::live {
namespace {

// How many leading samples the record shows, enough to see that the clip arrived unchanged.
constexpr std::size_t recordedSamples = 4;

const Json& transcriberSection() { return sim::voice::section("transcriber"); }

std::vector<Locale> locales(const Json& section, const char* key) {
  std::vector<Locale> out;
  const Json* list = sim::member(section, key);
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

// The world's "transcriber" as the calls read it, typed once per world generation: every clip
// asks for the same locales and results, which the world gives again only when it changes.
struct TranscriberWorld {
  bool built = false;
  std::uint64_t generation = 0;
  bool available = false;
  std::vector<Locale> supported;
  std::vector<std::string> supportedFolded;  // each of `supported`, folded
  std::vector<Locale> installed;
  std::vector<TranscriptionResult> results;
  std::optional<Error> startFails;
  std::optional<Error> resultsFail;
  std::optional<Error> finalizeFails;
};

// Never destroyed: the analyser's calls may run on other threads while the process exits.
TranscriberWorld& typed() {
  static auto* t = new TranscriberWorld;
  return *t;
}

// The typed copy of the current world. Call with sim::lock() held.
const TranscriberWorld& transcriberWorld() {
  // A replaced world frees the copy of the last one at once, not at the next call.
  [[maybe_unused]] static const bool forgotten = (sim::onReset([] { typed() = TranscriberWorld{}; }), true);
  TranscriberWorld& t = typed();
  const std::uint64_t g = sim::generation();
  if (t.built && t.generation == g) return t;
  t = TranscriberWorld{};
  t.built = true;
  t.generation = g;
  const Json& section = transcriberSection();
  const Json* a = sim::member(section, "available");
  t.available = a && a->is_boolean() && a->get<bool>();
  t.supported = locales(section, "supportedLocales");
  for (const Locale& l : t.supported) t.supportedFolded.push_back(folded(l.identifier));
  t.installed = locales(section, "installedLocales");
  if (const Json* results = sim::member(section, "results"); results && results->is_array()) {
    for (const Json& r : *results) {
      if (!r.is_object()) continue;
      TranscriptionResult out;
      if (const Json* text = sim::member(r, "text"); text && text->is_string()) out.text = text->get<std::string>();
      if (const Json* f = sim::member(r, "final"); f && f->is_boolean()) out.isFinal = f->get<bool>();
      t.results.push_back(std::move(out));
    }
  }
  t.startFails = sim::voice::error(sim::member(section, "startFails"));
  t.resultsFail = sim::voice::error(sim::member(section, "resultsFail"));
  t.finalizeFails = sim::voice::error(sim::member(section, "finalizeFails"));
  return t;
}

}  // namespace

bool transcriberAvailable() {
  auto guard = sim::lock();
  if (sim::fault("transcriber.isAvailable", sim::noCode)) return false;
  return transcriberWorld().available;
}

std::optional<Locale> supportedLocale(const Locale& locale) {
  auto guard = sim::lock();
  static sim::CountSlot counted;
  if (!sim::count(counted)) sim::count(counted, "transcriber.supportedLocale");
  if (sim::fault("transcriber.supportedLocale", sim::noCode)) return std::nullopt;
  const TranscriberWorld& t = transcriberWorld();
  const std::string wanted = folded(locale.identifier);
  if (wanted.empty()) return std::nullopt;
  for (std::size_t i = 0; i < t.supported.size(); ++i)
    if (t.supportedFolded[i] == wanted) return t.supported[i];
  // A bare language stands for the first supported locale of that language.
  if (wanted.find('-') == std::string::npos) {
    for (std::size_t i = 0; i < t.supported.size(); ++i) {
      const std::string& f = t.supportedFolded[i];
      if (f.compare(0, wanted.size(), wanted) == 0 && f.size() > wanted.size() && f[wanted.size()] == '-')
        return t.supported[i];
    }
  }
  return std::nullopt;
}

std::vector<Locale> installedLocales() {
  auto guard = sim::lock();
  static sim::CountSlot counted;
  if (!sim::count(counted)) sim::count(counted, "transcriber.installedLocales");
  if (sim::fault("transcriber.installedLocales", sim::noCode)) return {};
  return transcriberWorld().installed;
}

struct Transcriber::Impl {
  Locale locale;
  std::mutex m;
  std::condition_variable cv;
  std::vector<TranscriptionResult> pending;
  std::size_t next = 0;  // the first of `pending` not yet taken
  bool finished = false;
  std::optional<Error> failure;  // how the sequence ends instead of ending normally
};

Transcriber::Transcriber(const Locale& locale) : impl_(std::make_shared<Impl>()) { impl_->locale = locale; }

std::variant<TranscriptionResult, End, Error> Transcriber::nextResult() {
  std::unique_lock<std::mutex> g(impl_->m);
  impl_->cv.wait(g, [&] { return impl_->next < impl_->pending.size() || impl_->finished; });
  if (impl_->next < impl_->pending.size()) return std::move(impl_->pending[impl_->next++]);
  if (impl_->failure) return *impl_->failure;
  return End{};
}

struct InputStream::Impl {
  std::mutex m;
  std::vector<audio::PCMBuffer> inputs;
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
  const TranscriberWorld& t = transcriberWorld();
  if (t.startFails) return t.startFails;
  if (auto code = sim::fault("transcriber.start", 1)) return Error{"SimulatedErrorDomain", *code};
  std::uint64_t frames = 0;
  Json samples = Json::array();
  samples.get_ref<Json::array_t&>().reserve(recordedSamples);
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
  impl_->transcriber->pending.insert(impl_->transcriber->pending.end(), t.results.begin(), t.results.end());
  impl_->transcriber->failure = t.resultsFail;
  if (auto code = sim::fault("transcriber.results", 1))
    impl_->transcriber->failure = Error{"SimulatedErrorDomain", *code};
  impl_->transcriber->cv.notify_all();
  return std::nullopt;
}

std::optional<Error> Analyzer::finalizeAndFinishThroughEndOfInput() {
  std::optional<Error> failure;
  {
    auto guard = sim::lock();
    failure = transcriberWorld().finalizeFails;
    if (auto code = sim::fault("transcriber.finalize", 1)) failure = Error{"SimulatedErrorDomain", *code};
  }
  // Finishing ends the module's results whether or not the finalisation itself succeeded.
  {
    std::lock_guard<std::mutex> g(impl_->transcriber->m);
    impl_->transcriber->finished = true;
  }
  // Told once the lock is free, so that a reader does not wake only to wait for it.
  impl_->transcriber->cv.notify_all();
  return failure;
}

}  // namespace speech::live
