// Checks every line an end-to-end test exchanges with a helper against the protocol's schemas
// (docs/schema/), so the schemas and the helpers cannot drift apart. Child (child.h) feeds it
// what it writes and reads; a line that breaks the protocol fails the running test.
//
// - desk-helper: every reply must match the reply schema of the operation it answers (replies are
//   paired with requests by order and id); a request its schema rejects must not be answered "ok".
// - desk-helper --live-window: every line must be a frame line.
// - pim-helper: the answer must match the command's answer schema; an argument object the
//   command's schema rejects must be answered with an error.
// - voice-helper dictation: every line must be an event line. The live clip's output is plain text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

class ProtocolCheck {
 public:
  virtual ~ProtocolCheck() = default;
  // Bytes about to be written to the helper's standard input.
  virtual void written(std::string_view bytes) = 0;
  // Standard input is being closed.
  virtual void closed() = 0;
  // One line the helper wrote to standard output, without its line feed.
  virtual void read(const std::string& line) = 0;

  // The check for a program (by its file name) started with `args`; nothing for other programs.
  static std::unique_ptr<ProtocolCheck> forProgram(const std::string& program, const std::vector<std::string>& args);
};

}  // namespace e2e
