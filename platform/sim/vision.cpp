// Recognition answers from the world, per picture: what the image entry that was rendered to these
// bytes says it shows.
#include "platform/vision.h"

#include "platform/sim/pictures.h"
#include "platform/sim/vision_tesseract.h"
#include "platform/sim/world.h"

namespace vision {

std::optional<Error> perform(std::string_view imageData, RecognizeTextRequest& request) {
  sim::count("vision.perform");
  sim::count(request.recognitionLevel == recognitionLevelAccurate ? "vision.level:accurate" : "vision.level:other");
  if (request.usesLanguageCorrection) sim::count("vision.languageCorrection");
  request.results.reset();
  auto picture = sim::pictures::pictureOf(imageData);
  auto guard = sim::lock();
  const Json* e = picture ? sim::pictures::entry(*picture) : nullptr;
  if (const Json* fails = e ? sim::member(*e, "recognizeFails") : nullptr) {
    Error error{"sim.vision", 1};
    if (const Json* d = sim::member(*fails, "domain"); d && d->is_string()) error.domain = d->get<std::string>();
    if (const Json* c = sim::member(*fails, "code"); c && c->is_number_integer()) error.code = c->get<std::int64_t>();
    return error;
  }
  if (const Json* engine = sim::member(sim::world(), "recognizer"); engine && *engine == "tesseract") {
    // The real engine reads the bytes; it may take its time, so the world is not held meanwhile.
    guard.unlock();
    sim::count("vision.tesseract");
    std::vector<TextObservation> observations;
    if (auto error = sim::tesseract::recognize(imageData, request.recognitionLevel, request.usesLanguageCorrection,
                                               observations))
      return error;
    request.results = std::move(observations);
    return std::nullopt;
  }
  const Json* recognized = e ? sim::member(*e, "recognized") : nullptr;
  if (recognized && recognized->is_null()) return std::nullopt;
  std::vector<TextObservation> observations;
  if (recognized && recognized->is_array()) {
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

std::vector<std::string> topCandidates(const TextObservation& observation, std::size_t count) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < observation.candidates.size() && i < count; ++i) out.push_back(observation.candidates[i]);
  return out;
}

}  // namespace vision
