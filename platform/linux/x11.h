// X11 plumbing of the Linux desktop: one connection to the display, the atoms the backend reads,
// and a snapshot of the top-level windows front to back.
#pragma once

#include "platform/geometry.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xserver {

struct Atoms {
  xcb_atom_t wmState, wmName, wmClass, utf8String, netWmName, netWmPid, netWmWindowType, netWmState, netWmWindowOpacity,
      netActiveWindow, netFrameExtents, netSupportingWmCheck, gtkApplicationId;
  // Window types.
  xcb_atom_t typeDesktop, typeDock, typeToolbar, typeMenu, typeUtility, typeSplash, typeDialog, typeDropdownMenu,
      typePopupMenu, typeTooltip, typeNotification, typeCombo, typeDnd, typeNormal;
  // Window states.
  xcb_atom_t stateHidden, stateAbove, stateModal, stateSkipTaskbar;
};

// One top-level window: the root's child as it stacks, and the client window inside it (the one
// with WM_STATE, found below a window manager's frame), whose properties describe it.
struct Client {
  xcb_window_t frame = 0;
  xcb_window_t window = 0;
  geometry::Rect bounds;  // the frame's outer rectangle, root coordinates
  bool viewable = false;
  bool overrideRedirect = false;
  bool managed = false;  // has WM_STATE: a client window, not a pop-up or a helper window
  bool inputOnly = false;
  std::optional<std::int32_t> pid;
  std::vector<xcb_atom_t> types;
  std::vector<xcb_atom_t> states;
  std::optional<std::string> title;
  std::string className;  // the class half of WM_CLASS
  std::optional<std::string> gtkApplicationId;
  std::optional<double> opacity;  // 0 to 1
  bool has(xcb_atom_t atom, const std::vector<xcb_atom_t>& in) const;
};

// How many replies the backend has waited for and, while the waits are timed, how long it has
// waited (the round trips, and reading what came). A benchmark tells the backend's own work from
// them with it.
struct Waited {
  std::uint64_t replies = 0;
  std::uint64_t nanoseconds = 0;
};
const Waited& waited();
// Times the waits from now on, or no longer. Off unless a benchmark turns it on: a window list
// waits for some 250 replies, and two clock reads each (about 30 ns apiece) would cost more than
// the rest of the backend's own work on them.
void timeWaits(bool on);

// The display named by DISPLAY, connected on first use; null when there is none.
xcb_connection_t* connection();
xcb_window_t root();
const Atoms& atoms();

// Every child of the root, front to back, with its client's properties; null when the display
// cannot be read. The list is the backend's one snapshot of the windows, read again in place by the
// next call (its storage is kept, so that a walk does not allocate it anew): a caller that asks
// again while it holds the list copies it first. One thread at a time reads the desktop, as with
// every other part of this backend (desk-helper's request loop, or its live stream's queue).
const std::vector<Client>* clients();

// The client window _NET_ACTIVE_WINDOW names or, without one, the top-level window holding the
// input focus; nothing when none.
std::optional<xcb_window_t> activeWindow();

// True when a window manager that follows the desktop conventions runs (_NET_SUPPORTING_WM_CHECK).
bool hasWindowManager();

}  // namespace xserver
