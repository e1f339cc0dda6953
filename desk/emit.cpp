#include "desk/emit.h"

#include "platform/io.h"

namespace desk {

void emit(const Json& object) {
  if (auto line = json::serialize(object)) io::writeLine(*line);
}

void reply(std::int64_t id, Status status) { emit({{"id", id}, {"status", name(status)}}); }

}  // namespace desk
