// World files' contacts keys as a test author might write them: any permission states, prompts,
// contacts and enumeration faults. "access" and "search" over them never crash and answer true,
// records, or one of their error codes. Each query is searched once a run, with a limit of 1 or
// none (INT64_MAX) as a bit of the input's hash picks, so that both limits stay in play for every
// query at half the searches.
#include "pim/frame.h"
#include "platform/contacts.h"
#include "platform/sim/world.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The bits of a hash that pick the queries' limits, one each, reused past that many queries.
constexpr std::size_t limitBits = 8 * sizeof(std::size_t);

// Texts the world itself names, so that searches find something.
void collectTexts(const Json& value, std::vector<std::string>& out, int depth = 0) {
  if (out.size() >= 8 || depth > 6) return;
  if (value.is_string()) out.push_back(value.get<std::string>());
  if (value.is_structured())
    for (const auto& item : value) collectTexts(item, out, depth + 1);
}

// Queries every run searches, besides texts its world names.
constexpr std::array<std::string_view, 5> fixedQueries{"@", "555", "anna", " a ", "\u0661\u0662\u0663"};

// A query as the argument object's text gives it: as dumping writes it, invalid UTF-8 replaced.
std::string written(std::string_view query) { return Json(query).dump(-1, ' ', false, Json::error_handler_t::replace); }

// The fixed queries written once, not on every run.
const std::vector<std::string>& writtenFixedQueries() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (std::string_view q : fixedQueries) out.push_back(written(q));
    return out;
  }();
  return texts;
}

void expectAnswer(const Json& answer, std::initializer_list<std::string_view> codes) {
  if (!answer.is_object() || answer.size() != 1) std::abort();
  if (auto error = answer.find("error"); error != answer.end()) {
    for (auto code : codes)
      if (*error == code) return;
    std::abort();
  }
}

// Returns the simulation to the empty world. The contacts area keeps a typed copy of the world's
// list of contacts until its next enumeration, so after a world with such a list, one over a world
// without contacts frees the copy within the run. Freed by the next run instead, it would leave a
// run after a world with fewer contacts with more allocations than frees, which libFuzzer takes for
// a possible leak and answers by running the input again to check for leaks.
void endRun(bool contactsTyped) {
  static const Json noContacts = {{"contacts", {{"authorization", "authorized"}}}};
  if (contactsTyped) {
    sim::reset(noContacts);
    (void)contacts::Store().enumerateContacts({}, [](const contacts::Contact&, bool&) {});
  }
  sim::reset(Json::object());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sim::reset(Json::object());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto world = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!world || !world->is_object()) return 0;
  std::vector<std::string> queries(fixedQueries.begin(), fixedQueries.end());
  if (auto it = world->find("contacts"); it != world->end()) collectTexts(*it, queries);
  // An undecided status with a prompt nobody answers waits for good, as on the real system.
  bool accessAnswers = true;
  if (const Json* c = sim::member(*world, "contacts"))
    if (const Json* p = sim::member(*c, "prompt"); !p || !sim::member(*p, "answer")) accessAnswers = false;
  if (!sim::member(*world, "contacts")) accessAnswers = false;
  bool contactsTyped = false;
  if (const Json* c = sim::member(*world, "contacts"))
    if (const Json* list = sim::member(*c, "contacts"); list && list->is_array() && !list->empty())
      contactsTyped = true;
  sim::reset(std::move(*world));
  if (!accessAnswers && contacts::authorizationStatus() != contacts::statusNotDetermined) accessAnswers = true;

  static const std::vector<std::string_view> access{"contacts", "access"};
  static const std::vector<std::string_view> search{"contacts", "search"};
  if (accessAnswers) expectAnswer(pim::run(access, [] { return std::optional<std::string>("{}"); }), {"denied"});
  const std::size_t limits = std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(data), size));
  for (std::size_t i = 0; i < queries.size(); ++i) {
    const std::int64_t limit = (limits >> (i % limitBits)) & 1 ? INT64_MAX : 1;
    // The object's text as dumping it writes it: keys in order, the query's invalid UTF-8 replaced.
    std::string input = R"({"limit":)";
    input.append(std::to_string(limit)).append(R"(,"query":)");
    if (i < fixedQueries.size())
      input.append(writtenFixedQueries()[i]).append("}");
    else
      input.append(written(queries[i])).append("}");
    expectAnswer(pim::run(search, [&] { return std::optional<std::string>(input); }), {"denied", "failed"});
  }
  endRun(contactsTyped);
  return 0;
}
