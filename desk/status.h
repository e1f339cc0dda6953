// The status words of desk-helper's replies.
#pragma once

namespace status {

inline constexpr const char* ok = "ok";
inline constexpr const char* none = "none";
inline constexpr const char* error = "error";
inline constexpr const char* unsupported = "unsupported";
inline constexpr const char* locked = "locked";
inline constexpr const char* denied = "denied";
inline constexpr const char* own = "own";
inline constexpr const char* ambiguous = "ambiguous";

}  // namespace status
