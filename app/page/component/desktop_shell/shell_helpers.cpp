#include "page/component/desktop_shell/shell_helpers.h"

#include <QCoreApplication>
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
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;
#endif

namespace zv {

namespace {
void console(const QString& line) { QTextStream(stderr) << line << Qt::endl; }

const QString kFolderTitle = QStringLiteral("无法打开文件夹");
const QString kFileTitle = QStringLiteral("无法显示文件");

// Whether the last file-manager start on this thread failed; the opener
// installed for "file" links is called on the thread that opens them.
thread_local bool t_openerFailed = false;

RevealFailure noFileManager(const QString& title, const QString& shown) {
  return {title, QStringLiteral("系统中没有可用的文件管理器，无法打开 ") + shown};
}

// Hands [failure] to [failed] on the interface thread and to the console.
void tell(const RevealFailed& failed, const RevealFailure& failure, const QString& consolePrefix) {
  console(consolePrefix + failure.detail);
  if (!failed || !QCoreApplication::instance()) return;
  QMetaObject::invokeMethod(QCoreApplication::instance(), [failed, failure] { failed(failure); }, Qt::QueuedConnection);
}
}  // namespace

QString revealFilePath(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

std::optional<RevealFailure> revealProblem(const QString& path, bool asFolder) {
  const QString& title = asFolder ? kFolderTitle : kFileTitle;
  if (path.trimmed().isEmpty()) return RevealFailure{title, QStringLiteral("没有可打开的位置")};
  const QFileInfo info(path);
  const QString shown = revealFilePath(path);
  if (asFolder) {
    if (!info.exists()) return RevealFailure{title, QStringLiteral("文件夹不存在：") + shown};
    if (!info.isDir()) return RevealFailure{title, QStringLiteral("不是文件夹：") + shown};
  } else if (!info.exists()) {
    return RevealFailure{title, QStringLiteral("文件不存在：") + shown};
  }
  const QFileInfo folder(asFolder ? info.absoluteFilePath() : info.absolutePath());
  if (!folder.isReadable() || !folder.isExecutable()) {
    return RevealFailure{title, QStringLiteral("没有权限打开文件夹：") + QDir::toNativeSeparators(folder.absoluteFilePath())};
  }
  return std::nullopt;
}

namespace {

// Opens [folder] through the desktop; true when something took it.
bool openThroughDesktop(const QString& folder) {
  t_openerFailed = false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)) && !t_openerFailed;
}

// The file manager is started by a child process (xdg-open off Windows),
// which takes tens of milliseconds to start and may wait for the file
// manager: there it starts from a worker. Windows keeps its shell call on
// the interface thread.
void openInFileManager(const QString& path, bool asFolder, RevealFailed failed) {
  const QString prefix = asFolder ? QStringLiteral("打开文件夹失败: ") : QStringLiteral("打开文件失败: ");
  const auto open = [path, asFolder, failed, prefix] {
    if (const std::optional<RevealFailure> problem = revealProblem(path, asFolder)) {
      tell(failed, *problem, prefix);
      return;
    }
    const QString folder = asFolder ? QFileInfo(path).absoluteFilePath() : QFileInfo(path).absolutePath();
    if (!openThroughDesktop(folder)) {
      tell(failed, noFileManager(asFolder ? kFolderTitle : kFileTitle, QDir::toNativeSeparators(folder)), prefix);
    }
  };
#ifdef Q_OS_WIN
  open();
#else
  QThreadPool::globalInstance()->start(open);
#endif
}

}  // namespace

void openFolder(const QString& path, RevealFailed failed) { openInFileManager(path, true, std::move(failed)); }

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

void revealFile(const QString& path, RevealFailed failed) {
  const QString file = QFileInfo(revealFilePath(path)).absoluteFilePath();
#ifdef Q_OS_WIN
  openInFileManager(file, false, std::move(failed));
#else
  // The call waits for the file manager, so it runs on a worker; without an
  // answer the folder opens instead.
  QThreadPool::globalInstance()->start([file, failed] {
    const QString prefix = QStringLiteral("打开文件失败: ");
    if (const std::optional<RevealFailure> problem = revealProblem(file, false)) {
      tell(failed, *problem, prefix);
      return;
    }
    if (showItemOverDBus(file)) return;
    const QString folder = QFileInfo(file).absolutePath();
    if (!openThroughDesktop(folder)) tell(failed, noFileManager(kFileTitle, QDir::toNativeSeparators(folder)), prefix);
  });
#endif
}

#ifndef Q_OS_WIN
namespace {

// How long xdg-open may take to say that nothing can open the link; one
// still running by then has started a file manager that runs in front.
constexpr auto kOpenerVerdict = std::chrono::seconds(3);

// Starts xdg-open on [url] without forking this process: a fork of a few
// gigabytes copies its page tables and leaves every page copy-on-write, so
// the interface thread then pays a fault for each page it writes, its
// backing store first. posix_spawn shares the memory until the exec. The
// link reaches it as its one argument, never as shell text. True unless
// xdg-open is missing or ends in failure (no program takes the link).
bool spawnXdgOpen(const QUrl& url) {
  const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (xdgOpen.isEmpty()) return false;
  const QByteArray program = QFile::encodeName(xdgOpen);
  const QByteArray link = url.toEncoded();
  const char* argv[] = {program.constData(), link.constData(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.constData(), &quiet, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return false;
  const auto until = std::chrono::steady_clock::now() + kOpenerVerdict;
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ended < 0 && errno != EINTR) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Reaped whenever the file manager it runs ends.
  std::thread([pid] {
    int s = 0;
    while (waitpid(pid, &s, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

class SpawningFileOpener : public QObject {
  Q_OBJECT
 public slots:
  // Called on the thread that opens the link (a worker for folders).
  void open(const QUrl& url) {
    if (spawnXdgOpen(url)) return;
    t_openerFailed = true;
    console(QStringLiteral("无法启动文件管理器: ") + url.toLocalFile());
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
