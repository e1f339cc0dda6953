// This process and the Linux system it runs on.
#include "platform/process.h"

#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <unistd.h>

namespace process {

std::int32_t parentPid() { return static_cast<std::int32_t>(::getppid()); }

double systemUptime() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The version asked about is the other system's; everything it gates (the live window stream) is
// available on any X11 desktop.
bool osVersionAtLeast(int, int, int) { return true; }

std::optional<std::string> homeFolder() {
  if (const char* env = std::getenv("HOME"); env && *env) return std::string(env);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return std::string(pw->pw_dir);
  return std::nullopt;
}

}  // namespace process
