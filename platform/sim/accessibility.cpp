// The simulated Accessibility API: answers each request from the applications' element trees
// (accessibility_world.h), with a result code and an answer delay per request on the virtual
// clock, and keeps attribute writes in the world. See docs/world-accessibility.md.
#include "platform/accessibility.h"
#include "platform/sim/accessibility.h"
#include "platform/sim/accessibility_world.h"
#include "platform/sim/world.h"

#include <charconv>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ax {

// The simulation's element reference: a node of one application's tree in one world.
struct ElementRef {
  std::int32_t pid = 0;
  std::uint32_t node = 0;
  std::uint64_t generation = 0;
  float timeout = 0;
};

}  // namespace ax

namespace {

using sim::axworld::Answer;
using sim::axworld::AtPoint;
using sim::axworld::Cache;
using sim::axworld::current;
using sim::axworld::geometryValue;
using sim::axworld::inherit;
using sim::axworld::isAnswerWrapper;
using sim::axworld::NamedAnswer;
using sim::axworld::Node;
using sim::axworld::noNode;
using sim::axworld::RequestCounts;
using sim::axworld::SimValue;
using sim::axworld::Tree;

// The trace's name for an element the request names no node of.
const std::string unknownElement;

// The system-wide messaging time-out an element has until one is set on it.
constexpr float defaultMessagingTimeout = 6.0f;

ax::Element handle(std::int32_t pid, std::uint32_t node, const Cache& c, float timeout) {
  auto ref = std::make_shared<ax::ElementRef>();
  ref->pid = pid;
  ref->node = node;
  ref->generation = c.generation;
  ref->timeout = timeout;
  return ax::Element(std::move(ref));
}

ax::Value convert(const SimValue& v, const Cache& c, float timeout) {
  using K = SimValue::Kind;
  switch (v.kind) {
    case K::null:
      return {ax::Null{}};
    case K::text:
      return {v.text};
    case K::number:
      return {v.number};
    case K::boolean:
      return {v.boolean};
    case K::geometry:
      return {v.geometry};
    case K::element:
      return {handle(v.pid, v.node, c, timeout)};
    case K::url:
      return {ax::Url{v.text}};
    case K::list: {
      ax::List items;
      items.reserve(v.items.size());
      // The list's element references share one allocation, as those of elementList do.
      std::size_t elements = 0;
      for (const SimValue& item : v.items) elements += item.kind == K::element ? 1 : 0;
      const auto refs = elements != 0 ? std::make_shared<ax::ElementRef[]>(elements) : nullptr;
      std::ptrdiff_t next = 0;
      for (const SimValue& item : v.items) {
        if (item.kind != K::element) {
          items.push_back(convert(item, c, timeout));
          continue;
        }
        ax::ElementRef& ref = refs[next++];
        ref.pid = item.pid;
        ref.node = item.node;
        ref.generation = c.generation;
        ref.timeout = timeout;
        items.emplace_back();
        items.back().kind.emplace<ax::Element>(std::shared_ptr<ax::ElementRef>(refs, &ref));
      }
      return {std::move(items)};
    }
    case K::other:
      break;
  }
  return {ax::Other{}};
}

// The handles of a list of elements. Each is a reference of its own (a time-out set on one stays
// with it), all held in one allocation that the list's handles share: a read of n children
// allocates once for their references, not n times.
ax::Value elementList(const std::vector<std::uint32_t>& nodes, std::int32_t pid, const Cache& c, float timeout) {
  ax::List items;
  items.reserve(nodes.size());
  if (!nodes.empty()) {
    const auto refs = std::make_shared<ax::ElementRef[]>(nodes.size());
    ax::ElementRef* const block = refs.get();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      ax::ElementRef& ref = block[i];
      ref.pid = pid;
      ref.node = nodes[i];
      ref.generation = c.generation;
      ref.timeout = timeout;
      items.emplace_back();
      items.back().kind.emplace<ax::Element>(std::shared_ptr<ax::ElementRef>(refs, &ref));
    }
  }
  ax::Value list;
  list.kind.emplace<ax::List>(std::move(items));
  return list;
}

// The decimal digits of a pid, in a buffer of the caller's, written when first asked for: a request
// counted through its slots and not traced needs none.
class PidText {
 public:
  explicit PidText(std::int32_t pid) : pid_(pid) {}
  std::string_view view() const {
    if (size_ == 0)
      size_ = static_cast<std::size_t>(std::to_chars(std::begin(digits_), std::end(digits_), pid_).ptr - digits_);
    return {digits_, size_};
  }

 private:
  std::int32_t pid_;
  mutable char digits_[16] = {};
  mutable std::size_t size_ = 0;  // none written yet: a pid has at least one digit
};

// The key "<call><pid>" or, with `target`, "<call><pid>:<target>", built in one buffer kept for the
// purpose (guarded by the simulation's lock, which every request holds), so counting a request
// allocates nothing once the buffer has grown to the longest key.
const std::string& requestKey(std::string_view call, const PidText& app, std::optional<std::string_view> target) {
  static std::string key;
  key.assign(call);
  key.append(app.view());
  if (target) {
    key.push_back(':');
    key.append(*target);
  }
  return key;
}

// Counts the request under its key.
void countRequest(std::string_view call, const PidText& app, std::optional<std::string_view> target = std::nullopt) {
  sim::count(requestKey(call, app, target));
}

// As countRequest, through a slot of the application's tree: the key is built only on the slot's
// first use in the current counts.
void countRequest(sim::CountSlot& slot, std::string_view call, const PidText& app,
                  std::optional<std::string_view> target = std::nullopt) {
  if (sim::count(slot)) return;
  sim::count(slot, requestKey(call, app, target));
}

// Where the reads of one attribute of the application are counted in counts.reads, made on its
// first read; `hash` is the attribute's nameHash.
std::uint32_t readIndex(RequestCounts& counts, std::string_view attribute, std::size_t hash) {
  std::uint32_t& recent = counts.recent[hash % counts.recent.size()];
  if (recent != 0) {
    const RequestCounts::Read& read = counts.reads[recent - 1];
    if (read.hash == hash && read.attribute == attribute) return recent - 1;
  }
  for (std::size_t i = 0; i < counts.reads.size(); ++i) {
    const RequestCounts::Read& read = counts.reads[i];
    if (read.hash == hash && read.attribute == attribute) {
      recent = static_cast<std::uint32_t>(i + 1);
      return recent - 1;
    }
  }
  counts.reads.push_back({std::string(attribute), hash, {}});
  recent = static_cast<std::uint32_t>(counts.reads.size());
  return recent - 1;
}

// The slot of the reads of one attribute of the application, kept with the attribute when the
// element is given it (`given`), so that its later reads find the slot at once.
sim::CountSlot& readSlot(RequestCounts& counts, NamedAnswer* given, std::string_view attribute, std::size_t hash) {
  if (given && given->read != 0) return counts.reads[given->read - 1].slot;
  const std::uint32_t at = readIndex(counts, attribute, hash);
  if (given) given->read = at + 1;
  return counts.reads[at].slot;
}

// Appends a request to the application to the trace, when it is kept.
void traceRequest(Cache& c, const PidText& app, const std::string& element, std::string_view what) {
  const bool traced = c.tracing && c.tracedGeneration == c.generation;
  if (traced || c.reportTraced) {
    std::string entry(app.view());
    if (!element.empty()) entry += ":" + element;
    entry += ":";
    entry += what;
    sim::trace(entry);
    if (traced) c.trace.push_back(std::move(entry));
  }
}

// True when requests are traced: for the test that asked (sim::ax::traceRequests) or the report.
bool traces(const Cache& c) { return (c.tracing && c.tracedGeneration == c.generation) || c.reportTraced; }

// What noteRead does beyond moving two counts through their slots: counting by key, and tracing.
// Kept out of line, so that a read counted through its slots and not traced (nearly every read)
// neither writes a pid's digits nor sets up the frame that holds them.
[[gnu::noinline]] void noteReadByKey(Cache& c, RequestCounts* counts, sim::CountSlot* read, bool counted,
                                     std::int32_t pid, const std::string& element, std::string_view attribute) {
  const PidText app(pid);
  if (!counted) {
    if (counts) {
      countRequest(counts->requests, "ax.request:", app);
      countRequest(*read, "ax.read:", app, attribute);
    } else {
      countRequest("ax.request:", app);
      countRequest("ax.read:", app, attribute);
    }
  }
  traceRequest(c, app, element, attribute);
}

// Counts a read of the attribute ("ax.request:<pid>" and "ax.read:<pid>:<attribute>"), through the
// tree's slots when the application has a tree, and traces it; `hash` is the attribute's nameHash,
// `given` the element's attribute of the name when the world gives it one.
void noteRead(Cache& c, Tree* tree, std::int32_t pid, const Node* node, NamedAnswer* given, std::string_view attribute,
              std::size_t hash) {
  // The request and the read of the attribute are counted together once both slots are found.
  sim::CountSlot* read = tree ? &readSlot(tree->counts, given, attribute, hash) : nullptr;
  const bool counted = read && sim::count(tree->counts.requests, *read);
  if (counted && !traces(c)) return;
  noteReadByKey(c, tree ? &tree->counts : nullptr, read, counted, pid, node ? node->traceId : unknownElement,
                attribute);
}

// Counts a request to the application, through its tree's slot when it has a tree, and traces it.
void noteRequest(Cache& c, RequestCounts* counts, const PidText& app, const std::string& element,
                 std::string_view what) {
  if (counts)
    countRequest(counts->requests, "ax.request:", app);
  else
    countRequest("ax.request:", app);
  traceRequest(c, app, element, what);
}

// Lets the answer take `delay` on the virtual clock; false when the element's messaging time-out
// runs out first (the clock then stands at the time-out).
bool answerInTime(double delay, float timeout) {
  if (delay > static_cast<double>(timeout)) {
    sim::clockAdvanceTo(sim::clockNow() + static_cast<double>(timeout));
    return false;
  }
  if (delay > 0) sim::clockAdvanceTo(sim::clockNow() + delay);
  return true;
}

double effectiveDelay(double own, const Node* node, const Tree& tree) {
  if (own != inherit) return own;
  if (node && node->delay != inherit) return node->delay;
  return tree.delay;
}

// The node that answers a lookup at the point below `index`, by the frames elements report:
// the first child (in order) whose frame contains the point, as deep as it goes. Elements
// without a frame are looked through.
std::optional<std::uint32_t> findInside(const Tree& tree, std::uint32_t index, const geometry::Point& p, int depth);

std::optional<std::uint32_t> findAmong(const Tree& tree, const std::vector<std::uint32_t>& nodes,
                                       const geometry::Point& p, int depth) {
  // The world's nesting is bounded by the JSON parser's depth; this bound only guards worlds built
  // in memory.
  constexpr int deepest = 4096;
  if (depth > deepest) return std::nullopt;
  for (std::uint32_t n : nodes) {
    const Node& node = tree.nodes[n];
    if (node.gone) continue;
    if (node.hitFrame) {
      if (!geometry::contains(*node.hitFrame, p)) continue;
      return findInside(tree, n, p, depth + 1).value_or(n);
    }
    if (auto inner = findInside(tree, n, p, depth + 1)) return inner;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> findInside(const Tree& tree, std::uint32_t index, const geometry::Point& p, int depth) {
  return findAmong(tree, tree.nodes[index].children, p, depth);
}

// What the element's place in the tree answers for an attribute the world does not give it. Out of
// line, so that a read the world answers sets up none of its frame.
[[gnu::noinline]] ax::Read placeAnswer(const Tree& tree, const Node& node, const ax::ElementRef& ref,
                                       std::string_view attribute, const Cache& c) {
  const bool isApp = ref.node == 0;
  if (attribute == ax::attrChildren && (node.hasChildren || (isApp && tree.hasWindows)))
    return {ax::success,
            elementList(isApp && !node.hasChildren ? tree.windows : node.children, ref.pid, c, ref.timeout)};
  if (isApp && attribute == ax::attrWindows && tree.hasWindows)
    return {ax::success, elementList(tree.windows, ref.pid, c, ref.timeout)};
  if (isApp && attribute == ax::attrRole) return {ax::success, {std::string(ax::roleApplication)}};
  // An application with nothing in focus.
  if (isApp && (attribute == ax::attrFocusedWindow || attribute == ax::attrFocusedUIElement))
    return {ax::errorNoValue, {ax::Null{}}};
  if (attribute == ax::attrParent && node.parent != noNode)
    return {ax::success, {handle(ref.pid, node.parent, c, ref.timeout)}};
  if (attribute == ax::attrWindow && node.window != noNode)
    return {ax::success, {handle(ref.pid, node.window, c, ref.timeout)}};
  if (node.frame && attribute == ax::attrPosition) {
    const double f[2] = {node.frame->x, node.frame->y};
    return {ax::success, convert(geometryValue(ax::valueTypePoint, f, 2), c, ref.timeout)};
  }
  if (node.frame && attribute == ax::attrSize) {
    const double f[2] = {node.frame->width, node.frame->height};
    return {ax::success, convert(geometryValue(ax::valueTypeSize, f, 2), c, ref.timeout)};
  }
  return {ax::errorAttributeUnsupported, {ax::Null{}}};
}

}  // namespace

namespace ax {

int valueType(const GeometryValue& value) { return value.type; }

bool valueGetPoint(const GeometryValue& value, geometry::Point& out) {
  if (sim::fault("ax.valueGetValue", sim::noCode, "point")) return false;
  if (value.type != valueTypePoint) return false;
  out = {value.fields[0], value.fields[1]};
  return true;
}

bool valueGetSize(const GeometryValue& value, geometry::Size& out) {
  if (sim::fault("ax.valueGetValue", sim::noCode, "size")) return false;
  if (value.type != valueTypeSize) return false;
  out = {value.fields[0], value.fields[1]};
  return true;
}

bool isProcessTrusted() {
  auto guard = sim::lock();
  sim::count("ax.isProcessTrusted");
  if (sim::fault("ax.isProcessTrusted", errorAPIDisabled)) return false;
  return current().trusted;
}

Element applicationElement(std::int32_t pid) {
  auto guard = sim::lock();
  return handle(pid, 0, current(), defaultMessagingTimeout);
}

int setMessagingTimeout(const Element& element, float seconds) {
  if (!(seconds >= 0)) return errorIllegalArgument;
  if (auto code = sim::fault("ax.setMessagingTimeout", errorFailure)) return *code;
  element.ref().timeout = seconds;
  return success;
}

Read copyAttributeValue(const Element& element, std::string_view attribute) {
  auto guard = sim::lock();
  Cache& c = current();
  const ElementRef& ref = element.ref();
  if (!c.trusted) return {errorAPIDisabled, {Null{}}};
  Tree* const tree = sim::axworld::treeOf(c, ref.pid);
  Node* const node =
      tree && ref.generation == c.generation && ref.node < tree->nodes.size() ? &tree->nodes[ref.node] : nullptr;
  const std::size_t hash = sim::axworld::nameHash(attribute);
  NamedAnswer* const named = node ? sim::axworld::namedAttribute(*node, attribute, hash) : nullptr;
  noteRead(c, tree, ref.pid, node, named, attribute, hash);
  if (auto code = sim::fault("ax.copyAttributeValue", errorCannotComplete, attribute)) return {*code, {Null{}}};
  // An application without a tree does not answer.
  if (!tree) return {errorCannotComplete, {Null{}}};
  if (tree->code) {
    if (!answerInTime(tree->delay, ref.timeout)) return {errorCannotComplete, {Null{}}};
    return {*tree->code, {Null{}}};
  }
  if (!node || node->gone) return {errorInvalidUIElement, {Null{}}};
  if (named) {
    const Answer* const given = &named->answer;
    if (!answerInTime(effectiveDelay(given->delay, node, *tree), ref.timeout)) return {errorCannotComplete, {Null{}}};
    if (given->code != success) return {given->code, {Null{}}};
    return {success, convert(given->value, c, ref.timeout)};
  }
  if (!answerInTime(effectiveDelay(inherit, node, *tree), ref.timeout)) return {errorCannotComplete, {Null{}}};
  return placeAnswer(*tree, *node, ref, attribute, c);
}

int setAttributeValue(const Element& element, std::string_view attribute, const Value& value) {
  auto guard = sim::lock();
  Cache& c = current();
  const ElementRef& ref = element.ref();
  if (!c.trusted) return errorAPIDisabled;
  Tree* const tree = sim::axworld::treeOf(c, ref.pid);
  Node* node =
      tree && ref.generation == c.generation && ref.node < tree->nodes.size() ? &tree->nodes[ref.node] : nullptr;
  // Appended rather than "=" + string: g++ 12 warns falsely (-Wrestrict) on the latter at -O3.
  const PidText app(ref.pid);
  noteRequest(c, tree ? &tree->counts : nullptr, app, node ? node->traceId : unknownElement,
              std::string("=").append(attribute));
  countRequest("ax.write:", app, attribute);
  if (auto code = sim::fault("ax.setAttributeValue", errorCannotComplete, attribute)) return *code;
  if (!tree) return errorCannotComplete;
  if (tree->code) {
    if (!answerInTime(tree->delay, ref.timeout)) return errorCannotComplete;
    return *tree->code;
  }
  if (!node || node->gone) return errorInvalidUIElement;
  Answer* given = nullptr;
  for (NamedAnswer& a : node->attributes) {
    if (a.name == attribute) given = &a.answer;
  }
  if (!answerInTime(effectiveDelay(given ? given->delay : inherit, node, *tree), ref.timeout))
    return errorCannotComplete;
  // Only attributes the world gives an element can be set, and only when it lets them.
  if (!given || !node->writable) return errorAttributeUnsupported;
  if (given->setCode && *given->setCode != success) return *given->setCode;
  const std::string* text = std::get_if<std::string>(&value.kind);
  // The simulation keeps texts; other kinds are refused as the wrong kind for the attribute.
  if (!text) return errorIllegalArgument;
  given->value = SimValue{};
  given->value.kind = SimValue::Kind::text;
  given->value.text = *text;
  // Kept in the world as the real application keeps it, so a later request or process sees it.
  const std::string pointer = sim::axworld::pointerOf(*tree, ref.node);
  Json& kept = sim::world()[Json::json_pointer(pointer)];
  Json& slot = kept[std::string(attribute)];
  if (isAnswerWrapper(slot))
    slot["value"] = *text;
  else
    slot = *text;
  const std::string keptAt = (Json::json_pointer(pointer) / std::string(attribute)).to_string();
  sim::record({{"event", "ax.setAttributeValue"},
               {"pid", ref.pid},
               {"element", node->traceId},
               {"attribute", std::string(attribute)},
               {"value", *text}},
              {keptAt});
  return success;
}

int performAction(const Element& element, std::string_view action) {
  auto guard = sim::lock();
  Cache& c = current();
  const ElementRef& ref = element.ref();
  if (!c.trusted) return errorAPIDisabled;
  Tree* const tree = sim::axworld::treeOf(c, ref.pid);
  const Node* node =
      tree && ref.generation == c.generation && ref.node < tree->nodes.size() ? &tree->nodes[ref.node] : nullptr;
  const PidText app(ref.pid);
  noteRequest(c, tree ? &tree->counts : nullptr, app, node ? node->traceId : unknownElement, action);
  countRequest("ax.performAction:", app, action);
  if (auto code = sim::fault("ax.performAction", errorCannotComplete, action)) return *code;
  if (!tree) return errorCannotComplete;
  if (tree->code) {
    if (!answerInTime(tree->delay, ref.timeout)) return errorCannotComplete;
    return *tree->code;
  }
  if (!node || node->gone) return errorInvalidUIElement;
  for (const auto& [name, answer] : node->actions) {
    if (name != action) continue;
    if (!answerInTime(effectiveDelay(answer.delay, node, *tree), ref.timeout)) return errorCannotComplete;
    if (answer.code == success)
      sim::record({{"event", "ax.performAction"}, {"pid", ref.pid}, {"element", node->traceId}, {"action", action}});
    return answer.code;
  }
  if (!answerInTime(effectiveDelay(inherit, node, *tree), ref.timeout)) return errorCannotComplete;
  return errorActionUnsupported;
}

ElementAt copyElementAtPosition(const Element& element, float x, float y) {
  auto guard = sim::lock();
  Cache& c = current();
  const ElementRef& ref = element.ref();
  if (!c.trusted) return {errorAPIDisabled, std::nullopt};
  const PidText app(ref.pid);
  Tree* const owner = sim::axworld::treeOf(c, ref.pid);
  noteRequest(c, owner ? &owner->counts : nullptr, app, "", "elementAtPosition");
  countRequest("ax.elementAtPosition:", app);
  if (auto code = sim::fault("ax.copyElementAtPosition", errorCannotComplete)) return {*code, std::nullopt};
  if (!owner) return {errorCannotComplete, std::nullopt};
  const Tree& tree = *owner;
  if (tree.code) {
    if (!answerInTime(tree.delay, ref.timeout)) return {errorCannotComplete, std::nullopt};
    return {*tree.code, std::nullopt};
  }
  const geometry::Point p{x, y};
  for (const AtPoint& a : tree.atPoint) {
    if (a.at && !(static_cast<float>(a.at->x) == x && static_cast<float>(a.at->y) == y)) continue;
    if (a.within && !geometry::contains(*a.within, p)) continue;
    if (!answerInTime(effectiveDelay(a.delay, nullptr, tree), ref.timeout)) return {errorCannotComplete, std::nullopt};
    if (a.code != success || !a.hasElement) return {a.code, std::nullopt};
    return {success, handle(a.element.pid, a.element.node, c, ref.timeout)};
  }
  if (!answerInTime(tree.delay, ref.timeout)) return {errorCannotComplete, std::nullopt};
  auto found = findAmong(tree, tree.windows, p, 0);
  if (!found) return {errorNoValue, std::nullopt};
  return {success, handle(ref.pid, *found, c, ref.timeout)};
}

std::optional<std::int32_t> owningPid(const Element& element) {
  auto guard = sim::lock();
  if (sim::fault("ax.owningPid", sim::noCode)) return std::nullopt;
  const ElementRef& ref = element.ref();
  if (ref.generation != current().generation) return std::nullopt;
  return ref.pid;
}

bool sameElement(const Element& a, const Element& b) {
  const ElementRef& x = a.ref();
  const ElementRef& y = b.ref();
  return x.pid == y.pid && x.node == y.node && x.generation == y.generation && x.node != noNode;
}

}  // namespace ax

namespace sim::ax {

void traceRequests() {
  auto guard = sim::lock();
  Cache& c = current();
  c.tracing = true;
  c.tracedGeneration = c.generation;
  c.trace.clear();
}

std::vector<std::string> tracedRequests() {
  auto guard = sim::lock();
  Cache& c = current();
  if (c.tracedGeneration != c.generation) return {};
  return c.trace;
}

std::optional<::ax::Element> element(std::int32_t pid, std::string_view id) {
  auto guard = sim::lock();
  Cache& c = current();
  const Tree* tree = sim::axworld::treeOf(c, pid);
  if (!tree) return std::nullopt;
  auto n = tree->ids.find(std::string(id));
  if (n == tree->ids.end()) return std::nullopt;
  return handle(pid, n->second, c, defaultMessagingTimeout);
}

}  // namespace sim::ax
