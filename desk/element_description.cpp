#include "desk/element_description.h"

#include "desk/element.h"
#include "desk/state.h"
#include "platform/text.h"

namespace desk {
namespace {

constexpr const char* replacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Adds `key` when the text is non-empty, clipped.
void addText(Json& description, const char* key, const std::optional<std::string>& value) {
  if (auto clipped = bounded(value)) description[key] = std::move(*clipped);
}

}  // namespace

std::optional<std::string> bounded(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  const auto limit = static_cast<std::size_t>(maxText);
  // Cheap exit: a text of at most `limit` bytes cannot exceed `limit` UTF-16 units.
  if (value->size() <= limit || text::utf16Length(*value) <= limit) return value;
  std::string clipped(text::utf16Prefix(*value, limit));
  // The prefix stops short of the limit only where it would have split a surrogate pair.
  if (text::utf16Length(clipped) < limit) clipped += replacementCharacter;
  return clipped;
}

std::optional<std::string> whole(std::optional<std::string> value) {
  const auto limit = static_cast<std::size_t>(maxText);
  if (value && value->size() > limit && text::utf16Length(*value) > limit) return std::nullopt;
  return value;
}

std::string clippedText(const std::optional<std::string>& value) { return bounded(value).value_or(""); }

bool isProtected(const ax::Element& element) {
  auto role = textAttribute(element, ax::attrRole);
  if (!role) return true;
  ax::Read subrole = copyAttribute(element, ax::attrSubrole);
  if (subrole.code != ax::success && subrole.code != ax::errorNoValue && subrole.code != ax::errorAttributeUnsupported)
    return true;
  if (subrole.code == ax::success) {
    const std::string* s = std::get_if<std::string>(&subrole.value.kind);
    if (s && *s == ax::roleSecureTextField) return true;
  }
  return *role == ax::roleSecureTextField;
}

Json describe(const ax::Element& element) {
  const std::string role = textAttribute(element, ax::attrRole).value_or(std::string(ax::roleUnknown));
  Json description = {{"role", role}};
  if (auto frame = frameOf(element)) description["frame"] = rectRecord(*frame);
  if (role == ax::roleWindow || role == ax::roleWebArea) return description;
  auto title = textAttribute(element, ax::attrTitle);
  if (title && !title->empty())
    addText(description, "name", title);
  else
    addText(description, "name", textAttribute(element, ax::attrDescription));
  addText(description, "value", textAttribute(element, ax::attrValue));
  addText(description, "description", textAttribute(element, ax::attrHelp));
  return description;
}

}  // namespace desk
