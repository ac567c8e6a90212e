#pragma once

#include <QString>

namespace zv {

class SqliteConnection;

// Small idempotent helpers of the schema creators and migration steps.
// Table, column and index names are checked to be plain identifiers (they
// come from the code's own constants); definitions and bodies are constant
// SQL text of the schema code.

enum class IfNotExists { No, Yes };
// The later features' tables: made where an older database lacks them.
inline constexpr auto kIfMissing = IfNotExists::Yes;

// CREATE TABLE [IF NOT EXISTS] name (body)
void createTable(SqliteConnection& db, const QString& name, const QString& body, IfNotExists ifNotExists);
// CREATE [UNIQUE] INDEX [IF NOT EXISTS] name ON table (columns) [WHERE where]
void createIndex(SqliteConnection& db, const QString& name, const QString& table, const QString& columns,
                 IfNotExists ifNotExists, bool unique = false, const QString& where = {});

// Whether a table of that name exists.
bool tableExists(SqliteConnection& db, const QString& table);
// Whether `table` has a column named `column` (exact comparison).
bool columnExists(SqliteConnection& db, const QString& table, const QString& column);
// Adds the column unless the table has it; an existing column keeps its
// definition. Returns whether a column was added. Fails on a missing table.
bool addColumnIfMissing(SqliteConnection& db, const QString& table, const QString& column,
                        const QString& definition);
// Drops the column when the table has it; returns whether it did.
bool dropColumnIfExists(SqliteConnection& db, const QString& table, const QString& column);

}  // namespace zv
