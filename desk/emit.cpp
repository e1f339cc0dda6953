#include "desk/emit.h"

#include "platform/io.h"

namespace desk {

bool emit(const Json& object) {
  auto line = json::serialize(object);
  if (!line) return false;
  io::writeLine(*line);
  return true;
}

void reply(std::int64_t id, Status status) { emit({{"id", id}, {"status", name(status)}}); }

}  // namespace desk
