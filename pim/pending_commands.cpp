// Applications whose commands have not landed yet: their tables are empty, so every one of their
// commands answers "unsupported".
#include "pim/apps.h"

namespace RemindersApp {
const pim::Commands commands{};
}
