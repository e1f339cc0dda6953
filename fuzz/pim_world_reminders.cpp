// World files' reminder keys as a test author might write them: lists, reminders with any due
// components, fetch delays and faults, save errors. The reminders commands over them, with the
// identifiers, titles and due texts the world itself names, never crash and answer a value or one
// of their error codes; a refusal changes nothing in the world.
//
// A run tries one list and one identifier, which a hash of its bytes picks: the texts taken in
// pairs name the lists, each with the pair's own account or with "src-icloud", and any text may be
// the identifier. It asks "lists", then on that list "reminders", "reminder" and
// "complete-reminder" with the identifier, and two "create-reminder"s. Every pair with either
// account, and every identifier on it, is some input's pick: every command meets every kind of
// argument the texts make, at a handful of commands a run rather than hundreds.
#include "fuzz/json_fingerprint.h"
#include "pim/frame.h"
#include "platform/sim/world.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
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
std::string asJson(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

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

// The reminders' fingerprint as the last refused command left them, while no command since has
// changed them (the other commands only read): the next change starts from it.
std::optional<std::uint64_t> unchanged;

// A command that changes the store: a refusal must leave the reminders as they were (by their
// fingerprint, rather than a copy of them kept for each command).
void expectKept(std::string_view command, const std::string& input) {
  const std::uint64_t before = unchanged ? *unchanged : reminders();
  const Json answer = run(command, input);
  expectAnswer(answer, {"denied", "failed", "target", "identifier", "date"});
  unchanged.reset();
  if (!answer.contains("error")) return;
  if (reminders() != before) std::abort();
  unchanged = before;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sim::reset(Json::object());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto world = json::parse(bytes);
  if (!world || !world->is_object()) return 0;
  std::vector<std::string> texts{"list-inbox", "src-icloud", "2025-10-26T00:30:00.000123Z", "Europe/Berlin", ""};
  if (auto it = world->find("eventkit"); it != world->end()) collectTexts(*it, texts);
  sim::reset(std::move(*world));
  unchanged.reset();

  // The list this run tries (a pair of texts, with the pair's own account or "src-icloud") and
  // the identifier.
  const std::size_t lists = texts.size() / 2 * 2;
  const std::size_t hash = std::hash<std::string_view>{}(bytes);
  const std::size_t pick = hash % lists;
  const std::size_t i = pick / 2 * 2;
  const std::string list = asJson(texts[i]);
  const std::string account = asJson(texts[i + 1]);
  const std::string target = object({{"listId", list}, {"accountId", pick % 2 == 0 ? account : asJson("src-icloud")}});
  const std::string id = asJson(texts[hash / lists % texts.size()]);

  expectAnswer(run("lists", "{}"), {"denied"});
  expectAnswer(run("reminders", object({{"target", target}})), {"denied", "failed", "target"});
  const Json found = run("reminder", object({{"target", target}, {"id", id}}));
  expectAnswer(found, {"denied", "failed", "target", "identifier"});
  // The list is looked up before the identifier: once it is refused, "complete-reminder" would be
  // refused at the same step.
  if (const auto error = found.find("error"); error == found.end() || (*error != "target" && *error != "denied"))
    expectKept("complete-reminder",
               object({{"target", target}, {"id", id}, {"title", asJson(texts[(i + 2) % texts.size()])}}));
  expectKept("create-reminder",
             object({{"target", target}, {"title", list}, {"due", object({{"at", account}, {"timeZone", list}})}}));
  expectKept("create-reminder", object({{"target", target},
                                        {"title", list},
                                        {"due", object({{"at", asJson(texts[2])}, {"timeZone", account}})}}));
  sim::reset(Json::object());
  return 0;
}
