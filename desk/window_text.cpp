#include "desk/window_text.h"

#include "desk/element.h"
#include "desk/element_description.h"
#include "desk/live_window_lookup.h"
#include "desk/state.h"
#include "platform/accessibility.h"
#include "platform/text.h"

#include <array>
#include <vector>

namespace desk {

namespace {

constexpr std::array<std::string_view, 4> textAttributes = {ax::attrTitle, ax::attrDescription, ax::attrValue,
                                                            ax::attrHelp};

// Read errors that only say the element has no such text.
constexpr bool noValue(int code) {
  return code == ax::errorNoValue || code == ax::errorNotImplemented || code == ax::errorAttributeUnsupported;
}

}  // namespace

std::optional<std::string> liveText(std::int32_t pid, std::uint32_t window) {
  auto root = liveWindow(pid, window);
  if (!root) return std::nullopt;
  std::vector<ax::Element> stack{*root};
  std::string text;
  std::size_t budget = liveTextBudget;
  int count = 0;
  while (!stack.empty()) {
    ax::Element current = std::move(stack.back());
    stack.pop_back();
    if (++count > maxGuard) return std::nullopt;
    if (isProtected(current)) return std::nullopt;
    ElementList children = elements(current, ax::attrChildren);
    if (children.failed()) return std::nullopt;
    for (std::string_view name : textAttributes) {
      ax::Read read = ax::copyAttributeValue(current, name);
      if (read.code != ax::success) {
        if (noValue(read.code)) continue;
        return std::nullopt;
      }
      const auto* s = std::get_if<std::string>(&read.value.kind);
      if (!s) continue;
      const std::size_t cost = text::utf16Length(*s) + 1;
      if (cost > budget) return std::nullopt;
      budget -= cost;
      text += *s;
      text += '\n';
    }
    // Pushed in their order, so the last child is taken next.
    for (ax::Element& child : children.elements) stack.push_back(std::move(child));
  }
  if (count < 2 || text.empty()) return std::nullopt;
  return text;
}

FrameText frameText(std::string_view jpeg) {
  vision::RecognizeTextRequest request;
  request.recognitionLevel = vision::recognitionLevelAccurate;
  request.usesLanguageCorrection = false;
  if (auto error = vision::perform(jpeg, request)) return {std::move(error), std::nullopt};
  if (!request.results) return {};
  std::string joined;
  bool first = true;
  for (const vision::TextObservation& observation : *request.results) {
    for (std::string& candidate : vision::topCandidates(observation, frameTextCandidates)) {
      if (!first) joined += '\n';
      first = false;
      joined += candidate;
    }
  }
  return {std::nullopt, std::move(joined)};
}

}  // namespace desk
