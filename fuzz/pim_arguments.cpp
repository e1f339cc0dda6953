// The argument object as the host app writes it: the frame's reading of standard input and both
// accessors for every requested type, on any bytes.
#include "pim/frame.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

template <typename T>
void both(const Json& arguments, std::string_view key) {
  auto optional = pim::optionalField<T>(arguments, key);
  try {
    auto required = pim::field<T>(arguments, key);
    if (!optional || !(*optional == required)) std::abort();
  } catch (const pim::HelperError& e) {
    if (optional || e.code() != pim::ErrorCode::failed) std::abort();
  }
}

void allTypes(const Json& arguments, std::string_view key) {
  both<std::string>(arguments, key);
  both<std::int64_t>(arguments, key);
  both<bool>(arguments, key);
  both<std::vector<std::string>>(arguments, key);
  both<Json>(arguments, key);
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
  for (const auto& [key, value] : parsed->items()) allTypes(*parsed, key);
  for (std::string_view key : {"chat", "people", "limit", "text", "recipient", ""}) allTypes(*parsed, key);
  Json ok = Json::object();
  ok["ok"] = std::move(*parsed);
  const std::string line = pim::answerLine(ok);
  if (line.find('\n') != std::string::npos) std::abort();
  return 0;
}
