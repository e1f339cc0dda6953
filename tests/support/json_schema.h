// A small JSON Schema (draft 2020-12) validator over nlohmann/json, for the subset the protocol
// schemas under docs/schema/ use. A schema keyword outside that subset is an error of the schema,
// never silently ignored, so a schema cannot promise more than is checked.
#pragma once

#include "platform/json.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace schema {

class Validator {
 public:
  // Loads every *.json file of `folder`; each is addressed by its file name ("desk-reply.json").
  explicit Validator(const std::string& folder);
  // Schemas given directly (unit tests): file name -> schema.
  explicit Validator(std::map<std::string, Json> documents);

  // What is wrong with `value` against the schema at `ref` ("file.json" or
  // "file.json#/$defs/name"); empty when it is valid.
  std::vector<std::string> check(const Json& value, std::string_view ref) const;

  // True when `ref` names a schema that exists.
  bool has(std::string_view ref) const;

 private:
  struct Place {
    const std::string* file;
    const Json* schema;
  };
  Place resolve(const std::string& file, std::string_view ref) const;
  void validate(const Json& value, const Place& at, const std::string& where, std::vector<std::string>& errors,
                int depth) const;
  bool valid(const Json& value, const Place& at, int depth) const;

  std::map<std::string, Json> documents_;
};

// The process-wide validator over docs/schema/.
const Validator& protocol();

}  // namespace schema
