// The argument object as the host app writes it: the frame's reading of standard input and both
// accessors for every requested type, on any bytes. Every (key, type) pair asks optionalField and,
// where it finds a value, field for the same value. That field refuses with "failed" where
// optionalField finds none is checked on at most one pair a run, the first such pair at or after a
// position the input's hash picks among them: the exception a refusal throws costs more than all
// the rest of a pair's work.
#include "pim/frame.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The types allTypes asks every key for.
constexpr std::size_t typesAsked = 5;

// Where a run is among its (key, type) pairs, and which of them may check field's refusal.
struct Pairs {
  std::size_t next = 0;
  std::size_t refusalFrom = 0;
  bool refusalChecked = false;
};

template <typename T>
void both(const Json& arguments, std::string_view key, Pairs& pairs) {
  auto optional = pim::optionalField<T>(arguments, key);
  const bool mayCheckRefusal = !pairs.refusalChecked && pairs.next++ >= pairs.refusalFrom;
  if (!optional && !mayCheckRefusal) return;
  try {
    auto required = pim::field<T>(arguments, key);
    if (!optional || !(*optional == required)) std::abort();
  } catch (const pim::HelperError& e) {
    if (optional || e.code() != pim::ErrorCode::failed) std::abort();
    pairs.refusalChecked = true;
  }
}

void allTypes(const Json& arguments, std::string_view key, Pairs& pairs) {
  both<std::string>(arguments, key, pairs);
  both<std::int64_t>(arguments, key, pairs);
  both<bool>(arguments, key, pairs);
  both<std::vector<std::string>>(arguments, key, pairs);
  both<Json>(arguments, key, pairs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // An unknown command answers before the input is read.
  static const std::vector<std::string_view> unknown{"messages", "no-such-command"};
  static const Json unsupported = {{"error", "unsupported"}};
  if (pim::run(unknown, [] { return std::optional<std::string>(); }) != unsupported) std::abort();
  // "send" reads the object and its three texts, then refuses an empty text or finds no store
  // under a home without one: always one answer with one key.
  static const std::vector<std::string_view> send{"messages", "send"};
  setenv("HOME", "/nonexistent", 1);
  Json answer = pim::run(send, [&] { return std::optional<std::string>(input); });
  if (!answer.is_object() || answer.size() != 1 || answer.contains("ok")) std::abort();

  auto parsed = json::parse(input);
  if (!parsed || !parsed->is_object()) return 0;
  static constexpr std::array<std::string_view, 6> named{"chat", "people", "limit", "text", "recipient", ""};
  Pairs pairs;
  pairs.refusalFrom = std::hash<std::string>()(input) % ((parsed->size() + named.size()) * typesAsked);
  for (const auto& [key, value] : parsed->items()) allTypes(*parsed, key, pairs);
  for (std::string_view key : named) allTypes(*parsed, key, pairs);
  Json ok = Json::object();
  ok["ok"] = std::move(*parsed);
  const std::string line = pim::answerLine(ok);
  if (line.find('\n') != std::string::npos) std::abort();
  return 0;
}
