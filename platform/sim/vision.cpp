// Recognition answers from the world, per picture: what the image entry that was rendered to these
// bytes says it shows.
#include "platform/vision.h"

#include "platform/sim/pictures.h"
#include "platform/sim/tesseract/engine.h"
#include "platform/sim/world.h"

#include <dlfcn.h>

#include <mutex>

namespace vision {

namespace {

// The domain and code of recognition errors unless the world names others.
constexpr const char* errorDomain = "sim.vision";
constexpr std::int64_t failureCode = 1;
constexpr const char* tesseractDomain = "sim.vision.tesseract";
constexpr std::int64_t engineUnavailable = 1;

// The engine's module, loaded once; nothing when it cannot be.
decltype(&simTesseractRecognize) tesseractEntry() {
  // The once flag makes threads that arrive together wait for a single load. A failed load leaves
  // the pointer null for the life of the process and is not tried again; a loaded module is never
  // closed, so the pointer stays good.
  static std::once_flag once;
  static decltype(&simTesseractRecognize) entry = nullptr;
  std::call_once(once, [] {
    if (void* module = ::dlopen(SIM_TESSERACT_MODULE, RTLD_NOW | RTLD_LOCAL))
      entry = reinterpret_cast<decltype(&simTesseractRecognize)>(::dlsym(module, simTesseractEntry));
  });
  return entry;
}

// Code 1 under this domain covers both a module that does not load and an engine that does not
// start, since the module's own codes pass through unchanged.
std::optional<Error> recognizeWithTesseract(std::string_view jpeg, const RecognizeTextRequest& request,
                                            std::vector<TextObservation>& observations) {
  auto entry = tesseractEntry();
  if (!entry) return Error{tesseractDomain, engineUnavailable};
  // A lambda without captures converts to the plain function pointer the module expects, so the
  // vector travels through the context argument. The text is copied because its buffer lasts only
  // for the callback.
  const int code = entry(
      jpeg.data(), jpeg.size(), request.usesLanguageCorrection ? 1 : 0,
      [](void* context, const char* text, std::size_t size) {
        static_cast<std::vector<TextObservation>*>(context)->push_back({{std::string(text, size)}});
      },
      &observations);
  if (code != 0) return Error{tesseractDomain, code};
  return std::nullopt;
}

}  // namespace

std::optional<Error> perform(std::string_view imageData, RecognizeTextRequest& request) {
  sim::count("vision.perform");
  sim::count(request.recognitionLevel == recognitionLevelAccurate ? "vision.level:accurate" : "vision.level:other");
  if (request.usesLanguageCorrection) sim::count("vision.languageCorrection");
  // Cleared first, so an error on a reused request never leaves the previous picture's results
  // behind.
  request.results.reset();
  if (auto code = sim::fault("vision.perform", failureCode)) return Error{errorDomain, *code};
  auto picture = sim::pictures::pictureOf(imageData);
  // The entry found next points into the world, so the lock must be held for as long as it is
  // read.
  auto guard = sim::lock();
  const Json* e = picture ? sim::pictures::entry(*picture) : nullptr;
  // The key's presence is enough to fail, and domain and code fall back separately: {"code": 7}
  // gives "sim.vision" with 7.
  if (const Json* fails = e ? sim::member(*e, "recognizeFails") : nullptr) {
    Error error{errorDomain, failureCode};
    if (const Json* d = sim::member(*fails, "domain"); d && d->is_string()) error.domain = d->get<std::string>();
    if (const Json* c = sim::member(*fails, "code"); c && c->is_number_integer()) error.code = c->get<std::int64_t>();
    return error;
  }
  if (const Json* engine = sim::member(sim::world(), "recognizer"); engine && *engine == "tesseract") {
    // The real engine reads the bytes; it may take its time, so the world is not held meanwhile.
    guard.unlock();
    sim::count("vision.tesseract");
    std::vector<TextObservation> observations;
    // Lines gathered before an error are dropped with the local vector.
    if (auto error = recognizeWithTesseract(imageData, request, observations)) return error;
    request.results = std::move(observations);
    return std::nullopt;
  }
  const Json* recognized = e ? sim::member(*e, "recognized") : nullptr;
  // An explicit null succeeds with results left unset, while a missing key or picture gives an
  // empty list.
  if (recognized && recognized->is_null()) return std::nullopt;
  std::vector<TextObservation> observations;
  if (recognized && recognized->is_array()) {
    // For example ["Save", ["Open", "0pen"]] gives two observations, with one and two candidates.
    // An element of another type still gives an observation, without candidates.
    for (const Json& o : *recognized) {
      TextObservation observation;
      if (o.is_string()) observation.candidates.push_back(o.get<std::string>());
      if (o.is_array())
        for (const Json& c : o)
          if (c.is_string()) observation.candidates.push_back(c.get<std::string>());
      observations.push_back(std::move(observation));
    }
  }
  request.results = std::move(observations);
  return std::nullopt;
}

// Candidates keep their stored order; a count beyond their number returns them all, and 0 returns
// none.
std::vector<std::string> topCandidates(const TextObservation& observation, std::size_t count) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < observation.candidates.size() && i < count; ++i) out.push_back(observation.candidates[i]);
  return out;
}

}  // namespace vision
