// Statement helpers of the Messages store: compiling a statement, binding its parameters and
// reading a row's columns as values.
#pragma once

#include "pim/messages.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace MessagesApp {

struct Finalize {
  void operator()(sqlite3_stmt* s) const;
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// The compiled statement, or nothing when the store refuses it (a table or an index it names is
// missing, the text is not SQL).
Statement prepare(sqlite3* db, std::string_view sql);

// Binds the parameters to ?1, ?2, … in order; those beyond the statement's own are dropped.
void bind(sqlite3_stmt* s, const std::vector<Parameter>& parameters);

// The first `n` columns of the statement's current row.
Row rowValues(sqlite3_stmt* s, int n);

// The value as a text, or nothing when it is of another storage class.
inline std::optional<std::string> textValue(const Value& v) {
  if (const auto* t = std::get_if<std::string>(&v)) return *t;
  return std::nullopt;
}

}  // namespace MessagesApp
