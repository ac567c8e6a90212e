#include "controller/tools/tool_run_hooks.h"

#include "utils/import_path_filter.h"
#include "utils/small/common_util.h"

namespace zv {

QString toolFileNameOf(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(cut + 1);
}

QStringList toolAcceptedPhotoPaths(const QStringList& paths) {
  QStringList taken;
  for (const QString& p : paths) {
    if (!shouldSkipPathForUserFolderImport(p) && CommonUtil::isValidJpgFile(toolFileNameOf(p))) taken << p;
  }
  return taken;
}

}  // namespace zv
