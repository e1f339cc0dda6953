// Until the accessibility read-outs are built, both operations answer "unsupported".
#include "desk/emit.h"
#include "desk/inspection.h"
#include "desk/status.h"

namespace desk {

void hit(std::int64_t id, double, double) { reply(id, status::unsupported); }
void windows(std::int64_t id, const geometry::Rect&) { reply(id, status::unsupported); }

}  // namespace desk
