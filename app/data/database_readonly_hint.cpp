/*
 * Builds the text shown for an unwritable database folder and recognises read-only failures by
 * searching error texts for fixed markers.
 */
#include "data/database_readonly_hint.h"

#include "utils/data_errors.h"

namespace zv {

QString DatabaseReadonlyHint::dirNotWritableMessage(const QString& dir) {
  return QStringLiteral("数据库目录不可写：") + dir +
         QStringLiteral("\n请确认当前用户可以写入该文件夹（例如 chmod u+w）、所在磁盘没有以只读方式挂载且仍有剩余空间。");
}

bool isReadonlyDatabaseError(const QString& text) {
  // Only the searched text is folded, so new markers must be lower case.
  const QString lower = text.toLower();
  for (const char* marker : {"readonly database", "read only database", "read-only database", "code 776",
                             "sqlite_error: 776"}) {
    if (lower.contains(QLatin1String(marker))) return true;
  }
  return false;
}

bool isReadonlyDatabaseFailure(const std::exception& error) { return isReadonlyDatabaseError(errorText(error)); }

}  // namespace zv
