/*
 * Reads the newest release and its notes from JSON replies and compares the release with the
 * stored build number. Both requests parse in a continuation of getData, so an exception thrown
 * while parsing reaches the caller through the returned future. The result of getLastVersion can
 * go straight into isNewerVersion, which accepts a missing release.
 */
#include "service/api/version_service.h"

#include "service/api/api_error.h"
#include "service/api/json_readers.h"

namespace zv {

using namespace json;

Version Version::fromJson(const QJsonObject& o) {
  Version v;
  v.id = reqInt(o, QStringLiteral("id"));
  // Platform, desc and the two status fields are read and their results dropped, so the readers'
  // demands on a field apply to these as well.
  reqText(o, QStringLiteral("platform"));
  v.version = reqInt(o, QStringLiteral("version"));
  v.versionName = reqText(o, QStringLiteral("versionName"));
  reqText(o, QStringLiteral("desc"));
  v.downUrl = reqText(o, QStringLiteral("downUrl"));
  v.videoUrl = optText(o, QStringLiteral("videoUrl"));
  reqInt(o, QStringLiteral("reviewStatus"));
  reqInt(o, QStringLiteral("activeStatus"));
  v.createTime = reqIntOrNumericText(o, QStringLiteral("createTime"));
  return v;
}

VersionDetail VersionDetail::fromJson(const QJsonObject& o) {
  reqInt(o, QStringLiteral("id"));
  reqInt(o, QStringLiteral("versionId"));
  return {reqText(o, QStringLiteral("title")), optText(o, QStringLiteral("content")),
          optText(o, QStringLiteral("imageUrl"))};
}

QFuture<std::optional<Version>> VersionService::getLastVersion() {
  return getData(QStringLiteral("/version/last")).then([](const QJsonObject& reply) -> std::optional<Version> {
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (isAbsent(data)) return std::nullopt;
    if (!data.isObject()) throw ApiTypeError(QStringLiteral("data: expected object"));
    return Version::fromJson(data.toObject());
  });
}

QFuture<QList<VersionDetail>> VersionService::getVersionDetail(qint64 versionId) {
  return getData(QStringLiteral("/version/detail"), {{"versionId", versionId}}).then([](const QJsonObject& reply) {
    QList<VersionDetail> out;
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (isAbsent(data)) return out;
    for (const QJsonValue& e : objectList(data, QStringLiteral("data"))) out << VersionDetail::fromJson(e.toObject());
    return out;
  });
}

qint64 storedBuildNumber(const QString& storedVersion) {
  bool ok = false;
  // Text such as "1.2.3" or a number too large for 64 bits clears ok and gives 0.
  const qint64 value = storedVersion.trimmed().toLongLong(&ok);
  return ok ? value : 0;
}

bool isNewerVersion(const QString& storedVersion, const std::optional<Version>& latest) {
  // Strictly less: against release 42 a stored "41" is older, "42" is not, and an empty text
  // counts as 0 and is older.
  return latest && storedBuildNumber(storedVersion) < latest->version;
}

}  // namespace zv
