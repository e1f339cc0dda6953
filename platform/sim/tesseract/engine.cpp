#include "platform/sim/tesseract/engine.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <jpeglib.h>
#include <csetjmp>
#include <cstdio>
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

struct Decoded {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Bad bytes end the decoding here instead of libjpeg's default, which ends the process. libjpeg's
// error handler must not return, and an exception must not cross its C frames: the jump is
// libjpeg's own documented way out.
[[noreturn]] void onJpegError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);  // NOLINT(cert-err52-cpp)
}
void silence(j_common_ptr, int) {}

std::optional<Decoded> decode(std::string_view jpeg) {
  jpeg_decompress_struct cinfo{};
  JpegError error{};
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = onJpegError;
  error.manager.emit_message = silence;
  Decoded d;
  if (setjmp(error.jump)) {  // NOLINT(cert-err52-cpp): see onJpegError
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  d.width = static_cast<int>(cinfo.output_width);
  d.height = static_cast<int>(cinfo.output_height);
  const std::size_t stride = static_cast<std::size_t>(d.width) * 3;
  d.rgb.resize(stride * static_cast<std::size_t>(d.height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = d.rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return d;
}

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
  auto pixels = decode(std::string_view(jpeg, size));
  if (!pixels) return notAJpeg;
  std::lock_guard guard(engines().m);
  // One frame is read at a time on the frames queue: the engine's worker threads would only spin
  // beside it (on a busy machine, slower by far). No active parallel level keeps the work on this
  // thread; the setting belongs to the calling thread, so it is made on every call.
  omp_set_max_active_levels(0);
  ::tesseract::TessBaseAPI* api = engineFor(languageCorrection != 0);
  if (!api) return engineUnavailable;
  api->SetImage(pixels->rgb.data(), pixels->width, pixels->height, 3, pixels->width * 3);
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
