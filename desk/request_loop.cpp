#include "desk/request_loop.h"

#include "desk/element.h"
#include "desk/emit.h"
#include "desk/highlight.h"
#include "desk/inspection.h"
#include "desk/maps.h"
#include "desk/running_app.h"
#include "desk/state.h"
#include "desk/status.h"
#include "desk/switch_app.h"
#include "platform/activity.h"
#include "platform/dispatch.h"
#include "platform/haptics.h"
#include "platform/io.h"
#include "platform/workspace.h"

#include <array>
#include <cmath>
#include <limits>

namespace desk {
namespace {

std::optional<workspace::App> previousApp;

// A number read from the request as a double; absent or not a number reads as NaN.
double coordinate(const Json& request, const char* key) {
  auto it = request.find(key);
  if (it == request.end()) return std::nan("");
  return json::number(*it).value_or(std::nan(""));
}

bool finite(double v) { return std::fabs(v) <= std::numeric_limits<double>::max(); }

void opSwitchApp(std::int64_t id, const Json& request) {
  auto it = request.find("name");
  if (it == request.end() || !it->is_string()) {
    reply(id, Status::none);
    return;
  }
  replyWithApplication(id, switchApp(it->get_ref<const std::string&>()));
}

void opOpenMaps(std::int64_t id, const Json& request) { replyWithApplication(id, openMaps(request)); }

void opFill(std::int64_t id, const Json& request) { reply(id, fillEmptyField(request) ? Status::ok : Status::none); }

void opHighlight(std::int64_t id, const Json& request) {
  auto label = request.find("label");
  static const std::string noLabel;
  highlight(id, highlightPid(request),
            label != request.end() && label->is_string() ? label->get_ref<const std::string&>() : noLabel,
            highlightWindow(request));
}

void opFocusedApp(std::int64_t id, const Json&) { focusedApp(id); }

void opHit(std::int64_t id, const Json& request) {
  const double x = coordinate(request, "x");
  const double y = coordinate(request, "y");
  if (!finite(x) || !finite(y)) {
    reply(id, Status::error);
    return;
  }
  hit(id, x, y);
}

void opWindows(std::int64_t id, const Json& request) {
  const geometry::Rect rect{coordinate(request, "x"), coordinate(request, "y"), coordinate(request, "width"),
                            coordinate(request, "height")};
  if (!finite(rect.x) || !finite(rect.y) || !finite(geometry::width(rect)) || !finite(geometry::height(rect))) {
    reply(id, Status::error);
    return;
  }
  windows(id, rect);
}

void opHaptic(std::int64_t id, const Json&) {
  haptics::perform(haptics::patternAlignment, haptics::performanceTimeNow);
  reply(id, Status::ok);
}

void opFront(std::int64_t id, const Json&) {
  auto front = workspace::frontmostApplication();
  if (!front || workspace::processIdentifier(*front) == ownPid())
    previousApp.reset();
  else
    previousApp = front;
  reply(id, Status::ok);
}

void opRestore(std::int64_t id, const Json&) {
  // "restore" answers "ok" whether or not the application accepts the activation.
  if (previousApp && !workspace::isTerminated(*previousApp)) (void)workspace::activate(*previousApp, 0);
  previousApp.reset();
  reply(id, Status::ok);
}

struct Operation {
  std::string_view name;
  void (*run)(std::int64_t id, const Json& request);
};

// Compared with `op` in this order, by exact string equality.
constexpr std::array<Operation, 11> operations{{
    {"switchApp", opSwitchApp},
    {"openMaps", opOpenMaps},
    {"application", application},
    {"fill", opFill},
    {"highlight", opHighlight},
    {"focusedApp", opFocusedApp},
    {"hit", opHit},
    {"windows", opWindows},
    {"haptic", opHaptic},
    {"front", opFront},
    {"restore", opRestore},
}};

}  // namespace

std::optional<Request> readRequest(std::string_view line) {
  if (line.size() > maxRequestBytes) return std::nullopt;
  auto parsed = json::parse(line);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto id = parsed->find("id");
  if (id == parsed->end()) return std::nullopt;
  auto number = json::integral(*id);
  if (!number) return std::nullopt;
  auto op = parsed->find("op");
  if (op == parsed->end() || !op->is_string()) return std::nullopt;
  return Request{*number, std::move(*parsed)};
}

void dispatchRequest(const Request& request) {
  const auto& op = request.object.find("op")->get_ref<const std::string&>();
  for (const Operation& operation : operations) {
    if (operation.name == op) {
      activity::beginRequest(request.id);
      const RequestDeadline deadline;
      operation.run(request.id, request.object);
      return;
    }
  }
  reply(request.id, Status::unsupported);
}

void runRequestLoop(int fd) {
  io::LineReader reader(fd, maxRequestBytes);
  while (auto line = reader.next()) {
    if (line->overlong) continue;
    auto request = readRequest(line->text);
    if (!request) continue;
    // Pending main-thread work (application state changes, a late launch completion) is handled
    // before the operation runs.
    dispatch::runLoopTurn();
    dispatchRequest(*request);
  }
}

}  // namespace desk
