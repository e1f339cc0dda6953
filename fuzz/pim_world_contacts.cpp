// World files' contacts keys as a test author might write them: any permission states, prompts,
// contacts and enumeration faults. "access" and "search" over them never crash and answer true,
// records, or one of their error codes.
#include "pim/frame.h"
#include "platform/contacts.h"
#include "platform/sim/world.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Texts the world itself names, so that searches find something.
void collectTexts(const Json& value, std::vector<std::string>& out, int depth = 0) {
  if (out.size() >= 8 || depth > 6) return;
  if (value.is_string()) out.push_back(value.get<std::string>());
  if (value.is_structured())
    for (const auto& item : value) collectTexts(item, out, depth + 1);
}

void expectAnswer(const Json& answer, std::initializer_list<std::string_view> codes) {
  if (!answer.is_object() || answer.size() != 1) std::abort();
  if (auto error = answer.find("error"); error != answer.end()) {
    for (auto code : codes)
      if (*error == code) return;
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sim::reset(Json::object());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto world = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!world || !world->is_object()) return 0;
  std::vector<std::string> queries{"@", "555", "anna", " a ", "\u0661\u0662\u0663"};
  if (auto it = world->find("contacts"); it != world->end()) collectTexts(*it, queries);
  // An undecided status with a prompt nobody answers waits for good, as on the real system.
  bool accessAnswers = true;
  if (const Json* c = sim::member(*world, "contacts"))
    if (const Json* p = sim::member(*c, "prompt"); !p || !sim::member(*p, "answer")) accessAnswers = false;
  if (!sim::member(*world, "contacts")) accessAnswers = false;
  sim::reset(std::move(*world));
  if (!accessAnswers && contacts::authorizationStatus() != contacts::statusNotDetermined) accessAnswers = true;

  static const std::vector<std::string_view> access{"contacts", "access"};
  static const std::vector<std::string_view> search{"contacts", "search"};
  if (accessAnswers) expectAnswer(pim::run(access, [] { return std::optional<std::string>("{}"); }), {"denied"});
  for (const auto& q : queries)
    for (std::int64_t limit : {std::int64_t{1}, INT64_MAX}) {
      const std::string input =
          Json{{"query", q}, {"limit", limit}}.dump(-1, ' ', false, Json::error_handler_t::replace);
      expectAnswer(pim::run(search, [&] { return std::optional<std::string>(input); }), {"denied", "failed"});
    }
  sim::reset(Json::object());
  return 0;
}
