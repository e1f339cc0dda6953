// Foundation: web addresses built from their parts (URL components), written once for every
// system.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace url {

struct QueryItem {
  std::string name;
  std::string value;
};

// The parts of an absolute address. The path and the query items are plain text; `string`
// encodes them.
struct Components {
  std::string scheme;
  std::string host;
  std::string path;
  // Nothing: no query at all. A list, even an empty one, gives "?" and the items in order.
  std::optional<std::vector<QueryItem>> queryItems;
};

// The address "scheme://host/path?name=value&…". The path keeps "/" and the characters a path
// may hold; every query name and value is percent-encoded outside RFC 3986's unreserved set
// (letters, digits, "-", ".", "_", "~"), so "+", "&", "=", "#" and "%" reach a server as the
// characters they are. Nothing when the scheme or host is not well-formed, or when a host is given
// and the path is neither empty nor starts with "/".
[[nodiscard]] std::optional<std::string> string(const Components& components);

}  // namespace url
