// Reads the world's "accessibility" key into typed trees, once per world: each application's tree
// on the first request to it.
#include "platform/sim/accessibility_world.h"
#include "platform/sim/world.h"

#include <algorithm>

namespace sim::axworld {
namespace {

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
  static constexpr Shape shapes[] = {{"point", ::ax::valueTypePoint, 2},
                                     {"size", ::ax::valueTypeSize, 2},
                                     {"rect", ::ax::valueTypeRect, 4},
                                     {"range", ::ax::valueTypeRange, 2}};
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
  a.code = codeIn(sim::member(v, "code"), ::ax::success);
  a.delay = delayIn(sim::member(v, "delay"));
  if (const Json* value = sim::member(v, "value")) a.value = parseValue(*value, pid);
  if (const Json* set = sim::member(v, "setCode")) a.setCode = codeIn(set, ::ax::errorFailure);
  return a;
}

// Reads the attributes and structure keys of one node (and, recursively, its children).
std::uint32_t addNode(Tree& tree, const Json& given, std::uint32_t parent, std::uint32_t window, bool isWindow,
                      std::uint32_t place) {
  const std::uint32_t index = static_cast<std::uint32_t>(tree.nodes.size());
  // Typed in place: the node's children, added after it, may move it, and they come last.
  Node& node = tree.nodes.emplace_back();
  node.place = place;
  node.inWindows = isWindow;
  node.parent = parent;
  node.window = isWindow ? index : window;
  // Appended rather than "#" + string: g++ 12 warns falsely (-Wrestrict) on the latter at -O3.
  node.traceId.assign(1, '#').append(std::to_string(index));
  // The node's structure keys, found in the one pass over its keys that takes its attributes.
  const Json* id = nullptr;
  const Json* frame = nullptr;
  const Json* delay = nullptr;
  const Json* gone = nullptr;
  const Json* actions = nullptr;
  const Json* writable = nullptr;
  const Json* children = nullptr;
  if (given.is_object()) {
    for (auto it = given.begin(); it != given.end(); ++it) {
      const std::string& key = it.key();
      if (key.starts_with("AX")) {
        node.attributes.push_back({key, nameHash(key), parseAnswer(it.value(), tree.pid), 0});
        continue;
      }
      const Json* const value = &it.value();
      switch (key.size()) {
        case 2:
          if (key == "id") id = value;
          break;
        case 4:
          if (key == "gone") gone = value;
          break;
        case 5:
          if (key == "frame")
            frame = value;
          else if (key == "delay")
            delay = value;
          break;
        case 7:
          if (key == "actions") actions = value;
          break;
        case 8:
          if (key == "writable")
            writable = value;
          else if (key == "children")
            children = value;
          break;
        default:
          break;
      }
    }
    if (id && id->is_string()) {
      node.traceId = id->get<std::string>();
      tree.ids.emplace(node.traceId, index);
    }
    node.frame = rectIn(frame);
    node.delay = delayIn(delay);
    if (gone && gone->is_boolean()) node.gone = gone->get<bool>();
    if (actions && actions->is_object()) {
      for (auto it = actions->begin(); it != actions->end(); ++it) {
        Answer a;
        a.code = it.value().is_object() ? codeIn(sim::member(it.value(), "code"), ::ax::success)
                                        : codeIn(&it.value(), ::ax::success);
        a.delay = delayIn(sim::member(it.value(), "delay"));
        node.actions.emplace_back(it.key(), std::move(a));
      }
    }
    if (writable && writable->is_boolean()) node.writable = writable->get<bool>();
  }
  // Lookups find the element where it is: its "AXPosition" and "AXSize" where given and readable,
  // the frame shorthand otherwise.
  auto readable = [&](std::string_view name, int type) -> const double* {
    const Answer* a = attribute(node, name);
    if (!a || a->code != ::ax::success || a->value.kind != SimValue::Kind::geometry || a->value.geometry.type != type)
      return nullptr;
    return a->value.geometry.fields;
  };
  const double* position = readable(::ax::attrPosition, ::ax::valueTypePoint);
  const double* size = readable(::ax::attrSize, ::ax::valueTypeSize);
  if ((position || node.frame) && (size || node.frame)) {
    node.hitFrame = geometry::Rect{position ? position[0] : node.frame->x, position ? position[1] : node.frame->y,
                                   size ? size[0] : node.frame->width, size ? size[1] : node.frame->height};
  }
  if (children && children->is_array()) {
    node.hasChildren = true;
    node.children.reserve(children->size());
    std::uint32_t k = 0;
    for (const Json& child : *children) {
      const std::uint32_t c = addNode(tree, child, index, isWindow ? index : window, false, k++);
      tree.nodes[index].children.push_back(c);
    }
  }
  return index;
}

Tree buildTree(const Json& given, std::int32_t pid, std::string pointer) {
  Tree tree;
  tree.pid = pid;
  tree.pointer = std::move(pointer);
  tree.delay = std::max(0.0, delayIn(sim::member(given, "delay")));
  if (const Json* c = sim::member(given, "code")) tree.code = codeIn(c, ::ax::errorFailure);
  addNode(tree, given, noNode, noNode, false, 0);
  tree.nodes[0].traceId = "#0";
  tree.nodes[0].delay = inherit;
  tree.nodes[0].window = noNode;
  // The focus shorthands answer the application's focus attributes unless those are given.
  for (const auto& [key, name] :
       {std::pair{"focusedWindow", ::ax::attrFocusedWindow}, std::pair{"focusedElement", ::ax::attrFocusedUIElement}}) {
    const Json* id = sim::member(given, key);
    if (!id || !id->is_string() || attribute(tree.nodes[0], name)) continue;
    Answer a;
    a.value = parseValue(Json{{"element", *id}}, pid);
    tree.nodes[0].attributes.push_back({std::string(name), nameHash(name), std::move(a), 0});
  }
  if (const Json* windows = sim::member(given, "windows"); windows && windows->is_array()) {
    tree.hasWindows = true;
    std::uint32_t j = 0;
    for (const Json& w : *windows) tree.windows.push_back(addNode(tree, w, 0, noNode, true, j++));
  }
  if (const Json* entries = sim::member(given, "atPoint"); entries && entries->is_array()) {
    for (const Json& e : *entries) {
      AtPoint a;
      double f[2];
      if (const Json* at = sim::member(e, "at"); at && numbers(*at, 2, f)) a.at = geometry::Point{f[0], f[1]};
      a.within = rectIn(sim::member(e, "within"));
      a.code = codeIn(sim::member(e, "code"), ::ax::success);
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

// Types the application's tree from its entry in the world, without resolving the element
// references of its answers; nothing when the world has no entry for it.
Tree* typeTree(Cache& c, std::int32_t pid) {
  auto e = c.entries.find(pid);
  if (e == c.entries.end()) return nullptr;
  const Json* apps = sim::member(sim::world(), "accessibility");
  if (!apps || !apps->is_array() || e->second >= apps->size()) return nullptr;
  return &c.trees.emplace(pid, buildTree((*apps)[e->second], pid, "/accessibility/" + std::to_string(e->second)))
              .first->second;
}

// Resolves an element reference to its node, typing the tree of the application it names when
// that is not typed yet (left in `typed` for its own references to be resolved).
void resolve(SimValue& v, Cache& c, std::vector<Tree*>& typed) {
  if (v.kind == SimValue::Kind::element) {
    v.node = noNode;
    Tree* tree = nullptr;
    if (auto t = c.trees.find(v.pid); t != c.trees.end()) {
      tree = &t->second;
    } else if ((tree = typeTree(c, v.pid))) {
      typed.push_back(tree);
    }
    if (tree) {
      auto n = tree->ids.find(v.text);
      if (n != tree->ids.end()) v.node = n->second;
    }
  }
  for (SimValue& item : v.items) resolve(item, c, typed);
}

}  // namespace

SimValue geometryValue(int type, const double* f, std::size_t n) {
  SimValue s;
  s.kind = SimValue::Kind::geometry;
  s.geometry.type = type;
  for (std::size_t i = 0; i < n; ++i) s.geometry.fields[i] = f[i];
  return s;
}

bool isAnswerWrapper(const Json& v) {
  return v.is_object() && (v.contains("code") || v.contains("delay") || v.contains("value") || v.contains("setCode"));
}

std::string pointerOf(const Tree& tree, std::uint32_t node) {
  if (node == 0) return tree.pointer;
  const Node& n = tree.nodes[node];
  std::string out = pointerOf(tree, n.parent);
  out += n.inWindows ? "/windows/" : "/children/";
  out += std::to_string(n.place);
  return out;
}

const Answer* attribute(const Node& node, std::string_view name) { return attribute(node, name, nameHash(name)); }

const Answer* attribute(const Node& node, std::string_view name, std::size_t hash) {
  for (const NamedAnswer& a : node.attributes) {
    if (a.hash == hash && a.name == name) return &a.answer;
  }
  return nullptr;
}

NamedAnswer* namedAttribute(Node& node, std::string_view name, std::size_t hash) {
  for (NamedAnswer& a : node.attributes) {
    if (a.hash == hash && a.name == name) return &a;
  }
  return nullptr;
}

Cache& current() {
  Cache& c = cache();
  const std::uint64_t g = sim::generation();
  if (c.built && c.generation == g) return c;
  c.trees.clear();
  c.entries.clear();
  c.lastTree = nullptr;
  c.built = true;
  c.generation = g;
  const Json& w = sim::world();
  const Json* trusted = sim::member(w, "trusted");
  c.trusted = trusted && trusted->is_boolean() && trusted->get<bool>();
  c.reportTraced = sim::tracing();
  if (const Json* apps = sim::member(w, "accessibility"); apps && apps->is_array()) {
    std::size_t i = 0;
    for (const Json& app : *apps) {
      const std::size_t at = i++;
      auto pid = integerIn(sim::member(app, "pid"));
      if (!pid || *pid < 1 || *pid > std::numeric_limits<std::int32_t>::max()) continue;
      c.entries.emplace(static_cast<std::int32_t>(*pid), at);
    }
  }
  return c;
}

Tree* treeOf(Cache& c, std::int32_t pid) {
  if (c.lastTree && c.lastPid == pid) return c.lastTree;
  if (auto t = c.trees.find(pid); t != c.trees.end()) {
    c.lastPid = pid;
    c.lastTree = &t->second;
    return c.lastTree;
  }
  Tree* first = typeTree(c, pid);
  if (!first) return nullptr;
  c.lastPid = pid;
  c.lastTree = first;
  // The references are resolved once the trees they name are typed, those trees' own in turn.
  std::vector<Tree*> typed = {first};
  while (!typed.empty()) {
    Tree* tree = typed.back();
    typed.pop_back();
    for (Node& node : tree->nodes) {
      for (NamedAnswer& a : node.attributes) resolve(a.answer.value, c, typed);
    }
    for (AtPoint& a : tree->atPoint) resolve(a.element, c, typed);
  }
  return first;
}

}  // namespace sim::axworld
