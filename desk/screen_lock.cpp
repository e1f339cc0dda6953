#include "desk/screen_lock.h"

#include "platform/session.h"

namespace desk {

bool screenLocked() {
  const std::optional<Json> dict = session::currentDictionary();
  if (!dict || !dict->is_object()) return true;
  if (auto it = dict->find(session::keyScreenIsLocked); it != dict->end() && it->is_boolean() && it->get<bool>())
    return true;
  if (auto it = dict->find(session::keyOnConsole); it != dict->end()) {
    if (it->is_boolean()) return !it->get<bool>();
    return false;
  }
  return false;
}

}  // namespace desk
