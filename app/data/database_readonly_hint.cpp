#include "data/database_readonly_hint.h"

#include "utils/data_errors.h"

namespace zv {

QString DatabaseReadonlyHint::dirNotWritableMessage(const QString& dir) {
  return QStringLiteral("数据库目录不可写：") + dir +
         QStringLiteral("\n请右键该文件夹 → 属性 → 取消「只读」；若 Documents 由 OneDrive 同步，请确保文件已下载到本机。");
}

bool isReadonlyDatabaseError(const QString& text) {
  const QString lower = text.toLower();
  for (const char* marker : {"readonly database", "read only database", "read-only database", "code 776",
                             "sqlite_error: 776"}) {
    if (lower.contains(QLatin1String(marker))) return true;
  }
  return false;
}

bool isReadonlyDatabaseFailure(const std::exception& error) { return isReadonlyDatabaseError(errorText(error)); }

}  // namespace zv
