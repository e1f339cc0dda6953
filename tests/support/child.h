// End-to-end test support: runs a built helper as the host app does, through real pipes.
#pragma once

#include "platform/json.h"
#include "tests/support/protocol_check.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// A temporary folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `content` to `name` inside the folder and returns the file's path.
  std::string write(const std::string& name, std::string_view content) const;

 private:
  std::string path_;
};

// Writes the world to `dir`/world.json and returns its path. Every world written so is checked as
// `sim-world check` checks it, and a problem fails the test: a fixture that says what it does not
// mean would pass or fail for the wrong reason.
std::string writeWorld(const TempDir& dir, const Json& world);
// The same without the check, for a world that breaks the format on purpose (to pin that the
// helpers fail closed on it).
std::string writeUncheckedWorld(const TempDir& dir, const Json& world);
// While one lives, worlds written by writeWorld are not checked: for tests whose cases break the
// format on purpose and that write their worlds through a fixture.
class UncheckedWorlds {
 public:
  UncheckedWorlds();
  ~UncheckedWorlds();
  UncheckedWorlds(const UncheckedWorlds&) = delete;
  UncheckedWorlds& operator=(const UncheckedWorlds&) = delete;
};
// Reads a world file back with its journal (to check kept changes and the record).
Json readWorld(const std::string& path);

struct Exit {
  int status = -1;    // exit status, or -1 when killed by a signal
  int signal = 0;     // the signal that ended it, if any
  long maxRssKb = 0;  // the child's peak resident memory
};

// A running helper with its standard input, output and error on pipes. A safety limit (not a
// time-out of the system under test) stops a read from hanging a broken test forever.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args,
        const std::map<std::string, std::string>& env);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void write(std::string_view bytes);
  void writeLine(std::string_view line) { write(std::string(line) + "\n"); }
  void closeInput();
  // The next line of standard output without its LF, or nothing at end of output.
  std::optional<std::string> readLine(std::chrono::seconds limit = std::chrono::seconds(30));
  // The next line parsed as JSON (fails the test when it is not JSON).
  std::optional<Json> readJson(std::chrono::seconds limit = std::chrono::seconds(30));
  // Closes standard input, reads the rest of both outputs and waits for the exit.
  Exit finish();
  // Reads the rest of both outputs and waits for the exit, leaving standard input as it is.
  Exit drain();
  const std::string& rest() const { return rest_; }
  const std::string& errors() const { return err_; }
  int pid() const { return pid_; }

 private:
  bool fillOut(std::chrono::seconds limit);
  int pid_ = -1;
  int in_ = -1, out_ = -1, errFd_ = -1;
  std::string buffer_;
  std::string rest_;
  std::string err_;
  bool outEof_ = false;
  std::optional<Exit> exit_;
  std::unique_ptr<ProtocolCheck> check_;  // the protocol's schemas, for the helpers
};

struct Run {
  Exit exit;
  std::string out;
  std::string err;
  std::vector<std::string> lines() const;
};

// Starts the helper, writes all of `input` (then closes standard input), collects both outputs.
Run run(const std::string& program, const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
        std::string_view input);

// Runs the request loop of `program` on `world` with the one request line: expects it to exit with
// status 0 after one reply line, and gives that line's JSON (null when there is none).
Json replyTo(const std::string& program, const Json& world, const Json& request);

}  // namespace e2e
