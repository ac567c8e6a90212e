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
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace zv {

namespace {
void console(const QString& line) { QTextStream(stderr) << line << Qt::endl; }
}  // namespace

QString revealFilePath(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

namespace {

// The file manager is started by a child process (xdg-open off Windows),
// which takes tens of milliseconds to start: there it starts from a worker. Windows keeps its shell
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

#ifndef Q_OS_WIN
namespace {

// Starts xdg-open on [url] without forking this process: a fork of a few
// gigabytes copies its page tables and leaves every page copy-on-write, so
// the interface thread then pays a fault for each page it writes, its
// backing store first. posix_spawn shares the memory until the exec. The
// shell puts xdg-open in the background and exits at once, so the caller
// waits for the shell alone; the link reaches it as an argument, never as
// shell text.
bool spawnXdgOpen(const QUrl& url) {
  const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (xdgOpen.isEmpty()) return false;
  const QByteArray program = QFile::encodeName(xdgOpen);
  const QByteArray link = url.toEncoded();
  const char* argv[] = {"sh", "-c", "\"$0\" \"$1\" >/dev/null 2>&1 &", program.constData(), link.constData(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SpawningFileOpener : public QObject {
  Q_OBJECT
 public slots:
  // Called on the thread that opens the link (a worker for folders).
  void open(const QUrl& url) {
    if (!spawnXdgOpen(url)) console(QStringLiteral("无法启动文件管理器: ") + url.toLocalFile());
  }
};

}  // namespace
#endif

void installFileOpener() {
#ifndef Q_OS_WIN
  static SpawningFileOpener opener;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
#endif
}

}  // namespace zv

#ifndef Q_OS_WIN
#include "shell_helpers.moc"
#endif
