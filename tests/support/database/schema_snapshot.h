#pragma once

// Test helper: reads the schema of a database through PRAGMA table_info,
// foreign_key_list, index_list and index_info, and lists the differences of
// two snapshots table by table and column by column.

#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "data/sqlite/sqlite_connection.h"

namespace zv::testing {

struct ColumnInfo {
  QString name;
  QString type;
  bool notNull = false;
  QString defaultValue;  // as SQLite keeps it; "<none>" when there is none
  // The column's place in the primary key, counted from 1; 0 when it is not part of the key.
  int primaryKey = 0;

  QString describe() const {
    return QStringLiteral("%1 %2%3 DEFAULT=%4 PK=%5")
        .arg(name, type, notNull ? QStringLiteral(" NOT NULL") : QString(), defaultValue)
        .arg(primaryKey);
  }
};

struct TableInfo {
  QList<ColumnInfo> columns;
  QStringList foreignKeys;  // sorted "from -> table(to) ON UPDATE .. ON DELETE .."
  QStringList indexes;      // sorted "name unique=.. origin=.. partial=.. (cols) sql"

  // Keeps the table's own order, which the check for ordered tables depends on.
  QStringList columnNames() const {
    QStringList names;
    for (const auto& c : columns) names.append(c.name);
    return names;
  }
};

struct SchemaSnapshot {
  QMap<QString, TableInfo> tables;  // every table except sqlite_sequence
};

// Lets two index statements match when only their line breaks or indentation differ.
inline QString normalisedSql(QString sql) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  return sql.replace(spaces, QStringLiteral(" ")).trimmed();
}

inline SchemaSnapshot readSchema(SqliteConnection& db) {
  SchemaSnapshot snapshot;
  for (const auto& t : db.query(QStringLiteral(
           "SELECT name FROM sqlite_master WHERE type='table' AND name <> 'sqlite_sequence' ORDER BY name"))) {
    const QString table = t.value("name").toString();
    TableInfo info;
    for (const auto& c : db.query(QStringLiteral("SELECT * FROM pragma_table_info(?) ORDER BY cid"), {table})) {
      // A column without a DEFAULT clause gives SQL NULL here. The marker keeps it apart from an
      // explicit DEFAULT NULL, which SQLite reports as the text "NULL".
      const QVariant dflt = c.value("dflt_value");
      info.columns.append({c.value("name").toString(), c.value("type").toString(), c.value("notnull").toInt() == 1,
                           dflt.isValid() ? dflt.toString() : QStringLiteral("<none>"), c.value("pk").toInt()});
    }
    for (const auto& f : db.query(QStringLiteral("SELECT * FROM pragma_foreign_key_list(?)"), {table})) {
      info.foreignKeys.append(QStringLiteral("%1 -> %2(%3) ON UPDATE %4 ON DELETE %5 MATCH %6")
                                  .arg(f.value("from").toString(), f.value("table").toString(),
                                       f.value("to").toString(), f.value("on_update").toString(),
                                       f.value("on_delete").toString(), f.value("match").toString()));
    }
    // Sorted because the order in which SQLite lists foreign keys carries no meaning for the
    // comparison; the same holds for the indexes below.
    info.foreignKeys.sort();
    for (const auto& i : db.query(QStringLiteral("SELECT * FROM pragma_index_list(?)"), {table})) {
      const QString name = i.value("name").toString();
      QStringList columns;
      // Index columns stay in seqno order, since an index on (a,b) is not the same as one on
      // (b,a).
      for (const auto& c : db.query(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {name})) {
        columns.append(c.value("name").toString());
      }
      // Indexes that SQLite makes itself for UNIQUE or PRIMARY KEY have no SQL, so their entry
      // ends in an empty text.
      const QString sql =
          db.queryValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='index' AND name=?"), {name}).toString();
      info.indexes.append(QStringLiteral("%1 unique=%2 origin=%3 partial=%4 (%5) %6")
                              .arg(name, i.value("unique").toString(), i.value("origin").toString(),
                                   i.value("partial").toString(), columns.join(u','), normalisedSql(sql)));
    }
    info.indexes.sort();
    snapshot.tables.insert(table, info);
  }
  return snapshot;
}

// Differences of `actual` from `expected`, one line each; empty when equal.
// Columns are compared by name (an upgraded table may order them
// differently) unless the table is named in `orderedTables`.
inline QStringList schemaDifferences(const SchemaSnapshot& expected, const SchemaSnapshot& actual,
                                     const QStringList& orderedTables = {}) {
  QStringList diffs;
  for (auto it = expected.tables.cbegin(); it != expected.tables.cend(); ++it) {
    if (!actual.tables.contains(it.key())) diffs.append(QStringLiteral("missing table ") + it.key());
  }
  for (auto it = actual.tables.cbegin(); it != actual.tables.cend(); ++it) {
    if (!expected.tables.contains(it.key())) diffs.append(QStringLiteral("extra table ") + it.key());
  }
  for (auto it = expected.tables.cbegin(); it != expected.tables.cend(); ++it) {
    // Already reported as missing above; without this each of its columns would be listed as well.
    if (!actual.tables.contains(it.key())) continue;
    const QString& table = it.key();
    const TableInfo& want = it.value();
    const TableInfo& got = actual.tables[table];
    QMap<QString, ColumnInfo> gotColumns;
    for (const auto& c : got.columns) gotColumns.insert(c.name, c);
    QMap<QString, ColumnInfo> wantColumns;
    for (const auto& c : want.columns) wantColumns.insert(c.name, c);
    for (const auto& c : want.columns) {
      // A column is reported either as missing or as changed, never both. A renamed column shows
      // up as one missing and one extra.
      if (!gotColumns.contains(c.name)) {
        diffs.append(QStringLiteral("%1: missing column %2").arg(table, c.describe()));
      } else if (gotColumns[c.name].describe() != c.describe()) {
        diffs.append(QStringLiteral("%1: column %2 is %3").arg(table, c.describe(), gotColumns[c.name].describe()));
      }
    }
    for (const auto& c : got.columns) {
      if (!wantColumns.contains(c.name)) diffs.append(QStringLiteral("%1: extra column %2").arg(table, c.describe()));
    }
    // A missing or extra column makes the name lists differ too, so an ordered table then gets
    // this line in addition.
    if (orderedTables.contains(table) && want.columnNames() != got.columnNames()) {
      diffs.append(QStringLiteral("%1: column order %2, expected %3")
                       .arg(table, got.columnNames().join(u','), want.columnNames().join(u',')));
    }
    // Both lists were sorted on reading, so unequal lists mean different keys, and both are
    // printed in full.
    if (want.foreignKeys != got.foreignKeys) {
      diffs.append(QStringLiteral("%1: foreign keys [%2], expected [%3]")
                       .arg(table, got.foreignKeys.join(u"; "), want.foreignKeys.join(u"; ")));
    }
    if (want.indexes != got.indexes) {
      diffs.append(QStringLiteral("%1: indexes [%2], expected [%3]")
                       .arg(table, got.indexes.join(u"; "), want.indexes.join(u"; ")));
    }
  }
  return diffs;
}

}  // namespace zv::testing
