/* The floor for desk-helper's "hit" and "windows" on a Linux desktop: the same D-Bus and X11 calls
 * desk-helper makes for the request, made directly with libdbus and xcb, with nothing around them
 * (no request parsing, no reply, no element handles).
 *
 *   desk_linux_floor hit X Y
 *   desk_linux_floor windows X Y WIDTH HEIGHT
 *
 * Makes one request for every line read on standard input and answers it with one line,
 * {"us":…,"calls":…}: how long the request took and how many D-Bus calls it made. A benchmark
 * interleaves these with desk-helper's requests, so both meet the same load on the machine.
 */
#include <dbus/dbus.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define TIMEOUT_MS 250
#define ROOT "/org/a11y/atspi/accessible/root"
#define NUL_PATH "/org/a11y/atspi/null"
#define ACC "org.a11y.atspi.Accessible"
#define COMP "org.a11y.atspi.Component"
#define MAX_CLIENTS 512
#define MAX_NODES 2000

static DBusConnection *sessionBus, *a11y;
static xcb_connection_t *xc;
static xcb_window_t root;
static int calls;

enum {
  A_WM_STATE,
  A_WM_NAME,
  A_WM_CLASS,
  A_UTF8,
  A_NET_NAME,
  A_PID,
  A_TYPE,
  A_STATE,
  A_OPACITY,
  A_GTK_ID,
  A_EXTENTS,
  A_COUNT
};
static const char *atomNames[A_COUNT] = {"WM_STATE",
                                         "WM_NAME",
                                         "WM_CLASS",
                                         "UTF8_STRING",
                                         "_NET_WM_NAME",
                                         "_NET_WM_PID",
                                         "_NET_WM_WINDOW_TYPE",
                                         "_NET_WM_STATE",
                                         "_NET_WM_WINDOW_OPACITY",
                                         "_GTK_APPLICATION_ID",
                                         "_NET_FRAME_EXTENTS"};
static xcb_atom_t atoms[A_COUNT];

struct client {
  xcb_window_t frame, window;
  int x, y, w, h, viewable, managed, orr, inputOnly, pid;
};
static struct client clients[MAX_CLIENTS];
static int clientCount;

struct ref {
  char name[64];
  char path[128];
  unsigned role; /* 0 until read, as desk-helper keeps it with the element */
};

static DBusMessage *call(DBusMessage *m) {
  DBusError e;
  dbus_error_init(&e);
  ++calls;
  DBusMessage *r = dbus_connection_send_with_reply_and_block(a11y, m, TIMEOUT_MS, &e);
  dbus_message_unref(m);
  dbus_error_free(&e);
  return r;
}

static DBusMessage *method(const struct ref *o, const char *iface, const char *member) {
  return dbus_message_new_method_call(o->name, o->path, iface, member);
}

static int readRef(DBusMessageIter *it, struct ref *out) {
  if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_STRUCT) return 0;
  DBusMessageIter f;
  const char *s;
  dbus_message_iter_recurse(it, &f);
  dbus_message_iter_get_basic(&f, &s);
  snprintf(out->name, sizeof out->name, "%s", s);
  dbus_message_iter_next(&f);
  dbus_message_iter_get_basic(&f, &s);
  snprintf(out->path, sizeof out->path, "%s", s);
  out->role = 0;
  return 1;
}

static DBusMessage *property(const struct ref *o, const char *name) {
  DBusMessage *m = dbus_message_new_method_call(o->name, o->path, DBUS_INTERFACE_PROPERTIES, "Get");
  const char *iface = ACC;
  dbus_message_append_args(m, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  return call(m);
}

static int parent(const struct ref *o, struct ref *out) {
  DBusMessage *r = property(o, "Parent");
  if (!r) return 0;
  DBusMessageIter it, v;
  dbus_message_iter_init(r, &it);
  dbus_message_iter_recurse(&it, &v);
  int ok = readRef(&v, out) && strcmp(out->path, NUL_PATH) != 0;
  dbus_message_unref(r);
  return ok;
}

static unsigned role(struct ref *o) {
  if (o->role) return o->role;
  DBusMessage *r = call(method(o, ACC, "GetRole"));
  dbus_uint32_t v = 0;
  if (r) {
    dbus_message_get_args(r, NULL, DBUS_TYPE_UINT32, &v, DBUS_TYPE_INVALID);
    dbus_message_unref(r);
  }
  return o->role = v;
}

static int extents(const struct ref *o, int e[4]) {
  DBusMessage *m = method(o, COMP, "GetExtents");
  dbus_uint32_t screen = 0;
  dbus_message_append_args(m, DBUS_TYPE_UINT32, &screen, DBUS_TYPE_INVALID);
  DBusMessage *r = call(m);
  if (!r) return 0;
  DBusMessageIter it, f;
  dbus_message_iter_init(r, &it);
  int ok = dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRUCT;
  if (ok) {
    dbus_message_iter_recurse(&it, &f);
    for (int i = 0; i < 4; ++i, dbus_message_iter_next(&f)) dbus_message_iter_get_basic(&f, &e[i]);
  }
  dbus_message_unref(r);
  return ok;
}

static uint64_t states(const struct ref *o) {
  DBusMessage *r = call(method(o, ACC, "GetState"));
  uint64_t bits = 0;
  if (!r) return 0;
  DBusMessageIter it, w;
  dbus_message_iter_init(r, &it);
  dbus_message_iter_recurse(&it, &w);
  for (int i = 0; i < 2 && dbus_message_iter_get_arg_type(&w) == DBUS_TYPE_UINT32; ++i, dbus_message_iter_next(&w)) {
    dbus_uint32_t v;
    dbus_message_iter_get_basic(&w, &v);
    bits |= (uint64_t)v << (32 * i);
  }
  dbus_message_unref(r);
  return bits;
}

/* The children of an object, into out; returns how many. */
static int children(const struct ref *o, struct ref *out, int max) {
  DBusMessage *r = call(method(o, ACC, "GetChildren"));
  if (!r) return -1;
  DBusMessageIter it, l;
  dbus_message_iter_init(r, &it);
  dbus_message_iter_recurse(&it, &l);
  int n = 0;
  for (; dbus_message_iter_get_arg_type(&l) != DBUS_TYPE_INVALID && n < max; dbus_message_iter_next(&l))
    if (readRef(&l, &out[n]) && strcmp(out[n].path, NUL_PATH) != 0) ++n;
  dbus_message_unref(r);
  return n;
}

static int sessionLocked(void) {
  DBusMessage *m = dbus_message_new_method_call("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                "org.freedesktop.ScreenSaver", "GetActive");
  DBusError e;
  dbus_error_init(&e);
  ++calls;
  DBusMessage *r = dbus_connection_send_with_reply_and_block(sessionBus, m, TIMEOUT_MS, &e);
  dbus_message_unref(m);
  dbus_error_free(&e);
  dbus_bool_t active = TRUE;
  if (r) {
    dbus_message_get_args(r, NULL, DBUS_TYPE_BOOLEAN, &active, DBUS_TYPE_INVALID);
    dbus_message_unref(r);
  }
  return active;
}

static void *prop(xcb_get_property_cookie_t c) { return xcb_get_property_reply(xc, c, NULL); }

/* Whether the walk asks the client for the p-th of its properties: the frame's opacity (8) of a
 * client in a frame, the frame extents (9) of a client that is itself a root child. */
static int asked(const struct client *c, int p) {
  const int ownFrame = c->frame == c->window;
  if (p == 8) return !ownFrame;
  if (p == 9) return ownFrame;
  return 1;
}

/* The same window walk desk-helper makes: root children, frames to clients, eight properties of
 * each client, and the opacity of its frame or, for a client that is itself a root child, its frame
 * extents. */
static void walk(void) {
  xcb_query_tree_reply_t *t = xcb_query_tree_reply(xc, xcb_query_tree(xc, root), NULL);
  int n = xcb_query_tree_children_length(t);
  xcb_window_t *kids = xcb_query_tree_children(t);
  xcb_get_window_attributes_cookie_t ac[MAX_CLIENTS];
  xcb_get_geometry_cookie_t gc[MAX_CLIENTS];
  xcb_get_property_cookie_t sc[MAX_CLIENTS];
  if (n > MAX_CLIENTS) n = MAX_CLIENTS;
  for (int i = 0; i < n; ++i) {
    ac[i] = xcb_get_window_attributes(xc, kids[i]);
    gc[i] = xcb_get_geometry(xc, kids[i]);
    sc[i] = xcb_get_property(xc, 0, kids[i], atoms[A_WM_STATE], XCB_GET_PROPERTY_TYPE_ANY, 0, 2);
  }
  clientCount = 0;
  for (int i = n - 1; i >= 0; --i) {
    xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(xc, ac[i], NULL);
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(xc, gc[i], NULL);
    xcb_get_property_reply_t *s = prop(sc[i]);
    if (a && g) {
      struct client *c = &clients[clientCount++];
      memset(c, 0, sizeof *c);
      c->frame = c->window = kids[i];
      c->viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
      c->orr = a->override_redirect;
      c->inputOnly = a->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
      c->managed = s && s->type != XCB_ATOM_NONE;
      c->x = g->x, c->y = g->y, c->w = g->width + 2 * g->border_width, c->h = g->height + 2 * g->border_width;
    }
    free(a), free(g), free(s);
  }
  free(t);
  /* Frames: the client window one or two levels down. */
  struct {
    int index;
    xcb_window_t w;
  } level[MAX_CLIENTS * 4], next[MAX_CLIENTS * 4];
  int levelCount = 0;
  for (int i = 0; i < clientCount; ++i)
    if (!clients[i].managed && !clients[i].orr && !clients[i].inputOnly)
      level[levelCount].index = i, level[levelCount++].w = clients[i].frame;
  for (int depth = 1; depth < 3 && levelCount; ++depth) {
    xcb_query_tree_cookie_t tc[MAX_CLIENTS * 4];
    for (int k = 0; k < levelCount; ++k) tc[k] = xcb_query_tree(xc, level[k].w);
    int nextCount = 0;
    for (int k = 0; k < levelCount; ++k) {
      xcb_query_tree_reply_t *r = xcb_query_tree_reply(xc, tc[k], NULL);
      if (!r) continue;
      xcb_window_t *w = xcb_query_tree_children(r);
      for (int j = 0; j < xcb_query_tree_children_length(r) && nextCount < MAX_CLIENTS * 4; ++j)
        next[nextCount].index = level[k].index, next[nextCount++].w = w[j];
      free(r);
    }
    xcb_get_property_cookie_t pc[MAX_CLIENTS * 4];
    for (int k = 0; k < nextCount; ++k)
      pc[k] = xcb_get_property(xc, 0, next[k].w, atoms[A_WM_STATE], XCB_GET_PROPERTY_TYPE_ANY, 0, 2);
    for (int k = 0; k < nextCount; ++k) {
      xcb_get_property_reply_t *r = prop(pc[k]);
      if (r && r->type != XCB_ATOM_NONE && !clients[next[k].index].managed)
        clients[next[k].index].window = next[k].w, clients[next[k].index].managed = 1;
      free(r);
    }
    levelCount = 0;
    for (int k = 0; k < nextCount; ++k)
      if (!clients[next[k].index].managed) level[levelCount++] = next[k];
  }
  xcb_get_property_cookie_t pc[MAX_CLIENTS][10];
  static const int wanted[10] = {A_PID,      A_TYPE,   A_STATE,   A_NET_NAME, A_WM_NAME,
                                 A_WM_CLASS, A_GTK_ID, A_OPACITY, A_OPACITY,  A_EXTENTS};
  for (int i = 0; i < clientCount; ++i)
    for (int p = 0; p < 10; ++p) {
      if (!asked(&clients[i], p)) continue;
      pc[i][p] = xcb_get_property(xc, 0, p == 8 ? clients[i].frame : clients[i].window, atoms[wanted[p]],
                                  XCB_GET_PROPERTY_TYPE_ANY, 0, p < 3 || p >= 7 ? 64 : 4096);
    }
  for (int i = 0; i < clientCount; ++i)
    for (int p = 0; p < 10; ++p) {
      if (!asked(&clients[i], p)) continue;
      xcb_get_property_reply_t *r = prop(pc[i][p]);
      if (p == 0 && r && r->format == 32 && xcb_get_property_value_length(r) >= 4)
        clients[i].pid = *(uint32_t *)xcb_get_property_value(r);
      free(r);
    }
  xcb_res_query_client_ids_cookie_t rc[MAX_CLIENTS];
  int asked[MAX_CLIENTS], askedCount = 0;
  for (int i = 0; i < clientCount; ++i) {
    if (clients[i].pid) continue;
    xcb_res_client_id_spec_t spec = {clients[i].window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    rc[askedCount] = xcb_res_query_client_ids(xc, 1, &spec);
    asked[askedCount++] = i;
  }
  for (int k = 0; k < askedCount; ++k) free(xcb_res_query_client_ids_reply(xc, rc[k], NULL));
  (void)asked;
}

static void procIdentity(int pid) {
  char path[64], buf[4096];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE *f = fopen(path, "r");
  if (f) {
    if (!fgets(buf, sizeof buf, f)) buf[0] = 0;
    fclose(f);
  }
  snprintf(path, sizeof path, "/proc/%d/exe", pid);
  ssize_t n = readlink(path, buf, sizeof buf);
  (void)n;
}

static struct ref app;

/* The application of the pid among those the registry lists (names' pids known after the first). */
static int resolve(int pid) {
  static struct {
    char name[64];
    int pid;
  } known[64];
  static int knownCount;
  struct ref reg = {"org.a11y.atspi.Registry", ROOT, 0}, apps[64];
  int n = children(&reg, apps, 64);
  for (int i = 0; i < n; ++i) {
    int p = -1;
    for (int k = 0; k < knownCount; ++k)
      if (strcmp(known[k].name, apps[i].name) == 0) p = known[k].pid;
    if (p < 0) {
      DBusMessage *m = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                                    "GetConnectionUnixProcessID");
      const char *name = apps[i].name;
      dbus_message_append_args(m, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
      DBusMessage *r = call(m);
      dbus_uint32_t v = 0;
      if (r) dbus_message_get_args(r, NULL, DBUS_TYPE_UINT32, &v, DBUS_TYPE_INVALID), dbus_message_unref(r);
      p = (int)v;
      if (knownCount < 64) snprintf(known[knownCount].name, 64, "%s", name), known[knownCount++].pid = p;
    }
    if (p == pid) {
      app = apps[i];
      return 1;
    }
  }
  return 0;
}

static int same(const struct ref *a, const struct ref *b) {
  return strcmp(a->name, b->name) == 0 && strcmp(a->path, b->path) == 0;
}

static void drop(DBusMessage *r) {
  if (r) dbus_message_unref(r);
}

static void text(struct ref *o) {
  DBusMessage *m = method(o, "org.a11y.atspi.Text", "GetText");
  dbus_int32_t s = 0, end = -1;
  dbus_message_append_args(m, DBUS_TYPE_INT32, &s, DBUS_TYPE_INT32, &end, DBUS_TYPE_INVALID);
  drop(call(m));
}

enum { ROLE_LABEL = 29, ROLE_PASSWORD = 40, ROLE_TEXT = 61 }; /* AtspiRole */

static int topAt(int x, int y) {
  for (int i = 0; i < clientCount; ++i) {
    struct client *c = &clients[i];
    if (!c->viewable || c->inputOnly || !c->pid) continue;
    if (x >= c->x && x < c->x + c->w && y >= c->y && y < c->y + c->h) return i;
  }
  return -1;
}

static void hit(int x, int y) {
  if (sessionLocked()) return;
  walk();
  int top = topAt(x, y);
  if (top < 0) return;
  procIdentity(clients[top].pid);
  if (!resolve(clients[top].pid)) return;
  /* The application's window at the point (showing, containing it), then down one level per call. */
  struct ref windows[16], current;
  int n = children(&app, windows, 16), found = 0, candidates = 0, e[4];
  for (int i = 0; i < n; ++i) {
    if (!extents(&windows[i], e) || !(x >= e[0] && x < e[0] + e[2] && y >= e[1] && y < e[1] + e[3])) continue;
    uint64_t shown = (1ull << 25) | (1ull << 30);
    if ((states(&windows[i]) & shown) != shown) continue;
    if (!found) current = windows[i], found = 1;
    ++candidates;
  }
  if (!found) return;
  if (candidates > 1) walk();
  for (int depth = 0; depth < 64; ++depth) {
    DBusMessage *m = method(&current, COMP, "GetAccessibleAtPoint");
    dbus_int32_t ix = x, iy = y;
    dbus_uint32_t screen = 0;
    dbus_message_append_args(m, DBUS_TYPE_INT32, &ix, DBUS_TYPE_INT32, &iy, DBUS_TYPE_UINT32, &screen,
                             DBUS_TYPE_INVALID);
    DBusMessage *r = call(m);
    if (!r) return;
    DBusMessageIter it;
    struct ref next;
    dbus_message_iter_init(r, &it);
    int ok = readRef(&it, &next);
    dbus_message_unref(r);
    if (!ok || strcmp(next.path, NUL_PATH) == 0 || same(&next, &current)) break;
    current = next;
  }
  /* Its window: the ancestor just below the application; its frame and title. */
  struct ref window = current, up;
  while (parent(&window, &up) && strcmp(up.path, ROOT) != 0) window = up;
  window.role = 0;
  extents(&window, e);
  if (role(&window) != ROLE_LABEL) drop(property(&window, "Name"));
  /* Up to the window, each element tested for protection; then the listed ones described. */
  struct ref path[8];
  int listed = 0;
  struct ref el = current;
  el.role = 0;
  for (int steps = 64; steps > 0; --steps) {
    if (role(&el) == ROLE_PASSWORD || role(&el) == 0) return;
    if (same(&el, &window)) break;
    if (listed < 8) path[listed++] = el;
    if (!parent(&el, &up)) break;
    el = up;
  }
  for (int i = 0; i < listed; ++i) {
    extents(&path[i], e);
    unsigned r = role(&path[i]);
    if (r != ROLE_LABEL) drop(property(&path[i], "Name"));
    if (r == ROLE_LABEL || r == ROLE_TEXT) text(&path[i]);
    drop(property(&path[i], "Description"));
  }
}

/* Whether the application shows a password entry inside the rectangle, as desk-helper tells it. */
static int guarded(int pid, int rx, int ry, int rw, int rh) {
  if (!resolve(pid)) return 1;
  static struct ref stack[MAX_NODES + 64];
  int depth = children(&app, stack, 64), visited = 0;
  if (depth < 0) return 1;
  while (depth > 0) {
    struct ref el = stack[--depth];
    if (++visited > MAX_NODES) return 1;
    int e[4];
    if (extents(&el, e) && !(e[0] <= rx + rw && rx <= e[0] + e[2] && e[1] <= ry + rh && ry <= e[1] + e[3])) continue;
    unsigned r = role(&el);
    if (r == 0 || r == ROLE_PASSWORD) return 1;
    int n = children(&el, stack + depth, MAX_NODES + 64 - depth);
    if (n < 0) return 1;
    depth += n;
  }
  return 0;
}

static void windowsIn(int x, int y, int w, int h) {
  if (sessionLocked()) return;
  walk();
  int seen[MAX_CLIENTS], seenCount = 0;
  for (int i = 0; i < clientCount; ++i) {
    struct client *c = &clients[i];
    if (!c->viewable || c->inputOnly || !c->pid || c->pid == getppid()) continue;
    if (!(c->x <= x + w && x <= c->x + c->w && c->y <= y + h && y <= c->y + c->h)) continue;
    procIdentity(c->pid);
    int done = 0;
    for (int k = 0; k < seenCount; ++k) done |= seen[k] == c->pid;
    if (done) continue;
    seen[seenCount++] = c->pid;
    guarded(c->pid, x, y, w, h);
  }
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

static int connectAll(void) {
  DBusError e;
  dbus_error_init(&e);
  sessionBus = dbus_bus_get_private(DBUS_BUS_SESSION, &e);
  if (!sessionBus) return 0;
  DBusMessage *m = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
  DBusMessage *r = dbus_connection_send_with_reply_and_block(sessionBus, m, 2000, &e);
  dbus_message_unref(m);
  const char *address = NULL;
  if (!r || !dbus_message_get_args(r, &e, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID)) return 0;
  a11y = dbus_connection_open_private(address, &e);
  dbus_message_unref(r);
  if (!a11y || !dbus_bus_register(a11y, &e)) return 0;
  int screen = 0;
  xc = xcb_connect(NULL, &screen);
  if (xcb_connection_has_error(xc)) return 0;
  root = xcb_setup_roots_iterator(xcb_get_setup(xc)).data->root;
  xcb_intern_atom_cookie_t c[A_COUNT];
  for (int i = 0; i < A_COUNT; ++i) c[i] = xcb_intern_atom(xc, 0, (uint16_t)strlen(atomNames[i]), atomNames[i]);
  for (int i = 0; i < A_COUNT; ++i) {
    xcb_intern_atom_reply_t *a = xcb_intern_atom_reply(xc, c[i], NULL);
    atoms[i] = a ? a->atom : 0;
    free(a);
  }
  return 1;
}

int main(int argc, char **argv) {
  int isHit = argc == 4 && strcmp(argv[1], "hit") == 0;
  int isWindows = argc == 6 && strcmp(argv[1], "windows") == 0;
  if (!isHit && !isWindows) {
    fprintf(stderr, "usage: %s hit X Y | windows X Y WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  if (!connectAll()) return 1;
  char line[64];
  while (fgets(line, sizeof line, stdin)) {
    calls = 0;
    double start = now();
    if (isHit)
      hit(atoi(argv[2]), atoi(argv[3]));
    else
      windowsIn(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    printf("{\"us\":%.1f,\"calls\":%d}\n", now() - start, calls);
    fflush(stdout);
  }
  return 0;
}
