// The per-application command tables that make up pim-helper's command table.
#pragma once

#include "pim/frame.h"

namespace CalendarApp {
extern const pim::Commands commands;
}
namespace RemindersApp {
extern const pim::Commands commands;
}
namespace MessagesApp {
extern const pim::Commands commands;
}
namespace ContactsApp {
extern const pim::Commands commands;
}
namespace LocationApp {
extern const pim::Commands commands;
}
