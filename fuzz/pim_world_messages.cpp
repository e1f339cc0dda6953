// World files' Messages keys as a test author might write them: any live chats, participants,
// automation states and prompt answers. Running the send handler over them must never crash or
// hang, and gives either success or one of the two error codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pim/frame.h"
#include "pim/messages.h"
#include "platform/json.h"
#include "platform/sim/world.h"

namespace {

// Texts the world itself names (chat ids and handles), so the handler gets past its lookups.
void collectTexts(const Json& value, std::vector<std::string>& out, int depth = 0) {
  if (out.size() >= 8 || depth > 6) return;
  if (value.is_string()) out.push_back(value.get<std::string>());
  if (value.is_structured())
    for (const auto& item : value) collectTexts(item, out, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sim::reset(Json::object());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto world = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!world || !world->is_object()) return 0;
  std::vector<std::string> texts{"iMessage;-;+15550101", "+15550101"};
  if (auto it = world->find("messages"); it != world->end()) collectTexts(*it, texts);
  sim::reset(std::move(*world));
  for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
    try {
      MessagesApp::runSendHandler(texts[i], "hello", texts[i + 1]);
    } catch (const pim::HelperError& error) {
      if (error.code() != pim::ErrorCode::denied && error.code() != pim::ErrorCode::failed) std::abort();
    }
  }
  sim::reset(Json::object());
  return 0;
}
