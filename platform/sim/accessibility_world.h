// The simulated Accessibility API's world: each application's element tree as read from the
// world's "accessibility" key, typed once per world. accessibility.cpp answers requests from it.
// See docs/world-accessibility.md.
#pragma once

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "platform/json.h"
#include "platform/sim/world.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sim::axworld {

constexpr std::uint32_t noNode = std::numeric_limits<std::uint32_t>::max();
constexpr double inherit = -1;  // an answer delay taken from the element, then the application

// A value as the world holds it; element references are resolved once the whole world is read.
struct SimValue {
  enum class Kind { null, text, number, boolean, geometry, element, list, url, other };
  Kind kind = Kind::null;
  std::string text;  // text, url, or the id an element reference names
  double number = 0;
  bool boolean = false;
  ::ax::GeometryValue geometry;
  std::int32_t pid = 0;         // element reference: the owning application…
  std::uint32_t node = noNode;  // …and its node there (noNode: no such element)
  std::vector<SimValue> items;
};

struct Answer {
  int code = ::ax::success;
  double delay = inherit;
  SimValue value;
  std::optional<int> setCode;  // what a write of the attribute ends with, when the world says
};

// The hash an attribute's name is found by: names are compared only where their hashes agree.
inline std::size_t nameHash(std::string_view name) { return std::hash<std::string_view>{}(name); }

// An attribute the world gives an element: its name, the name's hash, and the answer.
struct NamedAnswer {
  std::string name;
  std::size_t hash = 0;
  Answer answer;
  // Where the reads of the attribute are counted in the tree's RequestCounts::reads, plus one; 0
  // until its first read finds that.
  std::uint32_t read = 0;
};

struct Node {
  std::string traceId;
  // Where the element sits in the world, for kept writes (pointerOf): its place in its parent's
  // "children", or in the application's "windows".
  std::uint32_t place = 0;
  bool inWindows = false;
  bool writable = true;
  std::vector<NamedAnswer> attributes;
  std::optional<geometry::Rect> frame;     // the "frame" shorthand
  std::optional<geometry::Rect> hitFrame;  // what element lookups by frame use
  bool hasChildren = false;
  std::vector<std::uint32_t> children;
  std::uint32_t parent = noNode;
  std::uint32_t window = noNode;
  double delay = inherit;
  bool gone = false;
  std::vector<std::pair<std::string, Answer>> actions;  // result code and delay per action name
};

struct AtPoint {
  std::optional<geometry::Point> at;
  std::optional<geometry::Rect> within;
  int code = ::ax::success;
  double delay = inherit;
  bool hasElement = false;
  SimValue element;  // kind element
};

// Where the requests to one application are counted ("ax.request:<pid>", and per attribute
// "ax.read:<pid>:<attribute>"), found on a tree's first requests and kept with it.
struct RequestCounts {
  struct Read {
    std::string attribute;
    std::size_t hash = 0;  // nameHash(attribute)
    sim::CountSlot slot;
  };
  sim::CountSlot requests;
  std::vector<Read> reads;
  // Where the attribute last found under each hash bucket sits in `reads` (plus one; 0: none), so a
  // read of an attribute read before finds its slot at once rather than by a walk over `reads`.
  std::array<std::uint32_t, 16> recent{};
};

struct Tree {
  std::int32_t pid = 0;
  std::string pointer;  // where the application sits in the world
  double delay = 0;
  std::optional<int> code;
  std::vector<Node> nodes;  // nodes[0] is the application element
  bool hasWindows = false;
  std::vector<std::uint32_t> windows;
  std::vector<AtPoint> atPoint;
  std::unordered_map<std::string, std::uint32_t> ids;
  RequestCounts counts;
};

struct Cache {
  std::uint64_t generation = 0;
  bool built = false;
  bool trusted = false;
  // Where each application's entry sits in the world's "accessibility" (the first listed for a
  // pid), and the trees typed so far: an application's tree is typed on the first request to it
  // (treeOf), with those of the applications its answers name.
  std::unordered_map<std::int32_t, std::size_t> entries;
  std::unordered_map<std::int32_t, Tree> trees;
  // The tree found last (treeOf), so the reads of one application find it without a lookup; the
  // map's entries stay where they are until it is cleared with the world.
  std::int32_t lastPid = 0;
  Tree* lastTree = nullptr;
  std::uint64_t tracedGeneration = 0;
  bool tracing = false;
  bool reportTraced = false;  // sim::tracing() as the world was typed: fixed once the world loads
  std::vector<std::string> trace;
};

// The typed form of the current world, built again whenever the world changes. Call with the
// simulation's lock held.
Cache& current();

// The application's tree in the current world `c`, typed on first use; nothing when the world
// gives the application none. Call with the simulation's lock held.
Tree* treeOf(Cache& c, std::int32_t pid);

// The JSON pointer to where the tree's node sits in the world ("/accessibility/0/windows/1/children/2").
std::string pointerOf(const Tree& tree, std::uint32_t node);

// The answer the world gives for the node's attribute, or nothing when it gives none; `hash` is
// nameHash(name).
const Answer* attribute(const Node& node, std::string_view name);
const Answer* attribute(const Node& node, std::string_view name, std::size_t hash);
// The node's attribute of that name with its answer, or nothing; `hash` is nameHash(name).
NamedAnswer* namedAttribute(Node& node, std::string_view name, std::size_t hash);

// A geometry value of the kind with the first `n` of its numbers.
SimValue geometryValue(int type, const double* f, std::size_t n);

// True when a world value is an answer object ({"code", "delay", "value"}) rather than a value.
bool isAnswerWrapper(const Json& v);

}  // namespace sim::axworld
