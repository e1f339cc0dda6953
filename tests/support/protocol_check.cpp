#include "tests/support/protocol_check.h"

#include "platform/json.h"
#include "tests/support/json_schema.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <mutex>

namespace e2e {
namespace {

std::optional<Json> parsed(std::string_view line) {
  Json j = Json::parse(line, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

void expectValid(const Json& value, const std::string& ref, const std::string& line) {
  for (const auto& e : schema::protocol().check(value, ref))
    ADD_FAILURE() << "line breaks " << ref << ": " << e << "\n  " << line;
}

bool valid(const Json& value, const std::string& ref) { return schema::protocol().check(value, ref).empty(); }

// Splits what is written into lines, as the helpers read them (LF, or CR LF, ends a line; the
// last line needs no end).
class Lines {
 public:
  void add(std::string_view bytes, std::deque<std::string>& out) {
    partial_.append(bytes);
    std::size_t start = 0;
    for (std::size_t nl; (nl = partial_.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::string line = partial_.substr(start, nl - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(std::move(line));
    }
    partial_.erase(0, start);
  }
  void close(std::deque<std::string>& out) {
    if (!partial_.empty()) out.push_back(std::move(partial_));
    partial_.clear();
  }

 private:
  std::string partial_;
};

class DeskCheck final : public ProtocolCheck {
 public:
  void written(std::string_view bytes) override {
    std::lock_guard<std::mutex> g(m_);
    lines_.add(bytes, pending_);
  }
  void closed() override {
    std::lock_guard<std::mutex> g(m_);
    lines_.close(pending_);
  }
  void read(const std::string& line) override {
    std::lock_guard<std::mutex> g(m_);
    auto reply = parsed(line);
    if (!reply || !reply->is_object()) {
      ADD_FAILURE() << "desk-helper wrote a line that is not a JSON object: " << line;
      return;
    }
    expectValid(*reply, "desk-reply.json", line);
    const Json id = reply->value("id", Json());
    // Lines before the one this reply answers got no reply (they were dropped).
    while (!pending_.empty()) {
      std::string request = std::move(pending_.front());
      pending_.pop_front();
      auto r = parsed(request);
      if (!r || !r->is_object() || !r->contains("id") || (*r)["id"] != id) continue;
      const Json& op = (*r)["op"];
      std::string name = op.is_string() ? op.get<std::string>() : "";
      const std::string ref = "desk-reply.json#/$defs/" + (schemaOps(name) ? name : std::string("unsupported"));
      expectValid(*reply, ref, line);
      if (!valid(*r, "desk-request.json") && reply->value("status", "") == "ok")
        ADD_FAILURE() << "a request off the request schema was answered ok:\n  " << request << "\n  " << line;
      return;
    }
    ADD_FAILURE() << "desk-helper answered no request written: " << line;
  }

 private:
  static bool schemaOps(const std::string& name) {
    for (const char* op : {"application", "front", "restore", "haptic", "hit", "windows", "fill", "highlight",
                           "focusedApp", "switchApp", "openMaps"})
      if (name == op) return true;
    return false;
  }
  std::mutex m_;
  Lines lines_;
  std::deque<std::string> pending_;
};

// Lines that must each match one schema (frame lines, voice events).
class EachLineCheck final : public ProtocolCheck {
 public:
  EachLineCheck(std::string program, std::string ref) : program_(std::move(program)), ref_(std::move(ref)) {}
  void written(std::string_view) override {}
  void closed() override {}
  void read(const std::string& line) override {
    auto j = parsed(line);
    if (!j) {
      ADD_FAILURE() << program_ << " wrote a line that is not JSON: " << line;
      return;
    }
    expectValid(*j, ref_, line);
  }

 private:
  std::string program_, ref_;
};

class PimCheck final : public ProtocolCheck {
 public:
  explicit PimCheck(const std::vector<std::string>& args) {
    if (args.size() == 2) {
      file_ = "pim-" + args[0] + ".json#/$defs/";
      command_ = args[1];
    }
  }
  void written(std::string_view bytes) override {
    std::lock_guard<std::mutex> g(m_);
    input_.append(bytes);
  }
  void closed() override {}
  void read(const std::string& line) override {
    std::lock_guard<std::mutex> g(m_);
    auto answer = parsed(line);
    if (!answer) {
      ADD_FAILURE() << "pim-helper wrote a line that is not JSON: " << line;
      return;
    }
    expectValid(*answer, "pim-answer.json#/$defs/any", line);
    const std::string answerRef = file_ + command_ + "-answer";
    if (file_.empty() || !schema::protocol().has(answerRef)) {
      expectValid(*answer, "pim-answer.json#/$defs/frameError", line);
      return;
    }
    expectValid(*answer, answerRef, line);
    // Empty input is the empty object.
    auto arguments = input_.empty() ? std::optional<Json>(Json::object()) : parsed(input_);
    const bool accepted = arguments && valid(*arguments, "pim-answer.json#/$defs/arguments") &&
                          valid(*arguments, file_ + command_ + "-arguments");
    if (!accepted && !answer->contains("error"))
      ADD_FAILURE() << "arguments off the " << command_ << " schema were answered ok:\n  " << input_ << "\n  " << line;
  }

 private:
  std::mutex m_;
  std::string file_, command_, input_;
};

}  // namespace

std::unique_ptr<ProtocolCheck> ProtocolCheck::forProgram(const std::string& program,
                                                         const std::vector<std::string>& args) {
  const std::string name = std::filesystem::path(program).filename().string();
  if (name == "desk-helper") {
    if (args.size() == 3 && args[0] == "--live-window") return std::make_unique<EachLineCheck>(name, "desk-frame.json");
    return std::make_unique<DeskCheck>();
  }
  if (name == "pim-helper") return std::make_unique<PimCheck>(args);
  if (name == "voice-helper") {
    if (args.size() == 2 && args[0] == "--live") return nullptr;  // a plain transcript line
    return std::make_unique<EachLineCheck>(name, "voice-event.json");
  }
  return nullptr;
}

}  // namespace e2e
