#include "platform/sim/pictures.h"

#include "platform/sim/image_text.h"
#include "platform/sim/world.h"

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace sim::pictures {

namespace {

// Enough for the frames in flight and the last one sent; older renderings are forgotten, so a
// long stream holds a bounded table.
constexpr std::size_t rememberedRenderings = 16;
// Printed text, pixels per em: by default a size a window's body text has on screen.
constexpr int defaultTextSize = 20;
constexpr std::int64_t largestTextSize = 512;

std::uint8_t channel(const Json& fill, std::size_t i, std::uint8_t fallback) {
  if (!fill.is_array() || fill.size() <= i || !fill[i].is_number_integer()) return fallback;
  auto v = fill[i].get<std::int64_t>();
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

struct Remembered {
  std::mutex mutex;
  std::deque<std::pair<std::size_t, std::string>> renderings;  // hash of the bytes, picture
};

void forgetRenderings();

// A new world forgets the renderings of the last one: its pictures are its own.
Remembered& remembered() {
  static Remembered r;
  [[maybe_unused]] static const bool forgotten = (sim::onReset(forgetRenderings), true);
  return r;
}

void forgetRenderings() {
  auto& r = remembered();
  std::lock_guard guard(r.mutex);
  r.renderings.clear();
}

}  // namespace

const Json* entry(std::string_view name) {
  const Json* images = member(world(), "images");
  return images ? member(*images, name) : nullptr;
}

image::PixelBuffer pixelBuffer(std::string_view name, int width, int height) {
  auto ref = std::make_shared<image::PixelBufferRef>();
  ref->width = width;
  ref->height = height;
  ref->picture = std::string(name);
  Json fill = Json::array({255, 255, 255});
  std::optional<std::uint64_t> noise;
  std::vector<std::string> lines;
  int textSize = defaultTextSize;
  Json ink = Json::array({0, 0, 0});
  {
    auto guard = lock();
    if (const Json* e = entry(name)) {
      if (const Json* f = member(*e, "fill")) fill = *f;
      if (const Json* n = member(*e, "noise")) {
        // Parsed worlds hold integers signed, literals in tests either way.
        if (auto v = json::integral(*n); v && *v >= 0) noise = static_cast<std::uint64_t>(*v);
      }
      if (const Json* t = member(*e, "text"); t && t->is_array()) {
        for (const Json& line : *t)
          if (line.is_string()) lines.push_back(line.get<std::string>());
      }
      if (const Json* size = member(*e, "textSize")) {
        if (auto v = json::integral(*size); v && *v >= 1 && *v <= largestTextSize) textSize = static_cast<int>(*v);
      }
      if (const Json* i = member(*e, "ink")) ink = *i;
    }
  }
  const std::uint8_t r = channel(fill, 0, 255), g = channel(fill, 1, 255), b = channel(fill, 2, 255);
  ref->bgra.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  std::uint64_t state = noise.value_or(0) * 6364136223846793005ull + 1442695040888963407ull;
  for (std::size_t i = 0; i < ref->bgra.size(); i += 4) {
    std::uint8_t jitter = 0;
    if (noise) {
      // A fixed linear congruential sequence: the same seed paints the same pixels every run.
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      jitter = static_cast<std::uint8_t>(state >> 56);
    }
    ref->bgra[i] = static_cast<std::uint8_t>(b ^ jitter);
    ref->bgra[i + 1] = static_cast<std::uint8_t>(g ^ jitter);
    ref->bgra[i + 2] = static_cast<std::uint8_t>(r ^ jitter);
    ref->bgra[i + 3] = 255;
  }
  if (!lines.empty() && !paintText(ref->bgra, width, height, lines, textSize,
                                   {channel(ink, 0, 0), channel(ink, 1, 0), channel(ink, 2, 0)}))
    count("image.fontMissing");
  return image::PixelBuffer(std::move(ref));
}

void remember(std::string_view jpeg, std::string_view picture) {
  auto& r = remembered();
  std::lock_guard guard(r.mutex);
  r.renderings.emplace_back(std::hash<std::string_view>{}(jpeg), std::string(picture));
  if (r.renderings.size() > rememberedRenderings) r.renderings.pop_front();
}

std::optional<std::string> pictureOf(std::string_view jpeg) {
  auto& r = remembered();
  std::lock_guard guard(r.mutex);
  const std::size_t h = std::hash<std::string_view>{}(jpeg);
  for (auto it = r.renderings.rbegin(); it != r.renderings.rend(); ++it)
    if (it->first == h) return it->second;
  return std::nullopt;
}

}  // namespace sim::pictures
