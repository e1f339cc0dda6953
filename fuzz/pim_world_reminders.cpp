// World files' reminder keys as a test author might write them: lists, reminders with any due
// components, fetch delays and faults, save errors. The reminders commands over them, with the
// identifiers, titles and due texts the world itself names, never crash and answer a value or one
// of their error codes; a refusal changes nothing in the world.
#include "fuzz/json_fingerprint.h"
#include "pim/frame.h"
#include "platform/sim/world.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Texts the world itself names, so that lookups find something.
void collectTexts(const Json& value, std::vector<std::string>& out, int depth = 0) {
  if (out.size() >= 12 || depth > 6) return;
  if (value.is_string()) out.push_back(value.get<std::string>());
  if (value.is_structured())
    for (const auto& item : value) collectTexts(item, out, depth + 1);
}

// A text as JSON, as the host app writes it.
std::string quoted(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

// An argument object of members whose values are JSON already: each command's input is put
// together from the texts written once per world rather than built and written whole.
std::string object(std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ',';
    out.append("\"").append(key).append("\":").append(value);
  }
  return out += '}';
}

Json run(std::string_view command, const std::string& input) {
  const std::vector<std::string_view> line{"reminders", command};
  return pim::run(line, [&] { return std::optional<std::string>(input); });
}

void expectAnswer(const Json& answer, std::initializer_list<std::string_view> codes) {
  if (!answer.is_object() || answer.size() != 1) std::abort();
  if (auto error = answer.find("error"); error != answer.end()) {
    for (auto code : codes)
      if (*error == code) return;
    std::abort();
  }
}

std::uint64_t reminders() {
  // Fingerprinted where they are: a conditional with a new Json on its other side would copy them.
  static const Json none;
  auto guard = sim::lock();
  const Json* e = sim::member(sim::world(), "eventkit");
  const Json* r = e ? sim::member(*e, "reminders") : nullptr;
  return fuzz::fingerprint(r ? *r : none);
}

// A command that changes the store: a refusal must leave the reminders as they were (by their
// fingerprint, rather than a copy of them kept for each command).
void expectKept(std::string_view command, const std::string& input) {
  const std::uint64_t before = reminders();
  const Json answer = run(command, input);
  expectAnswer(answer, {"denied", "failed", "target", "identifier", "date"});
  if (answer.contains("error") && reminders() != before) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sim::reset(Json::object());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto world = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!world || !world->is_object()) return 0;
  std::vector<std::string> texts{"list-inbox", "src-icloud", "2025-10-26T00:30:00.000123Z", "Europe/Berlin", ""};
  if (auto it = world->find("eventkit"); it != world->end()) collectTexts(*it, texts);
  sim::reset(std::move(*world));

  std::vector<std::string> written;
  for (const std::string& text : texts) written.push_back(quoted(text));
  const std::string account = quoted("src-icloud");

  expectAnswer(run("lists", "{}"), {"denied"});
  for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
    const std::string target = object({{"listId", written[i]}, {"accountId", written[i + 1]}});
    const std::string other = object({{"listId", written[i]}, {"accountId", account}});
    for (const std::string* t : {&target, &other}) {
      expectAnswer(run("reminders", object({{"target", *t}})), {"denied", "failed", "target"});
      for (const std::string& id : written) {
        const Json found = run("reminder", object({{"target", *t}, {"id", id}}));
        expectAnswer(found, {"denied", "failed", "target", "identifier"});
        // The list is looked up before the identifier: once it is refused, every other identifier
        // would be refused at the same step, by both commands, at two dozen commands a world.
        if (const auto error = found.find("error"); error != found.end() && (*error == "target" || *error == "denied"))
          break;
        expectKept("complete-reminder",
                   object({{"target", *t}, {"id", id}, {"title", written[(i + 2) % texts.size()]}}));
      }
      expectKept("create-reminder", object({{"target", *t},
                                            {"title", written[i]},
                                            {"due", object({{"at", written[i + 1]}, {"timeZone", written[i]}})}}));
      expectKept("create-reminder", object({{"target", *t},
                                            {"title", written[i]},
                                            {"due", object({{"at", written[2]}, {"timeZone", written[i + 1]}})}}));
    }
  }
  sim::reset(Json::object());
  return 0;
}
