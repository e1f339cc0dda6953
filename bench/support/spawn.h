// Starting a program as the host app does: its standard input and output on pipes, its
// environment given in full. Shared by the whole-process benchmarks.
#pragma once

#include <sys/types.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

struct Spawned {
  pid_t pid;
  int in;   // the program's standard input, to write to
  int out;  // its standard output, to read from
};

// Starts argv[0] with `argv` and exactly the environment `env` ("NAME=value" entries). Exits the
// benchmark when the pipes cannot be made.
inline Spawned spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) std::exit(2);
  // Built before the fork, so the child only duplicates descriptors and executes.
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  return {pid, in[1], out[0]};
}

}  // namespace bench
