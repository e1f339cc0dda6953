#include "tests/support/child.h"

#include "platform/sim/world_journal.h"
#include "tools/sim-world/check.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "helpers-XXXXXX").string();
  char* made = ::mkdtemp(templ.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, std::string_view content) const {
  std::string p = path_ + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(p).parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return p;
}

std::string writeUncheckedWorld(const TempDir& dir, const Json& world) {
  return dir.write("world.json", world.dump(2));
}

namespace {
int uncheckedScopes = 0;
}

UncheckedWorlds::UncheckedWorlds() { ++uncheckedScopes; }
UncheckedWorlds::~UncheckedWorlds() { --uncheckedScopes; }

std::string writeWorld(const TempDir& dir, const Json& world) {
  const std::string text = world.dump(2);
  if (uncheckedScopes == 0)
    for (const auto& p : simworld::check(text))
      if (!p.warning) ADD_FAILURE() << "world fixture: " << p.path << ": " << p.message;
  return dir.write("world.json", text);
}

Json readWorld(const std::string& path) {
  // With its journal, as the simulation reads it: a running or killed helper's actions are there.
  if (auto world = sim::journal::readWorld(path)) return *world;
  std::ifstream in(path, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return Json::parse(buf.str());
}

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env)
    : check_(ProtocolCheck::forProgram(program, args)) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos && env.count(kv.substr(0, eq))) continue;
    envStrings.push_back(kv);
  }
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  in_ = in[1];
  out_ = out[0];
  errFd_ = err[0];
  ::signal(SIGPIPE, SIG_IGN);
}

Child::~Child() {
  if (!exit_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, out_, errFd_})
    if (fd >= 0) ::close(fd);
}

void Child::write(std::string_view bytes) {
  // Noted before the helper can see them, so a reply never arrives ahead of its request.
  if (check_) check_->written(bytes);
  while (!bytes.empty()) {
    ssize_t n = ::write(in_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the helper has gone; its exit tells the rest
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Child::closeInput() {
  if (check_ && in_ >= 0) check_->closed();
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

bool Child::fillOut(std::chrono::seconds limit) {
  if (outEof_) return false;
  pollfd p{out_, POLLIN, 0};
  int r = ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(limit).count()));
  if (r <= 0) {
    ADD_FAILURE() << "no output from the helper within the safety limit";
    return false;
  }
  char buf[65536];
  ssize_t n = ::read(out_, buf, sizeof buf);
  if (n <= 0) {
    outEof_ = true;
    return false;
  }
  buffer_.append(buf, static_cast<std::size_t>(n));
  return true;
}

std::optional<std::string> Child::readLine(std::chrono::seconds limit) {
  for (;;) {
    auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      if (check_) check_->read(line);
      return line;
    }
    if (!fillOut(limit)) return std::nullopt;
  }
}

std::optional<Json> Child::readJson(std::chrono::seconds limit) {
  auto line = readLine(limit);
  if (!line) return std::nullopt;
  try {
    return Json::parse(*line);
  } catch (const Json::exception&) {
    ADD_FAILURE() << "not a JSON line: " << *line;
    return std::nullopt;
  }
}

Exit Child::finish() {
  closeInput();
  return drain();
}

Exit Child::drain() {
  std::thread errReader([this] {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(errFd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      err_.append(buf, static_cast<std::size_t>(n));
    }
  });
  while (fillOut(std::chrono::seconds(120))) {
  }
  rest_ = buffer_;
  buffer_.clear();
  if (check_) {
    std::size_t start = 0;
    for (std::size_t nl; (nl = rest_.find('\n', start)) != std::string::npos; start = nl + 1)
      check_->read(rest_.substr(start, nl - start));
    if (start < rest_.size()) check_->read(rest_.substr(start));
  }
  errReader.join();
  int status = 0;
  struct rusage usage {};
  ::wait4(pid_, &status, 0, &usage);
  Exit e;
  e.maxRssKb = usage.ru_maxrss;
  if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  exit_ = e;
  return e;
}

std::vector<std::string> Run::lines() const {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < this->out.size()) {
    auto nl = this->out.find('\n', start);
    if (nl == std::string::npos) {
      out.push_back(this->out.substr(start));
      break;
    }
    out.push_back(this->out.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

Run run(const std::string& program, const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
        std::string_view input) {
  Child child(program, args, env);
  std::string copy(input);
  std::thread writer([&] {
    child.write(copy);
    child.closeInput();
  });
  Run r;
  r.exit = child.drain();
  writer.join();
  r.out = child.rest();
  r.err = child.errors();
  return r;
}

Json replyTo(const std::string& program, const Json& world, const Json& request) {
  TempDir dir;
  const auto r = run(program, {}, {{"SIM_WORLD", writeWorld(dir, world)}}, request.dump() + "\n");
  EXPECT_EQ(r.exit.status, 0);
  const auto lines = r.lines();
  EXPECT_EQ(lines.size(), 1u);
  return lines.empty() ? Json() : Json::parse(lines[0]);
}

}  // namespace e2e
