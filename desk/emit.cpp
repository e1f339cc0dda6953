#include "desk/emit.h"

#include "platform/io.h"

#include <string>

namespace desk {

bool emit(const Json& object) {
  auto line = json::serialize(object);
  if (!line) return false;
  io::writeLine(*line);
  return true;
}

// The line the object {id, status} serialises to, written out directly: most requests end with
// this answer, and building the object and serialising it cost several allocations more. Every
// status word is plain ASCII with nothing to escape, and the keys are in the serialiser's order.
void reply(std::int64_t id, Status status) {
  std::string line = R"({"id":)";
  line.append(std::to_string(id)).append(R"(,"status":")").append(name(status)).append(R"("})");
  io::writeLine(line);
}

}  // namespace desk
