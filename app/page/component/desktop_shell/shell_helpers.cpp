#include "page/component/desktop_shell/shell_helpers.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QUrl>

namespace zv {

namespace {
void console(const QString& line) { QTextStream(stderr) << line << Qt::endl; }
}  // namespace

QString revealFilePath(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

void openFolder(const QString& path) {
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()))) {
    console(QStringLiteral("打开文件夹失败: ") + QStringLiteral("无法启动文件管理器"));
  }
}

void revealFile(const QString& path) {
  // The generic desktop has no "select this file" call; the folder opens.
  const QString folder = QFileInfo(revealFilePath(path)).absolutePath();
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
    console(QStringLiteral("打开文件失败: ") + QStringLiteral("无法启动文件管理器"));
  }
}

}  // namespace zv
