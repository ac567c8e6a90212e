#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zv::fc {

// Typed reads of one query row. require* throw StateError naming the column
// when it is missing, null or of another type; opt* give std::nullopt for a
// missing or null column.
qint64 requireInt(const QVariantMap& row, const char* column);
double requireReal(const QVariantMap& row, const char* column);
QString requireText(const QVariantMap& row, const char* column);
std::optional<qint64> optInt(const QVariantMap& row, const char* column);
// Integers convert to real.
std::optional<double> optReal(const QVariantMap& row, const char* column);
std::optional<QString> optText(const QVariantMap& row, const char* column);
std::optional<QByteArray> optBlob(const QVariantMap& row, const char* column);

}  // namespace zv::fc
