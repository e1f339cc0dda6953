#include "tests/support/json_schema.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

#ifndef SCHEMA_DIR
#error SCHEMA_DIR names docs/schema
#endif

namespace schema {
namespace {

// Deepest $ref chain followed; a schema that recurses further is taken as broken.
constexpr int maxDepth = 64;

// Keywords that only describe (no effect on validity).
const std::set<std::string, std::less<>> annotations = {"$schema",          "$id",        "$comment", "title",
                                                        "description",      "$defs",      "examples", "default",
                                                        "contentMediaType", "deprecated", "readOnly", "writeOnly"};

// Keywords this validator checks.
const std::set<std::string, std::less<>> checked = {"$ref",
                                                    "type",
                                                    "enum",
                                                    "const",
                                                    "properties",
                                                    "required",
                                                    "additionalProperties",
                                                    "items",
                                                    "prefixItems",
                                                    "minItems",
                                                    "maxItems",
                                                    "minimum",
                                                    "maximum",
                                                    "exclusiveMinimum",
                                                    "exclusiveMaximum",
                                                    "minLength",
                                                    "maxLength",
                                                    "pattern",
                                                    "anyOf",
                                                    "oneOf",
                                                    "allOf",
                                                    "not",
                                                    "if",
                                                    "then",
                                                    "else",
                                                    "minProperties",
                                                    "maxProperties",
                                                    "contentEncoding"};

bool isInteger(const Json& v) {
  if (v.is_number_integer()) return true;
  if (!v.is_number_float()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && std::floor(d) == d;
}

bool hasType(const Json& v, std::string_view type) {
  if (type == "object") return v.is_object();
  if (type == "array") return v.is_array();
  if (type == "string") return v.is_string();
  if (type == "boolean") return v.is_boolean();
  if (type == "null") return v.is_null();
  if (type == "number") return v.is_number();
  if (type == "integer") return isInteger(v);
  throw std::runtime_error("unknown type in a schema: " + std::string(type));
}

// Length in code points, as the schema language counts a string.
std::size_t codePoints(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Standard Base64 with padding and no line breaks (RFC 4648), checked without a regular
// expression: frame lines carry pictures of hundreds of kilobytes.
bool isBase64(const std::string& s) {
  if (s.size() % 4 != 0) return false;
  auto digit = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
  };
  std::size_t end = s.size();
  if (end >= 1 && s[end - 1] == '=') --end;
  if (end >= 1 && end + 1 == s.size() && s[end - 1] == '=') --end;
  for (std::size_t i = 0; i < end; ++i)
    if (!digit(s[i])) return false;
  return true;
}

std::string shown(const Json& v) {
  std::string s = v.dump(-1, ' ', false, Json::error_handler_t::replace);
  return s.size() > 120 ? s.substr(0, 117) + "..." : s;
}

// Unescapes one JSON pointer token.
std::string token(std::string_view t) {
  std::string out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '~' && i + 1 < t.size()) {
      out += t[i + 1] == '1' ? '/' : '~';
      ++i;
    } else {
      out += t[i];
    }
  }
  return out;
}

Json load(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream buf;
  buf << in.rdbuf();
  Json j = Json::parse(buf.str(), nullptr, false);
  if (j.is_discarded()) throw std::runtime_error("not JSON: " + p.string());
  return j;
}

}  // namespace

Validator::Validator(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".json") documents_[entry.path().filename().string()] = load(entry.path());
  }
}

Validator::Validator(std::map<std::string, Json> documents) : documents_(std::move(documents)) {}

Validator::Place Validator::resolve(const std::string& file, std::string_view ref) const {
  const auto hash = ref.find('#');
  std::string name = std::string(ref.substr(0, hash));
  if (name.empty()) name = file;
  auto doc = documents_.find(name);
  if (doc == documents_.end()) throw std::runtime_error("no schema " + name);
  const Json* at = &doc->second;
  std::string_view pointer = hash == std::string_view::npos ? std::string_view() : ref.substr(hash + 1);
  while (!pointer.empty()) {
    if (pointer.front() != '/') throw std::runtime_error("bad reference " + std::string(ref));
    pointer.remove_prefix(1);
    const auto slash = pointer.find('/');
    const std::string key = token(pointer.substr(0, slash));
    pointer = slash == std::string_view::npos ? std::string_view() : pointer.substr(slash);
    if (!at->is_object() || !at->contains(key)) throw std::runtime_error("no schema at " + std::string(ref));
    at = &(*at)[key];
  }
  return {&doc->first, at};
}

bool Validator::has(std::string_view ref) const {
  try {
    resolve("", ref);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::vector<std::string> Validator::check(const Json& value, std::string_view ref) const {
  std::vector<std::string> errors;
  validate(value, resolve("", ref), "", errors, 0);
  return errors;
}

bool Validator::valid(const Json& value, const Place& at, int depth) const {
  std::vector<std::string> errors;
  validate(value, at, "", errors, depth);
  return errors.empty();
}

void Validator::validate(const Json& v, const Place& at, const std::string& where, std::vector<std::string>& errors,
                         int depth) const {
  if (depth > maxDepth) throw std::runtime_error("schema references nest too deep");
  const Json& s = *at.schema;
  if (s.is_boolean()) {
    if (!s.get<bool>()) errors.push_back(where + ": nothing is allowed here");
    return;
  }
  if (!s.is_object()) throw std::runtime_error("a schema is an object or a boolean");
  auto fail = [&](const std::string& what) { errors.push_back((where.empty() ? "(line)" : where) + ": " + what); };
  auto sub = [&](const Json& schema) { return Place{at.file, &schema}; };

  for (auto it = s.begin(); it != s.end(); ++it) {
    if (!annotations.count(it.key()) && !checked.count(it.key()))
      throw std::runtime_error("schema keyword not supported: " + it.key());
  }
  if (auto r = s.find("$ref"); r != s.end())
    validate(v, resolve(*at.file, r->get<std::string>()), where, errors, depth + 1);
  if (auto t = s.find("type"); t != s.end()) {
    bool any = false;
    if (t->is_string())
      any = hasType(v, t->get<std::string>());
    else
      for (const auto& one : *t) any = any || hasType(v, one.get<std::string>());
    if (!any) fail("expected type " + t->dump() + ", got " + shown(v));
  }
  if (auto e = s.find("enum"); e != s.end()) {
    bool found = false;
    for (const auto& one : *e) found = found || one == v;
    if (!found) fail(shown(v) + " is not one of " + e->dump());
  }
  if (auto c = s.find("const"); c != s.end() && *c != v) fail(shown(v) + " is not " + c->dump());

  if (v.is_number()) {
    const double d = v.get<double>();
    if (auto m = s.find("minimum"); m != s.end() && d < m->get<double>()) fail(shown(v) + " below " + m->dump());
    if (auto m = s.find("maximum"); m != s.end() && d > m->get<double>()) fail(shown(v) + " above " + m->dump());
    if (auto m = s.find("exclusiveMinimum"); m != s.end() && d <= m->get<double>())
      fail(shown(v) + " not above " + m->dump());
    if (auto m = s.find("exclusiveMaximum"); m != s.end() && d >= m->get<double>())
      fail(shown(v) + " not below " + m->dump());
  }
  if (v.is_string()) {
    const auto& str = v.get_ref<const std::string&>();
    const std::size_t n = codePoints(str);
    if (auto m = s.find("minLength"); m != s.end() && n < m->get<std::size_t>()) fail("text shorter than " + m->dump());
    if (auto m = s.find("maxLength"); m != s.end() && n > m->get<std::size_t>()) fail("text longer than " + m->dump());
    // Checked as an assertion here (the language leaves it an annotation): only "base64" is known.
    if (auto c = s.find("contentEncoding"); c != s.end()) {
      if (*c != "base64") throw std::runtime_error("content encoding not supported: " + c->dump());
      if (!isBase64(str)) fail("not standard Base64 text");
    }
    if (auto p = s.find("pattern"); p != s.end() && !std::regex_search(str, std::regex(p->get<std::string>())))
      fail(shown(v) + " does not match " + p->dump());
  }
  if (v.is_array()) {
    if (auto m = s.find("minItems"); m != s.end() && v.size() < m->get<std::size_t>())
      fail("fewer items than " + m->dump());
    if (auto m = s.find("maxItems"); m != s.end() && v.size() > m->get<std::size_t>())
      fail("more items than " + m->dump());
    std::size_t first = 0;
    if (auto p = s.find("prefixItems"); p != s.end()) {
      for (; first < p->size() && first < v.size(); ++first)
        validate(v[first], sub((*p)[first]), where + "[" + std::to_string(first) + "]", errors, depth);
      first = p->size();
    }
    if (auto items = s.find("items"); items != s.end()) {
      for (std::size_t i = first; i < v.size(); ++i)
        validate(v[i], sub(*items), where + "[" + std::to_string(i) + "]", errors, depth);
    }
  }
  if (v.is_object()) {
    if (auto m = s.find("minProperties"); m != s.end() && v.size() < m->get<std::size_t>())
      fail("fewer keys than " + m->dump());
    if (auto m = s.find("maxProperties"); m != s.end() && v.size() > m->get<std::size_t>())
      fail("more keys than " + m->dump());
    if (auto r = s.find("required"); r != s.end()) {
      for (const auto& key : *r)
        if (!v.contains(key.get<std::string>())) fail("missing key " + key.dump());
    }
    const auto props = s.find("properties");
    const auto extra = s.find("additionalProperties");
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string path = where + "." + it.key();
      if (props != s.end() && props->contains(it.key()))
        validate(it.value(), sub((*props)[it.key()]), path, errors, depth);
      else if (extra != s.end())
        validate(it.value(), sub(*extra), path, errors, depth);
    }
  }

  if (auto all = s.find("allOf"); all != s.end())
    for (const auto& one : *all) validate(v, sub(one), where, errors, depth);
  if (auto any = s.find("anyOf"); any != s.end()) {
    bool ok = false;
    for (const auto& one : *any) ok = ok || valid(v, sub(one), depth);
    if (!ok) fail(shown(v) + " matches none of anyOf");
  }
  if (auto one = s.find("oneOf"); one != s.end()) {
    int matched = 0;
    for (const auto& each : *one) matched += valid(v, sub(each), depth) ? 1 : 0;
    if (matched != 1) fail(shown(v) + " matches " + std::to_string(matched) + " of oneOf, not exactly one");
  }
  if (auto n = s.find("not"); n != s.end() && valid(v, sub(*n), depth)) fail(shown(v) + " matches what is excluded");
  if (auto i = s.find("if"); i != s.end()) {
    const bool holds = valid(v, sub(*i), depth);
    if (auto t = s.find("then"); holds && t != s.end()) validate(v, sub(*t), where, errors, depth);
    if (auto e = s.find("else"); !holds && e != s.end()) validate(v, sub(*e), where, errors, depth);
  }
}

const Validator& protocol() {
  static const Validator v(SCHEMA_DIR);
  return v;
}

}  // namespace schema
