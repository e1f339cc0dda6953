/* The floor pim-helper is measured against: a minimal program that reads standard input, opens the
 * store read-only, probes it and, for "recent", reads the rows of one statement given by name,
 * then writes one JSON line. Plain C, SQLite linked in statically, nothing else.
 *
 *   pim_floor <store> access
 *   pim_floor <store> <plan> <rows> [chat guid]     plan: newest | chat | joindate | chatindex
 *
 * It stops after <rows> rows that carry a text or a body, about as many as pim-helper reads to
 * answer that many records. */
#include <sqlite3.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char* const columns =
    "SELECT m.guid, m.text, m.attributedBody, m.is_from_me, m.date, m.service, h.id,"
    " c.guid, c.display_name, c.chat_identifier ";
static const char* const member =
    " AND (m.is_from_me = 1 OR EXISTS (SELECT 1 FROM chat_handle_join member"
    " WHERE member.chat_id = c.ROWID AND member.handle_id = m.handle_id))";

int main(int argc, char** argv) {
  char buffer[4096];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  if (argc < 3) return 2;
  sqlite3* db = NULL;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK ||
      sqlite3_exec(db, "SELECT 1 FROM message LIMIT 1", NULL, NULL, NULL) != SQLITE_OK) {
    fputs("{\"error\":\"denied\"}\n", stdout);
    return 0;
  }
  if (strcmp(argv[2], "access") == 0) {
    fputs("{\"ok\":true}\n", stdout);
    sqlite3_close(db);
    return 0;
  }
  char sql[2048];
  if (argc < 4) return 2;
  const long wanted = atol(argv[3]);
  const int oneChat = argc > 4;
  if (strcmp(argv[2], "newest") == 0) {
    snprintf(sql, sizeof sql,
             "%s FROM message m INDEXED BY message_idx_date CROSS JOIN chat_message_join j ON j.message_id = m.ROWID"
             " CROSS JOIN chat c ON c.ROWID = j.chat_id LEFT JOIN handle h ON h.ROWID = m.handle_id"
             " WHERE %s m.item_type = 0 AND m.associated_message_type = 0 %s"
             " ORDER BY m.date DESC LIMIT 500",
             columns, oneChat ? "c.guid = ?1 AND" : "", oneChat ? member : "");
  } else if (strcmp(argv[2], "chat") == 0) {
    snprintf(sql, sizeof sql,
             "%s FROM chat c CROSS JOIN chat_message_join j ON j.chat_id = c.ROWID"
             " CROSS JOIN message m ON m.ROWID = j.message_id LEFT JOIN handle h ON h.ROWID = m.handle_id"
             " WHERE c.guid = ?1 AND m.item_type = 0 AND m.associated_message_type = 0 %s"
             " ORDER BY m.date DESC LIMIT 500",
             columns, member);
  } else if (strcmp(argv[2], "joindate") == 0) {
    /* Trusts chat_message_join.message_date to equal message.date, as the store's trigger keeps it. */
    snprintf(sql, sizeof sql,
             "%s FROM chat c CROSS JOIN chat_message_join j INDEXED BY chat_message_join_idx_message_date_id_chat_id"
             " ON j.chat_id = c.ROWID CROSS JOIN message m ON m.ROWID = j.message_id"
             " LEFT JOIN handle h ON h.ROWID = m.handle_id"
             " WHERE c.guid = ?1 AND m.item_type = 0 AND m.associated_message_type = 0 %s"
             " ORDER BY j.message_date DESC LIMIT 500",
             columns, member);
  } else if (strcmp(argv[2], "chatindex") == 0) {
    /* The chat's row first, then the date index alone, each entry probed in the chat's join rows:
     * only the chat's own messages are read. */
    snprintf(sql, sizeof sql,
             "%s FROM chat c CROSS JOIN message d INDEXED BY message_idx_date"
             " CROSS JOIN chat_message_join j ON j.chat_id = c.ROWID AND j.message_id = d.ROWID"
             " CROSS JOIN message m ON m.ROWID = d.ROWID LEFT JOIN handle h ON h.ROWID = m.handle_id"
             " WHERE c.guid = ?1 AND m.item_type = 0 AND m.associated_message_type = 0 %s"
             " ORDER BY d.date DESC LIMIT 500",
             columns, member);
  } else {
    return 2;
  }
  sqlite3_stmt* s = NULL;
  if (sqlite3_prepare_v2(db, sql, -1, &s, NULL) != SQLITE_OK) {
    fputs("{\"error\":\"failed\"}\n", stdout);
    return 0;
  }
  if (oneChat) sqlite3_bind_text(s, 1, argv[4], -1, SQLITE_TRANSIENT);
  long rows = 0;
  long usable = 0;
  size_t bytes = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    for (int i = 0; i < 10; ++i) {
      if (sqlite3_column_type(s, i) == SQLITE_BLOB) {
        sqlite3_column_blob(s, i);
        bytes += (size_t)sqlite3_column_bytes(s, i);
      } else if (sqlite3_column_type(s, i) == SQLITE_TEXT) {
        sqlite3_column_text(s, i);
        bytes += (size_t)sqlite3_column_bytes(s, i);
      }
    }
    ++rows;
    if (sqlite3_column_type(s, 1) != SQLITE_NULL || sqlite3_column_type(s, 2) != SQLITE_NULL) {
      if (++usable >= wanted) break;
    }
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  printf("{\"ok\":%ld,\"bytes\":%zu}\n", rows, bytes);
  return 0;
}
