// The newest released version and its release notes. The code is not
// looked at: a failure envelope gives none or an empty list.
#pragma once

#include "service/api/base_service.h"

#include <QList>
#include <optional>

namespace zv {

struct Version {
  qint64 id = 0;
  qint64 version = 0;  // build number compared with the installed one
  QString versionName;
  QString downUrl;
  std::optional<QString> videoUrl;
  qint64 createTime = 0;

  static Version fromJson(const QJsonObject& o);
};

struct VersionDetail {
  QString title;
  std::optional<QString> content;
  std::optional<QString> imageUrl;

  static VersionDetail fromJson(const QJsonObject& o);
};

class VersionService : public BaseService {
 public:
  using BaseService::BaseService;
  QFuture<std::optional<Version>> getLastVersion();
  QFuture<QList<VersionDetail>> getVersionDetail(qint64 versionId);
};

// The stored build number as an integer; an empty or unreadable text is 0,
// so a missing value never hides a newer release.
qint64 storedBuildNumber(const QString& storedVersion);
// Whether [latest] is newer than the running build.
bool isNewerVersion(const QString& storedVersion, const std::optional<Version>& latest);

}  // namespace zv
