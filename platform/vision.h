// Vision: recognising the printed text in a picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vision {

// Recognition levels (VNRequestTextRecognitionLevel).
inline constexpr int recognitionLevelAccurate = 0;
inline constexpr int recognitionLevelFast = 1;

// An error the framework reports (NSError): its domain and code.
struct Error {
  std::string domain;
  std::int64_t code = 0;
};

// One piece of recognised text (VNRecognizedTextObservation) and its alternative readings.
struct TextObservation {
  std::vector<std::string> candidates;  // best first
};

// A text-recognition request (VNRecognizeTextRequest): its settings, and its results once performed
// (nothing when the request produced none).
struct RecognizeTextRequest {
  int recognitionLevel = recognitionLevelAccurate;
  bool usesLanguageCorrection = true;
  std::optional<std::vector<TextObservation>> results;
};

// Performs the request on the picture in `imageData` (VNImageRequestHandler initWithData:options:
// with no options, performRequests:error:): nothing on success, else the error.
std::optional<Error> perform(std::string_view imageData, RecognizeTextRequest& request);

// At most `count` candidates of the observation, best first (topCandidates:).
std::vector<std::string> topCandidates(const TextObservation& observation, std::size_t count);

}  // namespace vision
