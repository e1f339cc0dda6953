// What the simulated Accessibility API lets tests see beyond the call counts: the order of the
// requests the helper made of other applications.
#pragma once

#include <string>
#include <vector>

namespace sim::ax {

// Starts recording every request that reaches an application, for the current world only (a new
// world stops the recording). Entries read "<pid>:<element>:<attribute>" for an attribute read and
// "<pid>:elementAtPosition" for an element lookup; <element> is the element's "id" in the world,
// or "#<n>" for an element without one ("#0" is the application element).
void traceRequests();

// The requests recorded since traceRequests, in the order they were made.
std::vector<std::string> tracedRequests();

}  // namespace sim::ax
