// Strict readers of reply members. "opt" readers give nullopt for an absent
// or null member; every reader throws ApiTypeError for a value of another
// kind, naming the member.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace zv::json {

bool isAbsent(const QJsonValue& v);
// A JSON number without a fractional part.
bool isInteger(const QJsonValue& v);

qint64 reqInt(const QJsonObject& o, const QString& key);
std::optional<qint64> optInt(const QJsonObject& o, const QString& key);
QString reqText(const QJsonObject& o, const QString& key);
std::optional<QString> optText(const QJsonObject& o, const QString& key);
// An integer, or a text holding a decimal integer.
qint64 reqIntOrNumericText(const QJsonObject& o, const QString& key);
std::optional<qint64> optIntOrNumericText(const QJsonObject& o, const QString& key);
QJsonObject reqObject(const QJsonObject& o, const QString& key);
std::optional<QJsonObject> optObject(const QJsonObject& o, const QString& key);
bool reqBool(const QJsonObject& o, const QString& key);

// Any value in its text form ("" for absent or null).
QString anyAsText(const QJsonValue& v);
// The value when it is a list of objects; throws otherwise.
QJsonArray objectList(const QJsonValue& v, const QString& what);

// Writers of optional members: null when absent.
inline QJsonValue orNull(const std::optional<qint64>& v) { return v ? QJsonValue(*v) : QJsonValue(); }
inline QJsonValue orNull(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(); }

}  // namespace zv::json
