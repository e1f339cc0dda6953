// A real text-recognition engine behind the recognition area: Tesseract (its C++ API) with the
// English data Debian installs, reading the JPEG bytes themselves.
#pragma once

#include "platform/vision.h"

#include <optional>
#include <string_view>
#include <vector>

namespace sim::tesseract {

// The printed text in the JPEG, one observation per line of text in reading order, each with its
// one best reading. At the accurate level the neural engine reads; without language correction the
// word lists are not loaded. An error when the engine or its data cannot be loaded or the bytes are
// not a JPEG.
std::optional<vision::Error> recognize(std::string_view jpeg, int recognitionLevel, bool languageCorrection,
                                       std::vector<vision::TextObservation>& observations);

}  // namespace sim::tesseract
