// Pieces of the simulated desktop that desk-helper's tests build their worlds from.
#pragma once

#include "platform/json.h"

#include <utility>
#include <vector>

namespace deskworld {

// The session of an unlocked screen at the console.
inline Json unlockedSession() { return {{"CGSSessionScreenIsLocked", false}, {"kCGSSessionOnConsoleKey", true}}; }

// A regular application (activation policy 0).
inline Json application(int pid, const char* bundleId, const char* name) {
  return {{"pid", pid}, {"bundleId", bundleId}, {"name", name}, {"policy", 0}};
}

// The window server's entry for window `number` of `pid` at `bounds` (x, y, width, height).
inline Json windowEntry(int pid, int number, const std::vector<double>& bounds, int layer = 0) {
  return {{"kCGWindowOwnerPID", pid},
          {"kCGWindowNumber", number},
          {"kCGWindowLayer", layer},
          {"kCGWindowBounds", {{"X", bounds[0]}, {"Y", bounds[1]}, {"Width", bounds[2]}, {"Height", bounds[3]}}}};
}

// A trusted desktop on an unlocked screen, opened by the host app (pid `host`): Safari (pid `safari`)
// is frontmost, its one window "win", titled "Sign in" at (10, 20, 800, 600), holds `children`,
// and the element "field" among them has focus.
inline Json safariSignIn(int host, int safari, Json children) {
  return {{"session", unlockedSession()},
          {"parentPid", host},
          {"trusted", true},
          {"applications",
           {application(safari, "com.apple.Safari", "Safari"), application(host, "com.example.host", "Host")}},
          {"frontmost", safari},
          {"accessibility",
           {{{"pid", safari},
             {"focusedWindow", "win"},
             {"focusedElement", "field"},
             {"windows",
              {{{"id", "win"},
                {"AXRole", "AXWindow"},
                {"AXTitle", "Sign in"},
                {"frame", {10, 20, 800, 600}},
                {"children", std::move(children)}}}}}}}};
}

}  // namespace deskworld
