/*
 * Turns names and SQL fragments into DDL statements and answers existence questions from SQLite's
 * own catalogue. Identifiers pass through the check in id() before they enter the text, as SQL
 * cannot bind them, while the two lookups bind names as values. Adding and dropping a column look
 * first and act second, so a repeated call changes nothing.
 */
#include "data/schema/schema_helpers.h"

#include "data/sqlite/sqlite_connection.h"
#include "data/sqlite/sqlite_error.h"

namespace zv {

namespace {

const QString& id(const QString& name) { return SqliteConnection::checkedIdentifier(name); }

}  // namespace

void createTable(SqliteConnection& db, const QString& name, const QString& body, IfNotExists ifNotExists) {
  // With Yes an existing table is left as it is, even when its columns differ from the body.
  const QString clause = ifNotExists == IfNotExists::Yes ? QStringLiteral("IF NOT EXISTS ") : QString();
  db.execute(QStringLiteral("CREATE TABLE %1%2 (\n%3\n)").arg(clause, id(name), body));
}

void createIndex(SqliteConnection& db, const QString& name, const QString& table, const QString& columns,
                 IfNotExists ifNotExists, bool unique, const QString& where) {
  // One arg call with several strings substitutes in a single pass, so a percent sign inside an
  // argument is not taken for a placeholder.
  QString sql = QStringLiteral("CREATE %1INDEX %2%3 ON %4 (%5)")
                    .arg(unique ? QStringLiteral("UNIQUE ") : QString(),
                         ifNotExists == IfNotExists::Yes ? QStringLiteral("IF NOT EXISTS ") : QString(), id(name),
                         id(table), columns);
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  db.execute(sql);
}

bool tableExists(SqliteConnection& db, const QString& table) {
  return db.queryValue(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=? LIMIT 1"), {table})
      .isValid();
}

bool columnExists(SqliteConnection& db, const QString& table, const QString& column) {
  // pragma_table_info takes the table name as a bound argument.
  return db.queryValue(QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = ? LIMIT 1"),
                       {table, column})
      .isValid();
}

bool addColumnIfMissing(SqliteConnection& db, const QString& table, const QString& column,
                        const QString& definition) {
  if (!tableExists(db, table)) {
    throw SqliteError(1, 1, QStringLiteral("no such table: %1").arg(table));
  }
  if (columnExists(db, table, column)) return false;
  db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(id(table), id(column), definition));
  return true;
}

bool dropColumnIfExists(SqliteConnection& db, const QString& table, const QString& column) {
  // A missing table also ends here with false, unlike in addColumnIfMissing, which throws.
  if (!columnExists(db, table, column)) return false;
  db.execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(id(table), id(column)));
  return true;
}

}  // namespace zv
