#include "platform/linux/x11.h"

#include "platform/linux/decode/x_replies.h"

#include <xcb/res.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace xserver {
namespace {

// How deep below a root child the client window of a frame may sit (reparenting window managers
// put it one or two levels down).
constexpr int maxFrameDepth = 3;
// Longest property value read, in 32-bit units: titles and class names longer than this are cut.
constexpr std::uint32_t maxPropertyLongs = 4096;
// Most window types or states read per window.
constexpr std::uint32_t maxAtomList = 64;

struct Free {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

Waited waitedSoFar;
bool timingWaits = false;

// Waits for one reply, counting it, and timing the wait when asked to.
template <typename Wait>
auto awaited(Wait wait) {
  ++waitedSoFar.replies;
  if (!timingWaits) return wait();
  const auto start = std::chrono::steady_clock::now();
  auto* reply = wait();
  waitedSoFar.nanoseconds += static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
  return reply;
}

xcb_connection_t* display = nullptr;
xcb_window_t rootWindow = 0;
Atoms names{};

void intern(xcb_connection_t* c) {
  struct Name {
    xcb_atom_t* atom;
    const char* text;
  };
  const Name table[] = {
      {&names.wmState, "WM_STATE"},
      {&names.wmName, "WM_NAME"},
      {&names.wmClass, "WM_CLASS"},
      {&names.utf8String, "UTF8_STRING"},
      {&names.netWmName, "_NET_WM_NAME"},
      {&names.netWmPid, "_NET_WM_PID"},
      {&names.netWmWindowType, "_NET_WM_WINDOW_TYPE"},
      {&names.netWmState, "_NET_WM_STATE"},
      {&names.netWmWindowOpacity, "_NET_WM_WINDOW_OPACITY"},
      {&names.netActiveWindow, "_NET_ACTIVE_WINDOW"},
      {&names.netFrameExtents, "_NET_FRAME_EXTENTS"},
      {&names.netSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
      {&names.gtkApplicationId, "_GTK_APPLICATION_ID"},
      {&names.typeDesktop, "_NET_WM_WINDOW_TYPE_DESKTOP"},
      {&names.typeDock, "_NET_WM_WINDOW_TYPE_DOCK"},
      {&names.typeToolbar, "_NET_WM_WINDOW_TYPE_TOOLBAR"},
      {&names.typeMenu, "_NET_WM_WINDOW_TYPE_MENU"},
      {&names.typeUtility, "_NET_WM_WINDOW_TYPE_UTILITY"},
      {&names.typeSplash, "_NET_WM_WINDOW_TYPE_SPLASH"},
      {&names.typeDialog, "_NET_WM_WINDOW_TYPE_DIALOG"},
      {&names.typeDropdownMenu, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"},
      {&names.typePopupMenu, "_NET_WM_WINDOW_TYPE_POPUP_MENU"},
      {&names.typeTooltip, "_NET_WM_WINDOW_TYPE_TOOLTIP"},
      {&names.typeNotification, "_NET_WM_WINDOW_TYPE_NOTIFICATION"},
      {&names.typeCombo, "_NET_WM_WINDOW_TYPE_COMBO"},
      {&names.typeDnd, "_NET_WM_WINDOW_TYPE_DND"},
      {&names.typeNormal, "_NET_WM_WINDOW_TYPE_NORMAL"},
      {&names.stateHidden, "_NET_WM_STATE_HIDDEN"},
      {&names.stateAbove, "_NET_WM_STATE_ABOVE"},
      {&names.stateModal, "_NET_WM_STATE_MODAL"},
      {&names.stateSkipTaskbar, "_NET_WM_STATE_SKIP_TASKBAR"},
  };
  std::vector<xcb_intern_atom_cookie_t> cookies;
  for (const Name& n : table)
    cookies.push_back(xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(n.text)), n.text));
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    Owned<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookies[i], nullptr));
    *table[i].atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }
}

xcb_get_property_cookie_t askProperty(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, std::uint32_t longs) {
  return xcb_get_property(display, 0, w, property, type, 0, longs);
}

// A property as read: the reply, kept while the value is read, and its value (none when the
// window has no such property or the reply does not hold what its header says).
struct Got {
  Owned<xcb_get_property_reply_t> reply;
  std::optional<xreplies::Property> value;
  explicit operator bool() const { return value.has_value(); }
  const xreplies::Property& operator*() const { return *value; }
};

Got property(xcb_get_property_cookie_t cookie) {
  Got g;
  g.reply.reset(awaited([&] { return xcb_get_property_reply(display, cookie, nullptr); }));
  if (g.reply) g.value = xreplies::property(g.reply.get(), xreplies::replySize(g.reply.get()));
  return g;
}

// The children of a QueryTree reply; none when there is no reply.
std::vector<xcb_window_t> childrenOf(const xcb_query_tree_reply_t* t) {
  if (!t) return {};
  return xreplies::children(t, xreplies::replySize(t)).value_or(std::vector<std::uint32_t>{});
}

bool connected() {
  if (display && xcb_connection_has_error(display)) {
    xcb_disconnect(display);
    display = nullptr;
  }
  if (display) return true;
  // Nothing in the helpers changes the environment, so reading it races with nothing.
  if (!std::getenv("DISPLAY")) return false;  // NOLINT(concurrency-mt-unsafe)
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(c);
    return false;
  }
  display = c;
  rootWindow = it.data->root;
  intern(c);
  return true;
}

// What a window walk works with, kept from one walk to the next: the lists keep their capacity and
// the clients their own lists' and strings', so a walk over the windows the last one met allocates
// little but the X library's replies (a desktop's windows change seldom between two requests).
struct Search {
  std::size_t index;
  xcb_window_t window;
};
struct TopAsked {
  xcb_get_window_attributes_cookie_t attributes;
  xcb_get_geometry_cookie_t geometry;
  xcb_get_property_cookie_t wmState;
};
struct PropertiesAsked {
  xcb_get_property_cookie_t pid, type, state, netName, name, wmClass, gtkId, opacity, frameOpacity, extents;
  bool ownFrame;  // the client is itself the root child: its frame's properties are its own
};
struct Walk {
  std::vector<Client> clients;  // the snapshot clients() hands out
  std::vector<TopAsked> top;
  std::vector<std::size_t> frames;
  std::vector<Search> level, next;
  std::vector<xcb_query_tree_cookie_t> trees;
  std::vector<xcb_get_property_cookie_t> states;
  std::vector<bool> found;
  std::vector<PropertiesAsked> asked;
  std::vector<std::pair<std::size_t, xcb_res_query_client_ids_cookie_t>> pids;
};
Walk walk;

// A client as a root child describes it, the fields its properties fill cleared.
void reset(Client& c) {
  c.frame = c.window = 0;
  c.bounds = {};
  c.viewable = c.overrideRedirect = c.managed = c.inputOnly = false;
  c.pid.reset();
  c.types.clear();
  c.states.clear();
  c.title.reset();
  c.className.clear();
  c.gtkApplicationId.reset();
  c.opacity.reset();
}

// Finds each frame's client window: the first descendant, breadth first, that has WM_STATE.
void findClients(std::vector<Client>& out, const std::vector<std::size_t>& frames) {
  std::vector<Search>& level = walk.level;
  std::vector<Search>& next = walk.next;
  level.clear();
  for (std::size_t i : frames) level.push_back({i, out[i].frame});
  for (int depth = 1; depth < maxFrameDepth && !level.empty(); ++depth) {
    walk.trees.clear();
    for (const Search& s : level) walk.trees.push_back(xcb_query_tree(display, s.window));
    next.clear();
    for (std::size_t k = 0; k < level.size(); ++k) {
      Owned<xcb_query_tree_reply_t> t(awaited([&] { return xcb_query_tree_reply(display, walk.trees[k], nullptr); }));
      for (xcb_window_t kid : childrenOf(t.get())) next.push_back({level[k].index, kid});
    }
    walk.states.clear();
    for (const Search& s : next)
      walk.states.push_back(askProperty(s.window, names.wmState, XCB_GET_PROPERTY_TYPE_ANY, 2));
    walk.found.assign(out.size(), false);
    for (std::size_t k = 0; k < next.size(); ++k) {
      auto state = property(walk.states[k]);
      if (state && !walk.found[next[k].index] && !out[next[k].index].managed) {
        out[next[k].index].window = next[k].window;
        out[next[k].index].managed = true;
        walk.found[next[k].index] = true;
      }
    }
    level.clear();
    for (const Search& s : next) {
      if (!out[s.index].managed) level.push_back(s);
    }
  }
}

void readProperties(std::vector<Client>& out) {
  std::vector<PropertiesAsked>& asked = walk.asked;
  asked.clear();
  for (const Client& c : out) {
    const xcb_window_t w = c.window;
    // A client that is itself a root child has no frame apart from it: its opacity is asked once,
    // and the frame's extents are asked of it alone (they widen only such a client's bounds).
    const bool ownFrame = c.frame == c.window;
    asked.push_back(
        {askProperty(w, names.netWmPid, XCB_ATOM_CARDINAL, 1),
         askProperty(w, names.netWmWindowType, XCB_ATOM_ATOM, maxAtomList),
         askProperty(w, names.netWmState, XCB_ATOM_ATOM, maxAtomList),
         askProperty(w, names.netWmName, names.utf8String, maxPropertyLongs),
         askProperty(w, names.wmName, XCB_GET_PROPERTY_TYPE_ANY, maxPropertyLongs),
         askProperty(w, names.wmClass, XCB_ATOM_STRING, maxPropertyLongs),
         askProperty(w, names.gtkApplicationId, names.utf8String, maxPropertyLongs),
         askProperty(w, names.netWmWindowOpacity, XCB_ATOM_CARDINAL, 1),
         ownFrame ? xcb_get_property_cookie_t{} : askProperty(c.frame, names.netWmWindowOpacity, XCB_ATOM_CARDINAL, 1),
         ownFrame ? askProperty(w, names.netFrameExtents, XCB_ATOM_CARDINAL, 4) : xcb_get_property_cookie_t{},
         ownFrame});
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    Client& c = out[i];
    const PropertiesAsked& a = asked[i];
    if (auto pid = property(a.pid)) c.pid = xreplies::pid(*pid);
    if (auto type = property(a.type)) c.types = xreplies::atoms(*type, maxAtomList);
    if (auto state = property(a.state)) c.states = xreplies::atoms(*state, maxAtomList);
    auto netName = property(a.netName);
    auto name = property(a.name);
    if (netName)
      c.title = xreplies::text(*netName, names.utf8String);
    else if (name)
      c.title = xreplies::text(*name, names.utf8String);
    if (auto cls = property(a.wmClass)) c.className = xreplies::className(*cls);
    if (auto id = property(a.gtkId)) c.gtkApplicationId = xreplies::text(*id, names.utf8String);
    auto opacity = property(a.opacity);
    c.opacity = opacity ? xreplies::opacity(*opacity) : std::nullopt;
    if (!a.ownFrame) {
      auto frameOpacity = property(a.frameOpacity);
      if (!c.opacity && frameOpacity) c.opacity = xreplies::opacity(*frameOpacity);
      continue;
    }
    // A window manager that draws the frame without a window of its own around the client says how
    // wide it is; the window's bounds take it in, as the accessibility bus's extents do.
    if (auto extents = property(a.extents)) {
      if (auto e = xreplies::frameExtents(*extents)) {
        c.bounds.x -= (*e)[0];
        c.bounds.y -= (*e)[2];
        c.bounds.width += double((*e)[0]) + (*e)[1];
        c.bounds.height += double((*e)[2]) + (*e)[3];
      }
    }
  }
}

// The process that made the window, as the X server knows it, for windows without _NET_WM_PID.
void readServerPids(std::vector<Client>& out) {
  auto& asked = walk.pids;
  asked.clear();
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i].pid) continue;
    xcb_res_client_id_spec_t spec{out[i].window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    asked.emplace_back(i, xcb_res_query_client_ids(display, 1, &spec));
  }
  for (const auto& [i, cookie] : asked) {
    const xcb_res_query_client_ids_cookie_t c = cookie;
    Owned<xcb_res_query_client_ids_reply_t> r(
        awaited([&] { return xcb_res_query_client_ids_reply(display, c, nullptr); }));
    if (r) out[i].pid = xreplies::clientPid(r.get(), xreplies::replySize(r.get()));
  }
}

}  // namespace

bool Client::has(xcb_atom_t atom, const std::vector<xcb_atom_t>& in) const {
  return atom != XCB_ATOM_NONE && std::find(in.begin(), in.end(), atom) != in.end();
}

const Waited& waited() { return waitedSoFar; }

void timeWaits(bool on) { timingWaits = on; }

xcb_connection_t* connection() { return connected() ? display : nullptr; }
xcb_window_t root() { return rootWindow; }
const Atoms& atoms() { return names; }

const std::vector<Client>* clients() {
  if (!connected()) return nullptr;
  Owned<xcb_query_tree_reply_t> tree(
      awaited([&] { return xcb_query_tree_reply(display, xcb_query_tree(display, rootWindow), nullptr); }));
  if (!tree) return nullptr;
  const std::vector<xcb_window_t> children = childrenOf(tree.get());
  const int count = static_cast<int>(children.size());
  std::vector<TopAsked>& asked = walk.top;
  asked.clear();
  for (int i = 0; i < count; ++i) {
    asked.push_back({xcb_get_window_attributes(display, children[i]), xcb_get_geometry(display, children[i]),
                     askProperty(children[i], names.wmState, XCB_GET_PROPERTY_TYPE_ANY, 2)});
  }
  std::vector<Client>& out = walk.clients;
  std::size_t kept = 0;
  // The query lists the root's children bottom to top; the list goes front to back.
  for (int i = count - 1; i >= 0; --i) {
    Owned<xcb_get_window_attributes_reply_t> a(
        awaited([&] { return xcb_get_window_attributes_reply(display, asked[i].attributes, nullptr); }));
    Owned<xcb_get_geometry_reply_t> g(
        awaited([&] { return xcb_get_geometry_reply(display, asked[i].geometry, nullptr); }));
    auto state = property(asked[i].wmState);
    // A window destroyed since the tree was read has no attributes: it is gone from the list.
    if (!a || !g) continue;
    if (kept == out.size()) out.emplace_back();
    Client& c = out[kept++];
    reset(c);
    c.frame = children[i];
    c.window = children[i];
    c.viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
    c.overrideRedirect = a->override_redirect != 0;
    c.inputOnly = a->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
    c.managed = static_cast<bool>(state);
    const double border = 2.0 * g->border_width;
    c.bounds = {static_cast<double>(g->x), static_cast<double>(g->y), g->width + border, g->height + border};
  }
  out.resize(kept);
  std::vector<std::size_t>& frames = walk.frames;
  frames.clear();
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!out[i].managed && !out[i].overrideRedirect && !out[i].inputOnly) frames.push_back(i);
  }
  findClients(out, frames);
  readProperties(out);
  readServerPids(out);
  if (xcb_connection_has_error(display)) return nullptr;
  return &out;
}

std::optional<xcb_window_t> activeWindow() {
  if (!connected()) return std::nullopt;
  auto active = property(askProperty(rootWindow, names.netActiveWindow, XCB_ATOM_WINDOW, 1));
  if (active) {
    auto w = xreplies::cardinal(*active);
    if (w && *w != XCB_WINDOW_NONE) return *w;
    return std::nullopt;
  }
  // Without a window manager the focus holder is the active window.
  Owned<xcb_get_input_focus_reply_t> focus(
      awaited([&] { return xcb_get_input_focus_reply(display, xcb_get_input_focus(display), nullptr); }));
  if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
      focus->focus == rootWindow)
    return std::nullopt;
  // The focus may sit on a window inside a top-level one: its root child stands for it.
  xcb_window_t w = focus->focus;
  for (int depth = 0; depth < maxFrameDepth + 8; ++depth) {
    Owned<xcb_query_tree_reply_t> t(
        awaited([&] { return xcb_query_tree_reply(display, xcb_query_tree(display, w), nullptr); }));
    if (!t) return std::nullopt;
    const auto parent = xreplies::parent(t.get(), xreplies::replySize(t.get()));
    if (!parent || *parent == rootWindow || *parent == XCB_WINDOW_NONE) return w;
    w = *parent;
  }
  return std::nullopt;
}

bool hasWindowManager() {
  if (!connected()) return false;
  auto check = property(askProperty(rootWindow, names.netSupportingWmCheck, XCB_ATOM_WINDOW, 1));
  return check && xreplies::cardinal(*check).value_or(XCB_WINDOW_NONE) != XCB_WINDOW_NONE;
}

}  // namespace xserver
