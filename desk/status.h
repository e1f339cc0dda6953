// The status words of desk-helper's replies: one enumerator per word, spelled on the wire by
// `name`. Every helper keeps its words this way (pim::ErrorCode, voice::ErrorCode).
#pragma once

#include <string_view>

namespace desk {

enum class Status {
  ok,
  none,
  error,
  unsupported,
  locked,
  denied,
  own,
  ambiguous,
};

// The word the host app reads in a reply's "status".
constexpr std::string_view name(Status status) {
  switch (status) {
    case Status::ok:
      return "ok";
    case Status::none:
      return "none";
    case Status::error:
      return "error";
    case Status::unsupported:
      return "unsupported";
    case Status::locked:
      return "locked";
    case Status::denied:
      return "denied";
    case Status::own:
      return "own";
    case Status::ambiguous:
      return "ambiguous";
  }
  return "error";
}

}  // namespace desk
