#include "voice/language.h"

#include "platform/locale.h"

namespace voice {

std::string normalizedTag(std::string_view identifier) {
  std::string out(identifier);
  for (char& c : out) {
    if (c == '_') c = '-';
    // Identifiers are ASCII; other bytes stay as they are, so a non-ASCII tag never matches.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string tag(const speech::Locale& locale) { return normalizedTag(locale.identifier); }

std::string languageOf(std::string_view text) {
  const std::string t = normalizedTag(text);
  std::size_t start = 0;
  while (start < t.size()) {
    std::size_t stop = t.find('-', start);
    if (stop == std::string::npos) stop = t.size();
    if (stop > start) return t.substr(start, stop - start);
    start = stop + 1;
  }
  return {};
}

std::optional<speech::Locale> chooseLocale(std::string_view requested, const std::vector<speech::Locale>& supported,
                                           const speech::Locale& current) {
  const std::string wanted = normalizedTag(requested);
  const std::string language = languageOf(requested);
  const std::string currentTag = tag(current);
  // Without a language nothing can match, whatever odd identifiers the platform lists.
  if (language.empty()) return std::nullopt;
  for (const auto& l : supported)
    if (tag(l) == wanted) return l;
  for (const auto& l : supported)
    if (tag(l) == currentTag && languageOf(l.identifier) == language) return l;
  // The first of that language by tag: the smallest tag among them, the earlier one on a tie.
  const speech::Locale* first = nullptr;
  std::string firstTag;
  for (const auto& l : supported) {
    if (languageOf(l.identifier) != language) continue;
    std::string t = tag(l);
    if (first == nullptr || t < firstTag) {
      first = &l;
      firstTag = std::move(t);
    }
  }
  if (first == nullptr) return std::nullopt;
  return *first;
}

std::optional<speech::Recognizer> recognizer(std::string_view requested) {
  auto chosen = chooseLocale(requested, speech::supportedLocales(), {locale::currentIdentifier()});
  if (!chosen) return std::nullopt;
  return speech::Recognizer::make(*chosen);
}

}  // namespace voice
