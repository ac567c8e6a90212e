#include "page/component/desktop_shell/shell_helpers.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QThreadPool>
#include <QUrl>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#include <QDBusMessage>
#endif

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

#ifndef Q_OS_WIN
namespace {

// The freedesktop file-manager call that opens the folder with the file
// selected; false when no file manager answers it.
bool showItemOverDBus(const QString& file) {
  // Without a session there is no file manager to ask (and no bus may be
  // started on the user's behalf).
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
  return bus.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage;
}

}  // namespace
#endif

void revealFile(const QString& path) {
  const QString file = QFileInfo(revealFilePath(path)).absoluteFilePath();
  const QString folder = QFileInfo(file).absolutePath();
#ifdef Q_OS_WIN
  openInFileManager(folder, QStringLiteral("打开文件失败: "));
#else
  // The call waits for the file manager, so it runs on a worker; without an
  // answer the folder opens instead.
  QThreadPool::globalInstance()->start([file, folder] {
    if (showItemOverDBus(file)) return;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
      console(QStringLiteral("打开文件失败: ") + QStringLiteral("无法启动文件管理器"));
    }
  });
#endif
}

}  // namespace zv
