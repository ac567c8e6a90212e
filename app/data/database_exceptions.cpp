/*
 * Builds the user-facing texts of the database errors. The first two types assemble their summary
 * in a shared helper, called by the constructor and again by summary(), so the dialog text and the
 * start of the full message stay the same.
 */
#include "data/database_exceptions.h"

namespace zv {

namespace {

QString incompatibleSummary(int dbVersion, const QString& appVersion, int maxSupported) {
  return QStringLiteral("本地数据（数据库版本 %1）由更高版本应用创建，当前版本 %2 最高仅支持数据库版本 %3。")
      .arg(dbVersion)
      .arg(appVersion)
      .arg(maxSupported);
}

QString readonlySummary(const QString& path) {
  // The path is joined on and not passed through arg(), so percent signs in it stay as they are.
  return QStringLiteral("无法在以下路径读写本地数据库：\n") + path +
         QStringLiteral("\n常见原因：当前用户对文件夹没有写入权限、文件属于其他用户（例如曾以 sudo 启动）、或磁盘以只读方式挂载。");
}

}  // namespace

// The base class is initialised before the members, so the message is built while appVersion still
// holds its text; only afterwards is it moved into the member.
DatabaseIncompatibleException::DatabaseIncompatibleException(int dbVersion, QString appVersion, int maxSupported)
    : DataError(incompatibleSummary(dbVersion, appVersion, maxSupported) +
                QStringLiteral(" 请升级应用，或在充分了解风险后清空本地数据。")),
      db_version_(dbVersion),
      app_version_(std::move(appVersion)),
      max_supported_(maxSupported) {}

QString DatabaseIncompatibleException::summary() const {
  return incompatibleSummary(db_version_, app_version_, max_supported_);
}

DatabaseReadonlyException::DatabaseReadonlyException(QString path)
    : DataError(readonlySummary(path) + QStringLiteral(" 可尝试修复权限后重试，或在充分了解风险后清空本地数据。")),
      path_(std::move(path)) {}

QString DatabaseReadonlyException::summary() const { return readonlySummary(path_); }

// One arg() call fills both places, so a percent sequence in the path is not replaced by the
// detail.
DatabaseCorruptException::DatabaseCorruptException(QString path, const QString& detail)
    : DataError(QStringLiteral("本地数据库文件已损坏或不是有效的数据库，文件已原样保留：%1（%2）").arg(path, detail)),
      path_(std::move(path)) {}

}  // namespace zv
