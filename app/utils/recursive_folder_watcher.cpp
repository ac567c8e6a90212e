#include "utils/recursive_folder_watcher.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSocketNotifier>
#include <QtConcurrent>

#include <sys/inotify.h>
#include <unistd.h>

namespace zv {

namespace {

constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE | IN_DELETE_SELF |
                           IN_ONLYDIR | IN_DONT_FOLLOW;

bool isIgnored(const QStringList& names, const QString& path) {
  const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return std::any_of(names.begin(), names.end(), [&](const QString& n) { return segments.contains(n); });
}

}  // namespace

// The inotify descriptor and the followed folders, shared with the walks
// on worker threads; a stopped watch has fd -1, and no walk adds to it.
struct RecursiveFolderWatcher::Shared {
  QMutex mutex;
  int fd = -1;
  QHash<int, QString> folders;  // watch descriptor → folder
  QStringList ignoredNames;

  // Follows `folder` and the folders below it; gives the files found when
  // `files` is set. Runs on a worker thread.
  void addTree(const QString& folder, QStringList* files) {
    if (isIgnored(ignoredNames, folder)) return;
    {
      QMutexLocker lock(&mutex);
      if (fd < 0) return;
      const int wd = ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), kMask);
      if (wd < 0) return;
      folders.insert(wd, folder);
    }
    // Entries made before the watch existed would otherwise go unseen.
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden)) {
      if (entry.isSymLink()) continue;
      const QString path = QDir::cleanPath(entry.absoluteFilePath());
      if (entry.isDir()) {
        addTree(path, files);
      } else if (files && !isIgnored(ignoredNames, path)) {
        files->append(path);
      }
    }
  }

  void forgetTree(const QString& folder) {
    QMutexLocker lock(&mutex);
    const QString prefix = folder + QLatin1Char('/');
    for (auto it = folders.begin(); it != folders.end();) {
      if (*it == folder || it->startsWith(prefix)) {
        if (fd >= 0) ::inotify_rm_watch(fd, it.key());
        it = folders.erase(it);
      } else {
        ++it;
      }
    }
  }
};

RecursiveFolderWatcher::RecursiveFolderWatcher(QStringList ignoredNames, QObject* parent)
    : QObject(parent), ignored_names_(std::move(ignoredNames)) {}

RecursiveFolderWatcher::~RecursiveFolderWatcher() { stop(); }

bool RecursiveFolderWatcher::start(const QString& root) {
  stop();
  const QString folder = QDir::cleanPath(QDir(root).absolutePath());
  if (!QFileInfo(folder).isDir()) return false;
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return false;
  shared_ = std::make_shared<Shared>();
  shared_->fd = fd;
  shared_->ignoredNames = ignored_names_;
  notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &RecursiveFolderWatcher::readEvents);
  const std::shared_ptr<Shared> shared = shared_;
  started_ = QtConcurrent::run([shared, folder] { shared->addTree(folder, nullptr); });
  return true;
}

void RecursiveFolderWatcher::stop() {
  delete notifier_;
  notifier_ = nullptr;
  if (shared_) {
    QMutexLocker lock(&shared_->mutex);
    if (shared_->fd >= 0) ::close(shared_->fd);
    shared_->fd = -1;
    shared_->folders.clear();
  }
  shared_.reset();
  created_.clear();
}

bool RecursiveFolderWatcher::isWatching() const { return shared_ != nullptr; }

bool RecursiveFolderWatcher::ignored(const QString& path) const { return isIgnored(ignored_names_, path); }

void RecursiveFolderWatcher::followNewFolder(const QString& folder) {
  const std::shared_ptr<Shared> shared = shared_;
  QtConcurrent::run([shared, folder] {
    QStringList files;
    shared->addTree(folder, &files);
    return files;
  }).then(this, [this, shared](const QStringList& files) {
    if (shared != shared_) return;  // stopped or restarted meanwhile
    for (const QString& path : files) emit fileAdded(path);
  });
}

void RecursiveFolderWatcher::readEvents() {
  const std::shared_ptr<Shared> shared = shared_;
  if (!shared) return;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(shared->fd, buffer, sizeof buffer);
    if (n <= 0) return;  // EAGAIN: drained
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + event->len);
      QString folder;
      {
        QMutexLocker lock(&shared->mutex);
        folder = shared->folders.value(event->wd);
        if (event->mask & IN_DELETE_SELF) shared->folders.remove(event->wd);
      }
      if (folder.isEmpty() || event->len == 0 || (event->mask & (IN_DELETE_SELF | IN_IGNORED))) continue;
      const QString path = folder + QLatin1Char('/') + QFile::decodeName(event->name);
      if (ignored(path)) continue;
      if (event->mask & IN_ISDIR) {
        if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
          followNewFolder(path);
        } else if (event->mask & (IN_MOVED_FROM | IN_DELETE)) {
          shared->forgetTree(path);
          emit removed(path, true);
        }
      } else if (event->mask & IN_CREATE) {
        created_.insert(path);
      } else if (event->mask & IN_MOVED_TO) {
        emit fileAdded(path);
      } else if (event->mask & IN_CLOSE_WRITE) {
        if (created_.remove(path)) emit fileAdded(path);
      } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
        created_.remove(path);
        emit removed(path, false);
      }
      if (shared != shared_) return;  // a receiver stopped the watch
    }
  }
}

}  // namespace zv

#include "moc_recursive_folder_watcher.cpp"
