// The simulated NSAppleScript and NSAppleEventDescriptor. Scripts are not interpreted: a source
// compiles when it is one the simulated applications understand (scripting_handlers.h), and an
// event then runs that handler's model of what the application does.
#include "platform/scripting.h"

#include "platform/sim/scripting_handlers.h"
#include "platform/sim/world.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace scripting {

// One type stands for all descriptors, and `kind` says which fields count: `text` for text,
// `items` for a list, the remaining ones for an event, and none for the current process. Items and
// parameters are shared, not copied, so a list changed after it was attached to an event changes
// in the event too.
struct Descriptor {
  enum class Kind { text, list, process, event };
  explicit Descriptor(Kind k) : kind(k) {}
  Kind kind;
  std::string text;
  std::vector<DescriptorRef> items;
  FourCharCode eventClass = 0;
  FourCharCode eventID = 0;
  DescriptorRef target;
  std::int16_t returnID = 0;
  std::int32_t transactionID = 0;
  std::map<FourCharCode, DescriptorRef> parameters;
};

struct Script {
  std::string source;
};

namespace {

// Error numbers of the system's scripting.
constexpr long errOSASyntaxError = -2740;      // the source does not compile
constexpr long errAEEventNotHandled = -1708;   // no handler for the event
constexpr long errAEWrongDataType = -1703;     // a parameter of the wrong kind
constexpr long errOSAWrongNumberArgs = -1721;  // too few or too many parameters

// A source runs only if its handler is listed here. Holding addresses lets the table be constant
// although the handlers are defined elsewhere.
constexpr std::array<const sim::scripting::Handler*, 1> handlers{&sim::scripting::messagesSendText};

const Json* scriptingWorld() { return sim::member(sim::world(), "scripting"); }

}  // namespace

DescriptorRef listDescriptor() { return std::make_shared<Descriptor>(Descriptor::Kind::list); }

DescriptorRef descriptorWithString(std::string_view text) {
  auto d = std::make_shared<Descriptor>(Descriptor::Kind::text);
  d->text = std::string(text);
  return d;
}

// Positions count from 1, and 0 means the end. In a list of two, 0 and 3 append, 1 and 2 replace
// the item there, and 4 changes nothing.
void insertDescriptor(const DescriptorRef& list, const DescriptorRef& item, long index) {
  if (!list || !item || list->kind != Descriptor::Kind::list) return;
  const auto count = static_cast<long>(list->items.size());
  if (index == 0 || index == count + 1) {
    list->items.push_back(item);
  } else if (index >= 1 && index <= count) {
    list->items[static_cast<std::size_t>(index - 1)] = item;
  }
  // Any other index is refused by the system without a word.
}

DescriptorRef currentProcessDescriptor() { return std::make_shared<Descriptor>(Descriptor::Kind::process); }

DescriptorRef appleEvent(FourCharCode eventClass, FourCharCode eventID, const DescriptorRef& target,
                         std::int16_t returnID, std::int32_t transactionID) {
  auto d = std::make_shared<Descriptor>(Descriptor::Kind::event);
  d->eventClass = eventClass;
  d->eventID = eventID;
  d->target = target;
  d->returnID = returnID;
  d->transactionID = transactionID;
  return d;
}

void setParamDescriptor(const DescriptorRef& event, const DescriptorRef& value, FourCharCode keyword) {
  if (!event || !value || event->kind != Descriptor::Kind::event) return;
  // A keyword set twice keeps the later value.
  event->parameters[keyword] = value;
}

// An unknown source still gives a script here; executeAppleEvent is what reports it, as a syntax
// error.
ScriptRef scriptWithSource(std::string_view source) {
  auto guard = sim::lock();
  sim::count("scripting.scriptWithSource");
  if (sim::fault("scripting.scriptWithSource", sim::noCode)) return nullptr;
  if (const Json* s = scriptingWorld()) {
    if (const Json* refuse = sim::member(*s, "refuseSource"); refuse && refuse->is_boolean() && refuse->get<bool>())
      return nullptr;
  }
  return std::make_shared<Script>(Script{std::string(source)});
}

// Returns nothing on success and an error dictionary otherwise. The world's lock is held until the
// handler returns, which lets handlers keep pointers into the world while they work.
std::optional<Json> executeAppleEvent(const ScriptRef& script, const DescriptorRef& event) {
  using sim::scripting::errorDictionary;
  auto guard = sim::lock();
  sim::count("scripting.executeAppleEvent");
  // Failures set by the world come before any look at the arguments, so they are reported even for
  // a null script or event.
  if (auto code = sim::fault("scripting.executeAppleEvent", errAEEventNotHandled)) return errorDictionary(*code);
  if (const Json* s = scriptingWorld()) {
    if (const Json* e = sim::member(*s, "executeError")) return *e;
  }
  if (!script) return errorDictionary(errOSASyntaxError);
  const sim::scripting::Handler* handler = nullptr;
  for (const auto* h : handlers) {
    // The match is exact: one changed space in the source gives -2740.
    if (h->source == script->source) handler = h;
  }
  if (!handler) return errorDictionary(errOSASyntaxError);
  // Only a subroutine call addressed to the current process gets through; any other event counts
  // as not handled.
  if (!event || event->kind != Descriptor::Kind::event || event->eventClass != kASAppleScriptSuite ||
      event->eventID != kASSubroutineEvent || !event->target || event->target->kind != Descriptor::Kind::process)
    return errorDictionary(errAEEventNotHandled);
  auto name = event->parameters.find(keyASSubroutineName);
  if (name == event->parameters.end() || name->second->kind != Descriptor::Kind::text ||
      name->second->text != handler->name)
    return errorDictionary(errAEEventNotHandled);
  auto direct = event->parameters.find(keyDirectObject);
  if (direct == event->parameters.end() || direct->second->kind != Descriptor::Kind::list)
    return errorDictionary(errAEWrongDataType);
  std::vector<std::string> parameters;
  for (const auto& item : direct->second->items) {
    // Items need no null check, because insertDescriptor refuses null ones.
    if (item->kind != Descriptor::Kind::text) return errorDictionary(errAEWrongDataType);
    parameters.push_back(item->text);
  }
  // Handlers index their parameters without checking, so the count must match first: send_text
  // takes three, and two or four give -1721.
  if (parameters.size() != handler->parameters) return errorDictionary(errOSAWrongNumberArgs);
  return handler->run(parameters);
}

}  // namespace scripting

namespace sim::scripting {

// The leading :: is needed, since inside this namespace a plain `scripting` would name
// sim::scripting.
Json errorDictionary(long number) { return Json{{std::string(::scripting::errorNumberKey), number}}; }

}  // namespace sim::scripting
