// The host app's language tag (a command-line argument): any bytes, against a few supported
// locales and a user locale also taken from the input. The choice is always a supported locale
// that speaks the requested language.
#include "voice/language.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string all(reinterpret_cast<const char*>(data), size);
  // "requested\ncurrent\nsupported..." : the rest of the lines are the platform's locales.
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (pieces.size() < 10) {
    auto nl = all.find('\n', start);
    pieces.push_back(all.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  const std::string requested = pieces[0];
  const speech::Locale current{pieces.size() > 1 ? pieces[1] : "en_US"};
  std::vector<speech::Locale> supported = {{"en_US"}, {"en_GB"}, {"fr_FR"}, {"zh_Hant_TW"}};
  for (std::size_t i = 2; i < pieces.size(); ++i) supported.push_back({pieces[i]});

  const std::string language = voice::languageOf(requested);
  if (language.find('-') != std::string::npos || language.find('_') != std::string::npos) std::abort();
  auto chosen = voice::chooseLocale(requested, supported, current);
  if (!chosen) return 0;
  if (language.empty() || voice::languageOf(chosen->identifier) != language) std::abort();
  bool listed = false;
  for (const auto& l : supported) listed = listed || l == *chosen;
  if (!listed) std::abort();
  return 0;
}
