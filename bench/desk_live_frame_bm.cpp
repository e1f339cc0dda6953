// The live window's work per frame on a 1024 × 640 window of printed text, each beside a floor
// that does the least of the same work with the same libraries on the same pixels:
// - an unchanged frame (rendered and compared; nothing else) against libjpeg-turbo's encoding and
//   one memcmp;
// - a changed frame without the text walk and the recognition (rendered, Base64, the line written
//   through the frame writer's rules) against encoding, a plain Base64 loop and one fwrite;
// - recognition through the helper's frameText and the real engine against Tesseract called
//   directly on the same JPEG with the same settings.
// Frame lines go to /dev/null while a benchmark runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <jpeglib.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "desk/live_frame.h"
#include "desk/window_text.h"
#include "platform/image.h"
#include "platform/sim/pictures.h"
#include "platform/sim/world.h"

// Declared by hand because omp.h is not included. RecognitionFloor calls it with 0, which leaves
// OpenMP's parallel regions with a single thread.
extern "C" void omp_set_max_active_levels(int levels);

namespace {

// Both the simulated pictures and the floor encoder use this size. encodeFloor takes it on trust
// that its input is 1024 × 640 × 4 = 2,621,440 bytes, so pixels made with other dimensions would
// be read wrongly.
constexpr int width = 1024, height = 640;

// A window of body text: what a document or a mail shows.
void useWorld() {
  Json lines = Json::array();
  for (int i = 0; i < 20; ++i)
    lines.push_back("Line " + std::to_string(i + 1) + ": the quarterly figures were sent to the board on Monday");
  sim::reset({{"recognizer", "tesseract"},
              {"images",
               {{"page", {{"fill", {250, 250, 250}}, {"text", lines}, {"textSize", 18}}},
                {"other", {{"fill", {250, 250, 250}}, {"text", {"Another page"}}, {"textSize", 18}}}}}});
}

// Standard output, where frame lines go, points at /dev/null for the life of this object.
class Silenced {
 public:
  // The copy of the descriptor is taken first, since dup2 then replaces the original.
  Silenced() : saved_(::dup(STDOUT_FILENO)) {
    // Text already buffered belongs to the benchmark report, so it must leave before the
    // descriptor points elsewhere.
    std::fflush(stdout);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  ~Silenced() {
    // Frame output still in stdio's buffer has to go to /dev/null now; flushed after the dup2 it
    // would land in the report.
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  // A copy would restore and close the same saved descriptor a second time.
  Silenced(const Silenced&) = delete;
  Silenced& operator=(const Silenced&) = delete;

 private:
  int saved_;
};

// libjpeg-turbo straight: the settings the simulated rendering uses (quality 65, 4:2:0, BGRA in).
std::string encodeFloor(const std::vector<std::uint8_t>& bgra) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  // The library's standard error handler ends the process on a fatal error, which is why no call
  // below checks for failure.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Starting from a null pointer and size 0, the library allocates the buffer itself and enlarges
  // it as needed. Both variables are final only after jpeg_finish_compress, and the caller must
  // free the buffer.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRA;
  // Needs the input colour space set above, and resets the quality, so jpeg_set_quality has to
  // follow. It also selects the 4:2:0 subsampling.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 65, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Rows are packed without padding, 4096 bytes each, so row 2 starts at byte 8192. The cast
    // only satisfies the library's non-const row type; compression does not write to the row.
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(bgra.data() + static_cast<std::size_t>(cinfo.next_scanline) * width * 4);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string jpeg(reinterpret_cast<const char*>(out), size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return jpeg;
}

std::string base64Floor(const std::string& in) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The exact length, padding included: 4 bytes of input give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  // Written as i + 2 < size rather than i < size - 2, which would wrap around for inputs shorter
  // than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  // One or two bytes are left over. The single byte "M" (77) becomes 77 << 16, whose top two
  // groups of six bits are 19 and 16, giving "TQ=="; with two bytes left, only the last character
  // is padding.
  if (i < in.size()) {
    unsigned v = p[i] << 16;
    if (i + 1 < in.size()) v |= p[i + 1] << 8;
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

void UnchangedFrame(benchmark::State& state) {
  useWorld();
  auto pixels = sim::pictures::pixelBuffer("page", width, height);
  desk::FrameState frame;
  // Primes the state with the encoding of the very pixels passed in below, so the first iteration
  // already has an equal frame to compare with.
  frame.previous = image::jpegRepresentation(frame.context, pixels, image::ColorSpace::deviceRgb, 0.65);
  for (auto _ : state) benchmark::DoNotOptimize(desk::handleFrame(frame, pixels));
  state.counters["jpegBytes"] = static_cast<double>(frame.previous->size());
}

void UnchangedFrameFloor(benchmark::State& state) {
  useWorld();
  const auto pixels = sim::pictures::pixelBuffer("page", width, height);
  const auto& bgra = pixels.ref().bgra;
  const std::string previous = encodeFloor(bgra);
  for (auto _ : state) {
    const std::string jpeg = encodeFloor(bgra);
    // The sizes are compared first so that memcmp cannot read past the shorter string. The bytes
    // are equal here, so it has to go through the whole JPEG, the dearest case.
    benchmark::DoNotOptimize(jpeg.size() == previous.size() &&
                             std::memcmp(jpeg.data(), previous.data(), jpeg.size()) == 0);
  }
}

// Fixed texts take the place of the walk and the recognition. ChangedFrameFloor spells out the
// same two texts in its literal, so a change here has to be made there too.
const std::string frameText = "Report\nLine 1\nLine 2\n";
const std::string recognizedText = "Line 1: the quarterly figures\nLine 2: were sent";

void ChangedFrameWithoutTexts(benchmark::State& state) {
  useWorld();
  auto pixels = sim::pictures::pixelBuffer("page", width, height);
  image::Context context;
  // Lives until the function returns, so standard output is back before the results are printed.
  Silenced silenced;
  for (auto _ : state) {
    auto jpeg = image::jpegRepresentation(context, pixels, image::ColorSpace::deviceRgb, 0.65);
    benchmark::DoNotOptimize(desk::emitFrame(*jpeg, frameText, recognizedText));
  }
}

void ChangedFrameFloor(benchmark::State& state) {
  useWorld();
  const auto pixels = sim::pictures::pixelBuffer("page", width, height);
  const auto& bgra = pixels.ref().bgra;
  Silenced silenced;
  for (auto _ : state) {
    const std::string jpeg = encodeFloor(bgra);
    // The texts are already escaped in the literal, so the floor pays nothing for JSON escaping.
    std::string line = "{\"jpeg\":\"" + base64Floor(jpeg) +
                       "\",\"text\":\"Report\\nLine 1\\nLine 2\\n\",\"recognized\":"
                       "\"Line 1: the quarterly figures\\nLine 2: were sent\"}\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Flushing per frame makes every iteration pay for its own write instead of leaving bytes to a
    // later one.
    std::fflush(stdout);
  }
}

void RecognitionThroughTheHelper(benchmark::State& state) {
  useWorld();
  image::Context context;
  // Encoded once outside the loop, so the timing covers only what frameText does with a finished
  // JPEG.
  auto jpeg = *image::jpegRepresentation(context, sim::pictures::pixelBuffer("page", width, height),
                                         image::ColorSpace::deviceRgb, 0.65);
  std::size_t characters = 0;
  for (auto _ : state) {
    auto text = desk::frameText(jpeg);
    // SkipWithError does not leave the loop body; the rest of this iteration still runs, hence the
    // second test of text.text below.
    if (!text.text) state.SkipWithError("recognition failed");
    characters = text.text ? text.text->size() : 0;
  }
  state.counters["characters"] = static_cast<double>(characters);
}

// Tesseract's C++ API with the same settings: the neural engine, no word lists, 96 dpi, one thread.
void RecognitionFloor(benchmark::State& state) {
  useWorld();
  image::Context context;
  const auto jpeg = *image::jpegRepresentation(context, sim::pictures::pixelBuffer("page", width, height),
                                               image::ColorSpace::deviceRgb, 0.65);
  tesseract::TessBaseAPI api;
  // Names and values pair up by index. The two dictionary switches act only while the engine
  // loads, so they are handed to Init rather than set afterwards.
  std::vector<std::string> names = {"debug_file", "load_system_dawg", "load_freq_dawg"},
                           values = {"/dev/null", "0", "0"};
  if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
    state.SkipWithError("no engine");
    return;
  }
  std::size_t characters = 0;
  for (auto _ : state) {
    omp_set_max_active_levels(0);
    // Decoding is part of the timed work because frameText is given a JPEG as well.
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_read_header fills in default output settings, so the override must come after it and
    // before decompression starts. The output dimensions used below are valid only once it has
    // started.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    std::vector<unsigned char> rgb(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * cinfo.output_width * 3;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    const int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
    jpeg_destroy_decompress(&cinfo);
    api.SetImage(rgb.data(), w, h, 3, w * 3);
    // The resolution applies to the current image, so it must be set after SetImage.
    api.SetSourceResolution(96);
    api.Recognize(nullptr);
    std::string all;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
      // The iterator already stands on the first line, so the text is read before the first Next.
      // GetUTF8Text hands over a new[] array, hence the unique_ptr<char[]>.
      do {
        std::unique_ptr<char[]> t(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        if (t) all += t.get();
      } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    // Releases the results the iterator refers to; the text has been copied into the string by
    // now.
    api.Clear();
    characters = all.size();
  }
  state.counters["characters"] = static_cast<double>(characters);
}

}  // namespace

BENCHMARK(UnchangedFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(UnchangedFrameFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(ChangedFrameWithoutTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(ChangedFrameFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(RecognitionThroughTheHelper)->Unit(benchmark::kMillisecond);
BENCHMARK(RecognitionFloor)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
