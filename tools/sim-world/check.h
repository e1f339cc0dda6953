// Checks a world file of the simulated Mac against the documented format of every area
// (docs/world-*.md): unknown keys, values of the wrong kind, values out of range, text that is
// not valid JSON. The helpers themselves stay silent and fail closed; this is what a test writer
// runs to learn why.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace simworld {

// One mistake: where it is ("$.location.updates[0].at") and what was expected there. A warning is
// something the simulation takes but that is likely not what was meant (a role name it does not
// know, an attribute key that looks like a known one misspelt); only errors make a world unsound.
struct Problem {
  std::string path;
  std::string message;
  bool warning = false;
};

// What a value must be. Areas describe their keys with these, as constant tables.
enum class Kind {
  any,
  text,
  boolean,
  integer,  // an integral number in [min, max]
  number,   // a finite number in [min, max]
  time,     // seconds since 1970, or an ISO 8601 text
  status,   // one of `names`, or an integer in [min, max]
  choice,   // one of `names`
  object,   // keys from `fields` (and any key starting with `openPrefix` when set)
  array,    // each entry an `items`
  either,   // one of `alternatives`
};

struct Field;

struct Shape {
  Kind kind = Kind::any;
  std::span<const Field> fields{};
  const Shape* items = nullptr;
  double min = -1e308;
  double max = 1e308;
  std::span<const std::string_view> names{};
  std::span<const Shape* const> alternatives{};
  std::string_view openPrefix{};  // keys starting with it are the platform's own, taken as they are
  bool anyKey = false;            // an object whose keys are free (each value an `items` when set)
  bool othersAsIs = false;        // an array or object, or a value of any other kind taken as it is
  // Names the platform knows: for a text, the values it expects (another is warned about); for an
  // object with free or open keys, the keys it reads (one that looks like them misspelt is warned
  // about).
  std::span<const std::string_view> known{};
  std::string_view about{};  // how the expected value is described in a message
};

struct Field {
  std::string_view key;
  const Shape* shape;
};

// The top-level keys, one entry per area; an area that adds keys adds its entries here.
std::span<const Field> areas();

// Every problem of the world text, errors and warnings, in document order; no errors when the world
// is sound.
std::vector<Problem> check(std::string_view text);

// The known name `key` looks like a misspelling of (letter case, or one or two letters off), if any.
std::optional<std::string_view> lookalike(std::string_view key, std::span<const std::string_view> names);

}  // namespace simworld
