// Foundation: the file manager and bundles, as far as the helpers look at installed applications.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files {

// Options of a folder listing (NSDirectoryEnumerationOptions).
inline constexpr unsigned skipsHiddenFiles = 1u << 2;

// The entries of one folder as full paths, in no particular order, without descending into
// subfolders (contentsOfDirectoryAtURL:includingPropertiesForKeys:options:error: with no keys).
// With skipsHiddenFiles, hidden entries are left out. Nothing when the folder cannot be listed.
[[nodiscard]] std::optional<std::vector<std::string>> contentsOfDirectory(std::string_view folder, unsigned options);

// The identifier of the bundle at the path (NSBundle initWithURL:, bundleIdentifier). Nothing when
// the bundle cannot be opened or declares no identifier.
[[nodiscard]] std::optional<std::string> bundleIdentifier(std::string_view bundlePath);

}  // namespace files
