// The simulated Accessibility API: each application's element tree from the world's
// "accessibility" key, with a result code and an answer delay per request on the virtual clock.
// See docs/world-accessibility.md.
#include "platform/accessibility.h"
#include "platform/sim/accessibility.h"
#include "platform/sim/world.h"

#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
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

// The system-wide messaging time-out an element has until one is set on it.
constexpr float defaultMessagingTimeout = 6.0f;
constexpr std::uint32_t noNode = std::numeric_limits<std::uint32_t>::max();
constexpr double inherit = -1;  // an answer delay taken from the element, then the application

// A value as the world holds it; element references are resolved once the whole world is read.
struct SimValue {
  enum class Kind { null, text, number, boolean, geometry, element, list, url, other };
  Kind kind = Kind::null;
  std::string text;  // text, url, or the id an element reference names
  double number = 0;
  bool boolean = false;
  ax::GeometryValue geometry;
  std::int32_t pid = 0;  // element reference: the owning application…
  std::uint32_t node = noNode;  // …and its node there (noNode: no such element)
  std::vector<SimValue> items;
};

struct Answer {
  int code = ax::success;
  double delay = inherit;
  SimValue value;
  std::optional<int> setCode;  // what a write of the attribute ends with, when the world says
};

struct Node {
  std::string traceId;
  std::string pointer;  // where the element sits in the world, for kept writes
  bool writable = true;
  std::vector<std::pair<std::string, Answer>> attributes;
  std::optional<geometry::Rect> frame;     // the "frame" shorthand
  std::optional<geometry::Rect> hitFrame;  // what element lookups by frame use
  bool hasChildren = false;
  std::vector<std::uint32_t> children;
  std::uint32_t parent = noNode;
  std::uint32_t window = noNode;
  double delay = inherit;
  bool gone = false;
};

struct AtPoint {
  std::optional<geometry::Point> at;
  std::optional<geometry::Rect> within;
  int code = ax::success;
  double delay = inherit;
  bool hasElement = false;
  SimValue element;  // kind element
};

struct Tree {
  std::int32_t pid = 0;
  double delay = 0;
  std::optional<int> code;
  std::vector<Node> nodes;  // nodes[0] is the application element
  bool hasWindows = false;
  std::vector<std::uint32_t> windows;
  std::vector<AtPoint> atPoint;
  std::unordered_map<std::string, std::uint32_t> ids;
};

struct Cache {
  std::uint64_t generation = 0;
  bool built = false;
  bool trusted = false;
  std::unordered_map<std::int32_t, Tree> trees;
  std::uint64_t tracedGeneration = 0;
  bool tracing = false;
  std::vector<std::string> trace;
};

Cache& cache() {
  static Cache* c = new Cache;
  return *c;
}

std::optional<double> numberIn(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

std::optional<std::int64_t> integerIn(const Json* v) {
  if (!v) return std::nullopt;
  return json::integral(*v);
}

// Numbers of an array of exactly `n` numbers.
bool numbers(const Json& v, std::size_t n, double* out) {
  if (!v.is_array() || v.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    auto d = numberIn(v[i]);
    if (!d) return false;
    out[i] = *d;
  }
  return true;
}

std::optional<geometry::Rect> rectIn(const Json* v) {
  double f[4];
  if (!v || !numbers(*v, 4, f)) return std::nullopt;
  return geometry::Rect{f[0], f[1], f[2], f[3]};
}

SimValue geometryValue(int type, const double* f, std::size_t n) {
  SimValue s;
  s.kind = SimValue::Kind::geometry;
  s.geometry.type = type;
  for (std::size_t i = 0; i < n; ++i) s.geometry.fields[i] = f[i];
  return s;
}

SimValue parseValue(const Json& v, std::int32_t pid) {
  SimValue s;
  switch (v.type()) {
    case Json::value_t::null:
      return s;
    case Json::value_t::string:
      s.kind = SimValue::Kind::text;
      s.text = v.get<std::string>();
      return s;
    case Json::value_t::boolean:
      s.kind = SimValue::Kind::boolean;
      s.boolean = v.get<bool>();
      return s;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      s.kind = SimValue::Kind::number;
      s.number = v.get<double>();
      return s;
    case Json::value_t::array:
      s.kind = SimValue::Kind::list;
      for (const Json& item : v) s.items.push_back(parseValue(item, pid));
      return s;
    default:
      break;
  }
  double f[4];
  struct Shape {
    const char* key;
    int type;
    std::size_t n;
  };
  static constexpr Shape shapes[] = {{"point", ax::valueTypePoint, 2},
                                     {"size", ax::valueTypeSize, 2},
                                     {"rect", ax::valueTypeRect, 4},
                                     {"range", ax::valueTypeRange, 2}};
  for (const Shape& shape : shapes) {
    if (const Json* g = sim::member(v, shape.key)) {
      if (numbers(*g, shape.n, f)) return geometryValue(shape.type, f, shape.n);
      s.kind = SimValue::Kind::other;
      return s;
    }
  }
  if (const Json* u = sim::member(v, "url"); u && u->is_string()) {
    s.kind = SimValue::Kind::url;
    s.text = u->get<std::string>();
    return s;
  }
  if (const Json* e = sim::member(v, "element"); e && e->is_string()) {
    s.kind = SimValue::Kind::element;
    s.text = e->get<std::string>();
    auto owner = integerIn(sim::member(v, "pid"));
    s.pid = owner && *owner >= std::numeric_limits<std::int32_t>::min() &&
                    *owner <= std::numeric_limits<std::int32_t>::max()
                ? static_cast<std::int32_t>(*owner)
                : pid;
    return s;
  }
  s.kind = SimValue::Kind::other;
  return s;
}

bool isAnswerWrapper(const Json& v) {
  return v.is_object() && (v.contains("code") || v.contains("delay") || v.contains("value") || v.contains("setCode"));
}

double delayIn(const Json* v) {
  if (!v) return inherit;
  auto d = numberIn(*v);
  return d && *d >= 0 ? *d : inherit;
}

int codeIn(const Json* v, int otherwise) {
  auto c = integerIn(v);
  return c && *c >= std::numeric_limits<int>::min() && *c <= std::numeric_limits<int>::max() ? static_cast<int>(*c)
                                                                                              : otherwise;
}

Answer parseAnswer(const Json& v, std::int32_t pid) {
  Answer a;
  if (!isAnswerWrapper(v)) {
    a.value = parseValue(v, pid);
    return a;
  }
  a.code = codeIn(sim::member(v, "code"), ax::success);
  a.delay = delayIn(sim::member(v, "delay"));
  if (const Json* value = sim::member(v, "value")) a.value = parseValue(*value, pid);
  if (const Json* set = sim::member(v, "setCode")) a.setCode = codeIn(set, ax::errorFailure);
  return a;
}

const Answer* attribute(const Node& node, std::string_view name) {
  for (const auto& [key, answer] : node.attributes) {
    if (key == name) return &answer;
  }
  return nullptr;
}

// Reads the attributes and structure keys of one node (and, recursively, its children).
std::uint32_t addNode(Tree& tree, const Json& given, std::uint32_t parent, std::uint32_t window, bool isWindow,
                      std::string pointer) {
  const std::uint32_t index = static_cast<std::uint32_t>(tree.nodes.size());
  tree.nodes.emplace_back();
  Node node;
  node.pointer = std::move(pointer);
  node.parent = parent;
  node.window = isWindow ? index : window;
  node.traceId = "#" + std::to_string(index);
  if (given.is_object()) {
    for (auto it = given.begin(); it != given.end(); ++it) {
      if (it.key().rfind("AX", 0) == 0) node.attributes.emplace_back(it.key(), parseAnswer(it.value(), tree.pid));
    }
    if (const Json* id = sim::member(given, "id"); id && id->is_string()) {
      node.traceId = id->get<std::string>();
      tree.ids.emplace(node.traceId, index);
    }
    node.frame = rectIn(sim::member(given, "frame"));
    node.delay = delayIn(sim::member(given, "delay"));
    if (const Json* g = sim::member(given, "gone"); g && g->is_boolean()) node.gone = g->get<bool>();
    if (const Json* w = sim::member(given, "writable"); w && w->is_boolean()) node.writable = w->get<bool>();
  }
  // Lookups find the element where it is: its "AXPosition" and "AXSize" where given and readable,
  // the frame shorthand otherwise.
  auto readable = [&](std::string_view name, int type) -> const double* {
    const Answer* a = attribute(node, name);
    if (!a || a->code != ax::success || a->value.kind != SimValue::Kind::geometry || a->value.geometry.type != type)
      return nullptr;
    return a->value.geometry.fields;
  };
  const double* position = readable(ax::attrPosition, ax::valueTypePoint);
  const double* size = readable(ax::attrSize, ax::valueTypeSize);
  if ((position || node.frame) && (size || node.frame)) {
    node.hitFrame = geometry::Rect{position ? position[0] : node.frame->x, position ? position[1] : node.frame->y,
                                   size ? size[0] : node.frame->width, size ? size[1] : node.frame->height};
  }
  const Json* children = sim::member(given, "children");
  const std::string childrenAt = node.pointer + "/children/";
  tree.nodes[index] = std::move(node);
  if (children && children->is_array()) {
    tree.nodes[index].hasChildren = true;
    std::size_t k = 0;
    for (const Json& child : *children) {
      const std::uint32_t c =
          addNode(tree, child, index, isWindow ? index : window, false, childrenAt + std::to_string(k++));
      tree.nodes[index].children.push_back(c);
    }
  }
  return index;
}

Tree buildTree(const Json& given, std::int32_t pid, const std::string& pointer) {
  Tree tree;
  tree.pid = pid;
  tree.delay = std::max(0.0, delayIn(sim::member(given, "delay")));
  if (const Json* c = sim::member(given, "code")) tree.code = codeIn(c, ax::errorFailure);
  addNode(tree, given, noNode, noNode, false, pointer);
  tree.nodes[0].traceId = "#0";
  tree.nodes[0].delay = inherit;
  tree.nodes[0].window = noNode;
  // The focus shorthands answer the application's focus attributes unless those are given.
  for (const auto& [key, name] : {std::pair{"focusedWindow", ax::attrFocusedWindow},
                                  std::pair{"focusedElement", ax::attrFocusedUIElement}}) {
    const Json* id = sim::member(given, key);
    if (!id || !id->is_string() || attribute(tree.nodes[0], name)) continue;
    Answer a;
    a.value = parseValue(Json{{"element", *id}}, pid);
    tree.nodes[0].attributes.emplace_back(std::string(name), std::move(a));
  }
  if (const Json* windows = sim::member(given, "windows"); windows && windows->is_array()) {
    tree.hasWindows = true;
    std::size_t j = 0;
    for (const Json& w : *windows)
      tree.windows.push_back(addNode(tree, w, 0, noNode, true, pointer + "/windows/" + std::to_string(j++)));
  }
  if (const Json* entries = sim::member(given, "atPoint"); entries && entries->is_array()) {
    for (const Json& e : *entries) {
      AtPoint a;
      double f[2];
      if (const Json* at = sim::member(e, "at"); at && numbers(*at, 2, f)) a.at = geometry::Point{f[0], f[1]};
      a.within = rectIn(sim::member(e, "within"));
      a.code = codeIn(sim::member(e, "code"), ax::success);
      a.delay = delayIn(sim::member(e, "delay"));
      if (const Json* el = sim::member(e, "element"); el && el->is_string()) {
        a.hasElement = true;
        Json ref = {{"element", *el}};
        if (const Json* p = sim::member(e, "pid")) ref["pid"] = *p;
        a.element = parseValue(ref, pid);
      }
      tree.atPoint.push_back(std::move(a));
    }
  }
  return tree;
}

void resolve(SimValue& v, const Cache& c) {
  if (v.kind == SimValue::Kind::element) {
    v.node = noNode;
    auto t = c.trees.find(v.pid);
    if (t != c.trees.end()) {
      auto n = t->second.ids.find(v.text);
      if (n != t->second.ids.end()) v.node = n->second;
    }
  }
  for (SimValue& item : v.items) resolve(item, c);
}

// The typed form of the current world, built again whenever the world changes.
Cache& current() {
  Cache& c = cache();
  const std::uint64_t g = sim::generation();
  if (c.built && c.generation == g) return c;
  c.trees.clear();
  c.built = true;
  c.generation = g;
  const Json& w = sim::world();
  const Json* trusted = sim::member(w, "trusted");
  c.trusted = trusted && trusted->is_boolean() && trusted->get<bool>();
  if (const Json* apps = sim::member(w, "accessibility"); apps && apps->is_array()) {
    std::size_t i = 0;
    for (const Json& app : *apps) {
      const std::string pointer = "/accessibility/" + std::to_string(i++);
      auto pid = integerIn(sim::member(app, "pid"));
      if (!pid || *pid < 1 || *pid > std::numeric_limits<std::int32_t>::max()) continue;
      const auto p = static_cast<std::int32_t>(*pid);
      if (!c.trees.count(p)) c.trees.emplace(p, buildTree(app, p, pointer));
    }
  }
  for (auto& [pid, tree] : c.trees) {
    for (Node& node : tree.nodes) {
      for (auto& [name, answer] : node.attributes) resolve(answer.value, c);
    }
    for (AtPoint& a : tree.atPoint) resolve(a.element, c);
  }
  return c;
}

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
      for (const SimValue& item : v.items) items.push_back(convert(item, c, timeout));
      return {std::move(items)};
    }
    case K::other:
      break;
  }
  return {ax::Other{}};
}

ax::Value elementList(const std::vector<std::uint32_t>& nodes, std::int32_t pid, const Cache& c, float timeout) {
  ax::List items;
  items.reserve(nodes.size());
  for (std::uint32_t n : nodes) {
    items.emplace_back();
    items.back().kind.emplace<ax::Element>(handle(pid, n, c, timeout));
  }
  ax::Value list;
  list.kind.emplace<ax::List>(std::move(items));
  return list;
}

void noteRequest(Cache& c, std::int32_t pid, const std::string& element, std::string_view what) {
  const std::string app = std::to_string(pid);
  sim::count("ax.request:" + app);
  if (c.tracing && c.tracedGeneration == c.generation) {
    std::string entry = app;
    if (!element.empty()) entry += ":" + element;
    entry += ":";
    entry += what;
    c.trace.push_back(std::move(entry));
  }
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

}  // namespace

namespace ax {

int valueType(const GeometryValue& value) { return value.type; }

bool valueGetPoint(const GeometryValue& value, geometry::Point& out) {
  if (value.type != valueTypePoint) return false;
  out = {value.fields[0], value.fields[1]};
  return true;
}

bool valueGetSize(const GeometryValue& value, geometry::Size& out) {
  if (value.type != valueTypeSize) return false;
  out = {value.fields[0], value.fields[1]};
  return true;
}

bool isProcessTrusted() {
  auto guard = sim::lock();
  sim::count("ax.isProcessTrusted");
  return current().trusted;
}

Element applicationElement(std::int32_t pid) {
  auto guard = sim::lock();
  return handle(pid, 0, current(), defaultMessagingTimeout);
}

int setMessagingTimeout(const Element& element, float seconds) {
  if (!(seconds >= 0)) return errorIllegalArgument;
  element.ref().timeout = seconds;
  return success;
}

Read copyAttributeValue(const Element& element, std::string_view attribute) {
  auto guard = sim::lock();
  Cache& c = current();
  const ElementRef& ref = element.ref();
  if (!c.trusted) return {errorAPIDisabled, {Null{}}};
  auto t = c.trees.find(ref.pid);
  const Tree* tree = t == c.trees.end() ? nullptr : &t->second;
  const Node* node =
      tree && ref.generation == c.generation && ref.node < tree->nodes.size() ? &tree->nodes[ref.node] : nullptr;
  static const std::string unknown;
  noteRequest(c, ref.pid, node ? node->traceId : unknown, attribute);
  sim::count("ax.read:" + std::to_string(ref.pid) + ":" + std::string(attribute));
  // An application without a tree does not answer.
  if (!tree) return {errorCannotComplete, {Null{}}};
  if (tree->code) {
    if (!answerInTime(tree->delay, ref.timeout)) return {errorCannotComplete, {Null{}}};
    return {*tree->code, {Null{}}};
  }
  if (!node || node->gone) return {errorInvalidUIElement, {Null{}}};
  const Answer* given = ::attribute(*node, attribute);
  if (given) {
    if (!answerInTime(effectiveDelay(given->delay, node, *tree), ref.timeout)) return {errorCannotComplete, {Null{}}};
    if (given->code != success) return {given->code, {Null{}}};
    return {success, convert(given->value, c, ref.timeout)};
  }
  if (!answerInTime(effectiveDelay(inherit, node, *tree), ref.timeout)) return {errorCannotComplete, {Null{}}};
  // What the element's place in the tree answers when the world does not say otherwise.
  const bool isApp = ref.node == 0;
  if (attribute == attrChildren && (node->hasChildren || (isApp && tree->hasWindows)))
    return {success, elementList(isApp && !node->hasChildren ? tree->windows : node->children, ref.pid, c, ref.timeout)};
  if (isApp && attribute == attrWindows && tree->hasWindows)
    return {success, elementList(tree->windows, ref.pid, c, ref.timeout)};
  if (isApp && attribute == attrRole) return {success, {std::string(roleApplication)}};
  // An application with nothing in focus.
  if (isApp && (attribute == attrFocusedWindow || attribute == attrFocusedUIElement)) return {errorNoValue, {Null{}}};
  if (attribute == attrParent && node->parent != noNode)
    return {success, {handle(ref.pid, node->parent, c, ref.timeout)}};
  if (attribute == attrWindow && node->window != noNode)
    return {success, {handle(ref.pid, node->window, c, ref.timeout)}};
  if (node->frame && attribute == attrPosition) {
    const double f[2] = {node->frame->x, node->frame->y};
    return {success, convert(geometryValue(valueTypePoint, f, 2), c, ref.timeout)};
  }
  if (node->frame && attribute == attrSize) {
    const double f[2] = {node->frame->width, node->frame->height};
    return {success, convert(geometryValue(valueTypeSize, f, 2), c, ref.timeout)};
  }
  return {errorAttributeUnsupported, {Null{}}};
}

int setAttributeValue(const Element& element, std::string_view attribute, const Value& value) {
  auto guard = sim::lock();
  Cache& c = current();
  const ElementRef& ref = element.ref();
  if (!c.trusted) return errorAPIDisabled;
  auto t = c.trees.find(ref.pid);
  Tree* tree = t == c.trees.end() ? nullptr : &t->second;
  Node* node =
      tree && ref.generation == c.generation && ref.node < tree->nodes.size() ? &tree->nodes[ref.node] : nullptr;
  static const std::string unknown;
  noteRequest(c, ref.pid, node ? node->traceId : unknown, "=" + std::string(attribute));
  sim::count("ax.write:" + std::to_string(ref.pid) + ":" + std::string(attribute));
  if (!tree) return errorCannotComplete;
  if (tree->code) {
    if (!answerInTime(tree->delay, ref.timeout)) return errorCannotComplete;
    return *tree->code;
  }
  if (!node || node->gone) return errorInvalidUIElement;
  Answer* given = nullptr;
  for (auto& [key, answer] : node->attributes) {
    if (key == attribute) given = &answer;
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
  Json& kept = sim::world()[Json::json_pointer(node->pointer)];
  Json& slot = kept[std::string(attribute)];
  if (isAnswerWrapper(slot))
    slot["value"] = *text;
  else
    slot = *text;
  sim::record({{"event", "ax.setAttributeValue"},
               {"pid", ref.pid},
               {"element", node->traceId},
               {"attribute", std::string(attribute)},
               {"value", *text}});
  return success;
}

ElementAt copyElementAtPosition(const Element& element, float x, float y) {
  auto guard = sim::lock();
  Cache& c = current();
  const ElementRef& ref = element.ref();
  if (!c.trusted) return {errorAPIDisabled, std::nullopt};
  noteRequest(c, ref.pid, "", "elementAtPosition");
  sim::count("ax.elementAtPosition:" + std::to_string(ref.pid));
  auto t = c.trees.find(ref.pid);
  if (t == c.trees.end()) return {errorCannotComplete, std::nullopt};
  const Tree& tree = t->second;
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
  auto t = c.trees.find(pid);
  if (t == c.trees.end()) return std::nullopt;
  auto n = t->second.ids.find(std::string(id));
  if (n == t->second.ids.end()) return std::nullopt;
  return handle(pid, n->second, c, defaultMessagingTimeout);
}

}  // namespace sim::ax
