// Text recognition on the Linux desktop: Tesseract (English), on the picture as it was encoded.
// One engine, made on first use (it takes a tenth of a second) and used by one request at a time.
#include "platform/vision.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <memory>
#include <mutex>
#include <sstream>

// libgomp, which Tesseract parallelises with.
extern "C" void omp_set_max_active_levels(int levels);

namespace vision {
namespace {

constexpr const char* errorDomain = "org.helpers.vision.tesseract";
constexpr std::int64_t errorNoEngine = 1;
constexpr std::int64_t errorUnreadablePicture = 2;
constexpr std::int64_t errorRecognitionFailed = 3;
constexpr const char* language = "eng";

std::mutex engineLock;

tesseract::TessBaseAPI* engine() {
  static std::unique_ptr<tesseract::TessBaseAPI> api = [] {
    auto a = std::make_unique<tesseract::TessBaseAPI>();
    if (a->Init(nullptr, language) != 0) a.reset();
    return a;
  }();
  return api.get();
}

}  // namespace

std::optional<Error> perform(std::string_view imageData, RecognizeTextRequest& request) {
  request.results.reset();
  std::lock_guard<std::mutex> g(engineLock);
  tesseract::TessBaseAPI* api = engine();
  if (!api) return Error{errorDomain, errorNoEngine};
  PIX* pix = pixReadMem(reinterpret_cast<const l_uint8*>(imageData.data()), imageData.size());
  if (!pix) return Error{errorDomain, errorUnreadablePicture};
  // One frame is read at a time: Tesseract's worker threads would only spin beside it, at about
  // ten times the frame's own processor time. No active parallel level keeps the work on this
  // thread; the setting belongs to the calling thread, so it is made on every call.
  omp_set_max_active_levels(0);
  api->SetImage(pix);
  std::unique_ptr<char[]> text(api->GetUTF8Text());
  api->Clear();
  pixDestroy(&pix);
  if (!text) return Error{errorDomain, errorRecognitionFailed};
  // One observation per line of text, as the system's recognition gives one per line it finds.
  std::vector<TextObservation> observations;
  std::istringstream lines(text.get());
  for (std::string line; std::getline(lines, line);) {
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    observations.push_back(TextObservation{{line}});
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
