#pragma once

#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace desk {

// The request's `id` and `op`, or nothing when the line gets no reply: longer than
// maxRequestBytes, not JSON, not an object, no integral `id`, no string `op`.
struct Request {
  std::int64_t id;
  Json object;
};
std::optional<Request> readRequest(std::string_view line);

// Runs the operation named by the request's `op` and writes its reply.
void dispatchRequest(const Request& request);

// Reads requests from the file descriptor until end of input, answering each in turn.
void runRequestLoop(int fd);

}  // namespace desk
