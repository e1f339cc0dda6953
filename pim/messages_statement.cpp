#include "pim/messages_statement.h"

#include "platform/text.h"

#include <sqlite3.h>

namespace MessagesApp {
namespace {

// Text of a column as the system's string from C text makes it: up to the first NUL, with
// ill-formed UTF-8 repaired to U+FFFD.
std::string columnText(const unsigned char* t) {
  std::string s(reinterpret_cast<const char*>(t));
  if (text::isValidUtf8(s)) return s;
  std::string repaired;
  text::forEachScalar(s, [&](char32_t c) { text::appendUtf8(repaired, c); });
  return repaired;
}

Value columnValue(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(s, i);
    case SQLITE_TEXT: {
      const unsigned char* t = sqlite3_column_text(s, i);
      if (t == nullptr) return std::monostate{};
      return columnText(t);
    }
    case SQLITE_BLOB: {
      const void* p = sqlite3_column_blob(s, i);
      const int n = sqlite3_column_bytes(s, i);
      if (n <= 0) return Blob{};
      if (p == nullptr) return std::monostate{};
      const auto* bytes = static_cast<const unsigned char*>(p);
      return Blob(bytes, bytes + n);
    }
    default:
      return std::monostate{};
  }
}

}  // namespace

void Finalize::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

Statement prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return nullptr;
  }
  return Statement(s);
}

void bind(sqlite3_stmt* s, const std::vector<Parameter>& parameters) {
  const int count = sqlite3_bind_parameter_count(s);
  for (int i = 0; i < static_cast<int>(parameters.size()) && i < count; ++i) {
    const Parameter& p = parameters[static_cast<std::size_t>(i)];
    if (const auto* v = std::get_if<std::int64_t>(&p)) {
      sqlite3_bind_int64(s, i + 1, *v);
    } else if (const auto* t = std::get_if<std::string>(&p)) {
      // Bound with its length: a text holding U+0000 must not match the text cut at it.
      sqlite3_bind_text(s, i + 1, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(s, i + 1);
    }
  }
}

Row rowValues(sqlite3_stmt* s, int n) {
  Row row;
  row.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) row.push_back(columnValue(s, i));
  return row;
}

}  // namespace MessagesApp
