#include "page/component/desktop_shell/shell_helpers.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QThreadPool>
#include <QUrl>

namespace zv {

namespace {
void console(const QString& line) { QTextStream(stderr) << line << Qt::endl; }
}  // namespace

QString revealFilePath(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

namespace {

// The file manager is started by a child process (xdg-open off Windows):
// forking a process of a few gigabytes holds the interface thread for tens
// of milliseconds, so there it starts from a worker. Windows keeps its shell
// call on the interface thread.
void openInFileManager(const QString& folder, const QString& failure) {
  const QUrl url = QUrl::fromLocalFile(folder);
  const auto open = [url, failure] {
    if (!QDesktopServices::openUrl(url)) console(failure + QStringLiteral("无法启动文件管理器"));
  };
#ifdef Q_OS_WIN
  open();
#else
  QThreadPool::globalInstance()->start(open);
#endif
}

}  // namespace

void openFolder(const QString& path) {
  openInFileManager(QFileInfo(path).absoluteFilePath(), QStringLiteral("打开文件夹失败: "));
}

void revealFile(const QString& path) {
  // The generic desktop has no "select this file" call; the folder opens.
  openInFileManager(QFileInfo(revealFilePath(path)).absolutePath(), QStringLiteral("打开文件失败: "));
}

}  // namespace zv
