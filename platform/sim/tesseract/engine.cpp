#include "platform/sim/tesseract/engine.h"

#include "platform/foundation/jpeg_decode.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// libgomp, which the engine parallelises with.
extern "C" void omp_set_max_active_levels(int levels);

namespace {

enum ErrorCode : int { engineUnavailable = 1, notAJpeg = 2, recognitionFailed = 3 };
constexpr const char* language = "eng";
// Screen pixels: the engine would otherwise guess a resolution (and say so on standard error).
constexpr int screenDpi = 96;

// One engine per setting of language correction, loaded on first use: loading the model costs far
// more than reading a frame. The engine is not thread-safe; one recognition runs at a time.
struct Engines {
  std::mutex m;
  std::unique_ptr<::tesseract::TessBaseAPI> engine[2];
  bool failed[2] = {false, false};
};

Engines& engines() {
  static auto* e = new Engines;
  return *e;
}

::tesseract::TessBaseAPI* engineFor(bool languageCorrection) {
  Engines& e = engines();
  const int i = languageCorrection ? 1 : 0;
  if (e.engine[i] || e.failed[i]) return e.engine[i].get();
  auto api = std::make_unique<::tesseract::TessBaseAPI>();
  std::vector<std::string> names = {"debug_file"}, values = {"/dev/null"};
  if (!languageCorrection) {
    names.insert(names.end(), {"load_system_dawg", "load_freq_dawg"});
    values.insert(values.end(), {"0", "0"});
  }
  if (api->Init(nullptr, language, ::tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
    e.failed[i] = true;
    return nullptr;
  }
  e.engine[i] = std::move(api);
  return e.engine[i].get();
}

void trimEnd(std::string& s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.pop_back();
}

}  // namespace

extern "C" int simTesseractRecognize(const char* jpeg, std::size_t size, int languageCorrection, SimTesseractLine line,
                                     void* context) {
  auto pixels = ::jpeg::toRgb(std::string_view(jpeg, size));
  if (!pixels) return notAJpeg;
  std::lock_guard guard(engines().m);
  // One frame is read at a time on the frames queue: the engine's worker threads would only spin
  // beside it (on a busy machine, slower by far). No active parallel level keeps the work on this
  // thread; the setting belongs to the calling thread, so it is made on every call.
  omp_set_max_active_levels(0);
  ::tesseract::TessBaseAPI* api = engineFor(languageCorrection != 0);
  if (!api) return engineUnavailable;
  api->SetImage(pixels->pixels.data(), pixels->width, pixels->height, 3, pixels->width * 3);
  api->SetSourceResolution(screenDpi);
  if (api->Recognize(nullptr) != 0) {
    api->Clear();
    return recognitionFailed;
  }
  std::unique_ptr<::tesseract::ResultIterator> it(api->GetIterator());
  if (it) {
    do {
      std::unique_ptr<char[]> text(it->GetUTF8Text(::tesseract::RIL_TEXTLINE));
      if (!text) continue;
      std::string found(text.get());
      trimEnd(found);
      if (!found.empty()) line(context, found.data(), found.size());
    } while (it->Next(::tesseract::RIL_TEXTLINE));
  }
  api->Clear();
  return 0;
}
