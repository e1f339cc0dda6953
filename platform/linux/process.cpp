// This process and the Linux system it runs on.
#include "platform/process.h"

#include <pwd.h>
#include <unistd.h>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace process {
namespace {

// Room for the strings of one password-file record.
constexpr std::size_t passwdBufferBytes = 16384;

}  // namespace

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
  // Nothing in the helpers changes the environment, so reading it races with nothing.
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  if (const char* env = std::getenv("HOME"); env && *env) return std::string(env);
  // getpwuid_r: the record getpwuid returns is shared by every thread that asks.
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> strings(passwdBufferBytes);
  if (::getpwuid_r(::getuid(), &entry, strings.data(), strings.size(), &found) == 0 && found && entry.pw_dir &&
      *entry.pw_dir)
    return std::string(entry.pw_dir);
  return std::nullopt;
}

}  // namespace process
