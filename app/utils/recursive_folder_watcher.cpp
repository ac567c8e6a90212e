#include "utils/recursive_folder_watcher.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace zv {

namespace {

constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE | IN_DELETE_SELF |
                           IN_ONLYDIR | IN_DONT_FOLLOW;

}  // namespace

RecursiveFolderWatcher::RecursiveFolderWatcher(QStringList ignoredNames, QObject* parent)
    : QObject(parent), ignored_names_(std::move(ignoredNames)) {}

RecursiveFolderWatcher::~RecursiveFolderWatcher() { stop(); }

bool RecursiveFolderWatcher::start(const QString& root) {
  stop();
  const QString folder = QDir::cleanPath(QDir(root).absolutePath());
  if (!QFileInfo(folder).isDir()) return false;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  watchTree(folder, false);
  if (folders_.isEmpty()) {
    stop();
    return false;
  }
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &RecursiveFolderWatcher::readEvents);
  return true;
}

void RecursiveFolderWatcher::stop() {
  delete notifier_;
  notifier_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  folders_.clear();
  created_.clear();
}

bool RecursiveFolderWatcher::ignored(const QString& path) const {
  const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString& name : ignored_names_) {
    if (segments.contains(name)) return true;
  }
  return false;
}

void RecursiveFolderWatcher::watchTree(const QString& folder, bool reportFiles) {
  if (ignored(folder)) return;
  const int wd = ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), kMask);
  if (wd < 0) return;
  folders_.insert(wd, folder);
  // Entries made before the watch existed would otherwise go unseen.
  const QDir dir(folder);
  for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden)) {
    if (entry.isSymLink()) continue;
    const QString path = QDir::cleanPath(entry.absoluteFilePath());
    if (entry.isDir()) {
      watchTree(path, reportFiles);
    } else if (reportFiles && !ignored(path)) {
      emit fileAdded(path);
    }
  }
}

void RecursiveFolderWatcher::forgetTree(const QString& folder) {
  const QString prefix = folder + QLatin1Char('/');
  for (auto it = folders_.begin(); it != folders_.end();) {
    if (*it == folder || it->startsWith(prefix)) {
      ::inotify_rm_watch(fd_, it.key());
      it = folders_.erase(it);
    } else {
      ++it;
    }
  }
}

void RecursiveFolderWatcher::readEvents() {
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) return;  // EAGAIN: drained
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + event->len);
      const auto folder = folders_.constFind(event->wd);
      if (folder == folders_.cend()) continue;
      if (event->mask & (IN_DELETE_SELF | IN_IGNORED)) {
        if (event->mask & IN_DELETE_SELF) folders_.remove(event->wd);
        continue;
      }
      if (event->len == 0) continue;
      const QString path = *folder + QLatin1Char('/') + QFile::decodeName(event->name);
      if (ignored(path)) continue;
      const bool isFolder = event->mask & IN_ISDIR;
      if (isFolder) {
        if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
          watchTree(path, true);
        } else if (event->mask & (IN_MOVED_FROM | IN_DELETE)) {
          forgetTree(path);
          emit removed(path, true);
        }
        continue;
      }
      if (event->mask & IN_CREATE) {
        created_.insert(path);
      } else if (event->mask & IN_MOVED_TO) {
        emit fileAdded(path);
      } else if (event->mask & IN_CLOSE_WRITE) {
        if (created_.remove(path)) emit fileAdded(path);
      } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
        created_.remove(path);
        emit removed(path, false);
      }
    }
    if (fd_ < 0) return;  // a receiver stopped the watch
  }
}

}  // namespace zv

#include "moc_recursive_folder_watcher.cpp"
