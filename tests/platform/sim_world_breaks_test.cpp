// Where `sim-world check` says a broken world text broke, against nlohmann/json's own reading of
// the whole text event by event. The check follows the text with a small reader of its own and
// words the common breaks itself, asking nlohmann/json's reader only about the rest; its path,
// message, byte, line and column must be the ones the whole reading gives, for every break.
#include "platform/json.h"
#include "tools/sim-world/check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

// The reference: nlohmann/json's reader over the whole text, event by event, keeping the path of
// the member it is in and, at the break, its message with the byte.
class WholeReading : public nlohmann::json_sax<Json> {
 public:
  std::string path() const {
    std::string out = "$";
    for (const auto& step : steps_) {
      if (const auto* k = std::get_if<std::string>(&step))
        out.append(".").append(*k);
      else if (std::get<std::size_t>(step) > 0)
        out.append("[").append(std::to_string(std::get<std::size_t>(step) - 1)).append("]");
    }
    return out;
  }
  std::string error;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(std::string()); }
  bool key(string_t& k) override {
    steps_.back() = k;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(std::size_t{0}); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
    value();  // in an array, the break is in the entry after the last complete one
    std::string what = e.what();
    if (auto p = what.find("] "); p != std::string::npos) what.erase(0, p + 2);
    error = "not valid JSON at byte " + std::to_string(position) + " (" + what + ")";
    return false;
  }

 private:
  using Step = std::variant<std::string, std::size_t>;  // the member's key, or the entry's index + 1
  bool value() {
    if (!steps_.empty())
      if (auto* i = std::get_if<std::size_t>(&steps_.back())) ++*i;
    return true;
  }
  bool open(Step step) {
    if (steps_.size() >= json::maxDepth) {
      error = "nested deeper than " + std::to_string(json::maxDepth) + " levels";
      return false;
    }
    value();
    steps_.push_back(std::move(step));
    return true;
  }
  bool close() {
    steps_.pop_back();
    return true;
  }
  std::vector<Step> steps_;
};

bool deeperThan(const Json& v, std::size_t levels) {
  if (!v.is_structured()) return false;
  if (levels == 0) return true;
  for (const auto& item : v)
    if (deeperThan(item, levels - 1)) return true;
  return false;
}

// The break the whole reading finds, when the helpers' reader refuses the text or it is nested too
// deep for them; nothing for a text both read.
std::optional<simworld::Problem> referenceBreak(std::string_view text) {
  const auto parsed = json::parse(text);
  if (parsed && !deeperThan(*parsed, json::maxDepth)) return std::nullopt;
  WholeReading reading;
  if (Json::sax_parse(text, &reading, nlohmann::detail::input_format_t::json, true, false)) return std::nullopt;
  return simworld::Problem{reading.path(), reading.error};
}

// Counts the texts compared and fails on the first that differs, showing it.
struct Comparison {
  std::size_t breaks = 0;
  bool same(const std::string& text) {
    const auto expected = referenceBreak(text);
    const auto problems = simworld::check(text);
    if (!expected) {
      for (const auto& p : problems)
        if (p.message.rfind("not valid JSON at byte", 0) == 0) {
          ADD_FAILURE() << "a break in a text the whole reading takes: " << p.message << "\n" << text;
          return false;
        }
      return true;
    }
    ++breaks;
    if (problems.size() == 1 && problems[0].path == expected->path && problems[0].message == expected->message &&
        !problems[0].warning)
      return true;
    ADD_FAILURE() << "expected " << expected->path << ": " << expected->message << "\ngot "
                  << (problems.empty() ? std::string("no problem") : problems[0].path + ": " + problems[0].message)
                  << " (" << problems.size() << " problems)\nin " << text;
    return false;
  }
};

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sound worlds to break: the fuzz seeds and the demo's worlds.
std::vector<std::string> soundWorlds() {
  std::vector<std::string> worlds;
  for (const char* folder : {"/fuzz/corpus/simworld_check", "/demo"})
    for (const auto& f : std::filesystem::directory_iterator(std::string(SOURCE_ROOT) + folder))
      if (f.is_regular_file() && (f.path().extension() == ".json" || f.path().extension().empty()))
        worlds.push_back(fileText(f.path()));
  std::sort(worlds.begin(), worlds.end());
  worlds.erase(std::unique(worlds.begin(), worlds.end()), worlds.end());
  return worlds;
}

// Bytes that start, end or break each kind of token, and bytes the reader refuses or decodes.
constexpr std::string_view breakers =
    "\"\\,:[]{}\n\t \x01\x7f\xff\xc3\xed\xf4"
    "0-+.eEtfnu/xZ";

TEST(SimWorldBreaks, EveryCutOfASoundWorldBreaksWhereTheWholeReadingBreaks) {
  Comparison compare;
  for (const std::string& world : soundWorlds())
    for (std::size_t n = 0; n < world.size(); ++n)
      if (!compare.same(world.substr(0, n))) return;
  EXPECT_GT(compare.breaks, 10000u);
}

TEST(SimWorldBreaks, AByteReplacedOrInsertedBreaksWhereTheWholeReadingBreaks) {
  Comparison compare;
  for (const std::string& world : soundWorlds()) {
    // Some 300 positions of each world, spread over it: each kind of token and each place in
    // one is still met many times over.
    const std::size_t stride = std::max<std::size_t>(1, world.size() / 300);
    for (std::size_t at = 0; at < world.size(); at += stride)
      for (const char b : breakers) {
        std::string replaced = world;
        replaced[at] = b;
        if (!compare.same(replaced)) return;
        std::string inserted = world;
        inserted.insert(at, 1, b);
        if (!compare.same(inserted)) return;
      }
  }
  EXPECT_GT(compare.breaks, 2000u);
}

TEST(SimWorldBreaks, EscapesNumbersAndNestingBreakWhereTheWholeReadingBreaks) {
  Comparison compare;
  const std::string deep(json::maxDepth + 1, '[');
  const std::string cases[] = {
      R"({"a\u00e9b": [1, 2,]})",
      R"({"\ud83d\ude00": tru})",
      R"({"\ud83d": 1})",
      R"({"\ud83dx": 1})",
      R"({"\uDC00": 1})",
      R"({"a\q": 1})",
      R"({"a\u12": 1})",
      R"({"k": "\u00zz"})",
      "{\"k\": \"\xc3\"}",
      "{\"k\": \"\xe0\x80\x80\"}",
      "{\"k\": \"\xed\xa0\x80\"}",
      "{\"k\": \"\xf4\x90\x80\x80\"}",
      R"({"n": -})",
      R"({"n": 01})",
      R"({"n": 1.})",
      R"({"n": 1e})",
      R"({"n": 1e+})",
      R"({"n": -0.5e-3x})",
      R"({"n": 18446744073709551616})",
      R"({"n": -9223372036854775809})",
      R"({"n": 1e309})",
      R"({"n": -1e309, "m": 1})",
      R"([[[]], [{}], [1, {"a": [2, 3 4]}]])",
      R"({"a": {"b": {"c": [true, false, nul]}}})",
      R"({"a": 1} {"b": 2})",
      R"({"a": 1}])",
      "[1, 2]\n\n  x",
      "\xEF\xBB\xBF",
      "\xEF\xBB",
      "",
      "   ",
      "/* a comment */ {}",
      deep,
      deep + std::string(json::maxDepth + 1, ']'),
      std::string("{\"a\": ").append(json::maxDepth, '[').append(json::maxDepth, ']').append("}"),
  };
  for (const std::string& text : cases) compare.same(text);
  EXPECT_GT(compare.breaks, 30u);
}

}  // namespace
