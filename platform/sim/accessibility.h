// What the simulated Accessibility API lets tests see beyond the call counts: the order of the
// requests the helper made of other applications.
#pragma once

#include "platform/accessibility.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::ax {

// Starts recording every request that reaches an application, for the current world only (a new
// world stops the recording). Entries read "<pid>:<element>:<attribute>" for an attribute read and
// "<pid>:elementAtPosition" for an element lookup; <element> is the element's "id" in the world,
// or "#<n>" for an element without one ("#0" is the application element).
void traceRequests();

// The requests recorded since traceRequests, in the order they were made.
std::vector<std::string> tracedRequests();

// A handle to the element with this "id" in the application's tree of the current world, as the
// application would hand it out (the system's default messaging time-out); nothing when there is
// none. For tests that start from one element.
std::optional<::ax::Element> element(std::int32_t pid, std::string_view id);

}  // namespace sim::ax
