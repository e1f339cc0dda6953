// The world's journal: what a helper keeps and records, appended line by line to a file beside the
// world (`<world>.journal`) instead of rewriting the whole world for every action. Whoever reads the
// world reads its journal after it: the simulation itself, the tests, `sim-world show`.
//
// The first line names the world text the journal belongs to (its size and fingerprint); a journal
// of another text (the world was written anew since) is left unread. Each further line is one
// object: {"set": [[pointer, value], ...]} (kept changes: the value now at each JSON pointer, or
// [pointer] alone for a value taken away) and/or
// {"record": entry} (one entry appended to the world's "record"). A line cut short by a killed
// process is passed over, so the world stays valid with everything recorded before the kill.
#pragma once

#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim::journal {

inline constexpr std::string_view suffix = ".journal";

// The journal file of the world file at `world`.
std::string pathFor(const std::string& world);

// A fingerprint of the world text, so that a journal is read only after the text it follows.
std::uint64_t fingerprint(std::string_view text);

// The first line of a journal following a world text of `size` bytes with `print`.
std::string header(std::uint64_t size, std::uint64_t print);

// One line for a kept change and/or a record entry (`entry` null: none), with its line feed.
std::string line(const std::vector<std::pair<std::string, std::optional<Json>>>& kept, const Json* entry);

// Applies the journal `text` to `world` (read from a text of `size` bytes with `print`). False when
// the journal belongs to another text and was left unread.
bool apply(Json& world, std::string_view text, std::uint64_t size, std::uint64_t print);

// The whole text of the file at `path` (a world or its journal), or nothing when it cannot be read.
std::optional<std::string> readAll(const std::string& path);

// The world file at `path` as the simulation reads it: its text, then its journal. Nothing when the
// file cannot be read or is not a JSON object.
std::optional<Json> readWorld(const std::string& path);

}  // namespace sim::journal
