// pim-helper's command frame: the command table, the argument object and its accessors, the error
// type every command fails with, the answer line and the text clipping shared by commands.
#pragma once

#include "platform/json.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pim {

// The most standard input read for one argument object, far above any real one: a caller that sends
// more is answered "failed" without the rest being read, so memory stays bounded by this limit.
constexpr std::size_t maxInputBytes = 4 * 1024 * 1024;

// Every code pim-helper ever answers with, spelled on the wire by `name`. Every helper keeps its
// words this way (desk::Status, voice::ErrorCode).
enum class ErrorCode {
  unsupported,
  failed,
  denied,
  target,
  date,
  identifier,
};

// The word the host app reads in an answer's "error".
constexpr std::string_view name(ErrorCode code) {
  switch (code) {
    case ErrorCode::unsupported:
      return "unsupported";
    case ErrorCode::failed:
      return "failed";
    case ErrorCode::denied:
      return "denied";
    case ErrorCode::target:
      return "target";
    case ErrorCode::date:
      return "date";
    case ErrorCode::identifier:
      return "identifier";
  }
  return "failed";
}

// The program's own failure, thrown by commands: only the code reaches the host app.
class HelperError {
 public:
  explicit HelperError(ErrorCode code) : code_(code) {}
  ErrorCode code() const { return code_; }

 private:
  ErrorCode code_;
};

// A command handler: takes the argument object, returns the answer's value or throws.
using Handler = Json (*)(const Json& arguments);

struct Command {
  std::string_view name;
  Handler run;
};
using Commands = std::span<const Command>;

struct App {
  std::string_view name;
  Commands commands;
};

// The command table: application name -> that application's commands.
std::span<const App> apps();

// The handler for an application and a command, or nothing. Names compare as texts do everywhere
// in pim-helper: canonically equivalent texts are equal, otherwise exactly (case matters).
std::optional<Handler> lookup(std::string_view application, std::string_view command);

// Texts compare as everywhere in pim-helper: canonically equivalent texts are equal, otherwise
// exactly (letter case and white space matter).
bool sameText(std::string_view a, std::string_view b);

// True when the argument object holds the key, whatever its value.
bool hasField(const Json& arguments, std::string_view key);

// Value types an argument can be asked for. `Json` asks for a JSON object (a nested group).
// std::string: a JSON string; std::int64_t: a number with a whole value in 64 bits (2.0 counts,
// 2.5 does not); bool: a JSON boolean; std::vector<std::string>: an array of strings only.
// JSON null is a value of the wrong type for all of them.
template <typename T>
std::optional<T> optionalField(const Json& arguments, std::string_view key);

// The same lookup for a required argument: throws HelperError "failed" when the key is absent or
// its value is of the wrong type.
template <typename T>
T field(const Json& arguments, std::string_view key) {
  if (auto value = optionalField<T>(arguments, key)) return std::move(*value);
  throw HelperError(ErrorCode::failed);
}

extern template std::optional<std::string> optionalField(const Json&, std::string_view);
extern template std::optional<std::int64_t> optionalField(const Json&, std::string_view);
extern template std::optional<bool> optionalField(const Json&, std::string_view);
extern template std::optional<std::vector<std::string>> optionalField(const Json&, std::string_view);
extern template std::optional<Json> optionalField(const Json&, std::string_view);

// A prefix of whole user-perceived characters whose UTF-16 length is at most `maxText`.
std::string clipped(std::string_view text, std::size_t maxText);

// The answer object of a whole run: {"ok": value} or {"error": code}. `arguments` is the command
// line after the program name; `readInput` reads all of standard input (nothing on a read error or past
// `maxInputBytes`) and is called only once the command is known.
Json run(std::span<const std::string_view> arguments, const std::function<std::optional<std::string>()>& readInput);

// The answer's line: compact JSON, or the fixed failure line when the object cannot be written.
std::string answerLine(const Json& answer);

// Writes the answer line with its line feed in one write and ends the process with status 0.
[[noreturn]] void answer(const Json& answer);

}  // namespace pim
