/*
 * Turns raw inotify events into added, removed and moved signals for a folder tree. Worker threads
 * walk the folders, watch them and stamp their files with size and modification time, while
 * readEvents() drains the descriptor on the event loop. Files that go, and folders moved away,
 * wait in pending_; what comes is compared with them first and becomes a move or an addition, and
 * the settle timer reports the rest. Both sides work on one Shared under its mutex. A restart
 * makes a new Shared, so a pointer kept from before and compared with shared_ tells that the watch
 * has ended.
 */
#include "utils/recursive_folder_watcher.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSocketNotifier>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <optional>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {

namespace {

// IN_MODIFY is not asked for, so a growing file stays quiet until its writer closes it. IN_ONLYDIR
// and IN_DONT_FOLLOW make the add fail when the path has meanwhile become a file or a link.
constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE | IN_DELETE_SELF |
                           IN_ONLYDIR | IN_DONT_FOLLOW;

// Only the segments below the root count: a followed folder may itself lie
// below a hidden or cache folder.
bool isIgnored(const QStringList& names, const QString& root, const QString& path) {
  if (!path.startsWith(root + QLatin1Char('/'))) return false;
  // Whole segments are compared: with root "/p/.cache" and the name ".cache", "/p/.cache/a.jpg" is
  // kept, but "/p/.cache/x/.cache/b.jpg" is ignored.
  const QStringList segments = path.mid(root.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return std::any_of(names.begin(), names.end(), [&](const QString& n) { return segments.contains(n); });
}

using Stamp = QPair<qint64, qint64>;  // size, modification time in ms

Stamp stampOf(const QFileInfo& info) { return {info.size(), info.lastModified().toMSecsSinceEpoch()}; }

// The inode of a file made without a name (O_TMPFILE), which the system
// calls "#<inode>" until it is linked into the folder.
std::optional<quint64> unnamedInode(const QString& name) {
  if (name.size() < 2 || name[0] != QLatin1Char('#')) return std::nullopt;
  bool ok = false;
  // The rest must be a number throughout: "#4711" gives 4711, "#47a" gives nothing.
  const quint64 inode = QStringView(name).mid(1).toULongLong(&ok);
  return ok ? std::optional(inode) : std::nullopt;
}

}  // namespace

// The inotify descriptor and the followed folders, shared with the walks
// on worker threads; a stopped watch has fd -1, and no walk adds to it.
struct RecursiveFolderWatcher::Shared {
  // Guards fd, folders and stamps. ignoredNames and root are set before the first walk starts and
  // only read afterwards, so ignores() takes no lock.
  QMutex mutex;
  int fd = -1;
  QHash<int, QString> folders;  // watch descriptor → folder
  QHash<QString, Stamp> stamps;  // every followed file, to pair a move by
  QStringList ignoredNames;
  QString root;

  bool ignores(const QString& path) const { return isIgnored(ignoredNames, root, path); }

  // Follows `folder` and the folders below it; gives the files found when
  // `files` is set. Runs on a worker thread.
  void addTree(const QString& folder, QStringList* files) {
    if (ignores(folder)) return;
    {
      // Held over the check, the add and the insert: stop() cannot close fd in between, and
      // readEvents() cannot look up the new descriptor before its folder is known.
      QMutexLocker lock(&mutex);
      if (fd < 0) return;
      const int wd = ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), kMask);
      if (wd < 0) return;
      folders.insert(wd, folder);
    }
    // Entries made before the watch existed would otherwise go unseen.
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden)) {
      // A link could lead out of the tree or back into it, so neither linked folders nor linked
      // files are taken up.
      if (entry.isSymLink()) continue;
      const QString path = QDir::cleanPath(entry.absoluteFilePath());
      if (entry.isDir()) {
        addTree(path, files);
      } else if (!ignores(path)) {
        if (files) files->append(path);
        QMutexLocker lock(&mutex);
        stamps.insert(path, stampOf(entry));
      }
    }
  }

  // Drops the watches and stamps of a folder that left. One moved out still exists, and its
  // watches would go on sending events under the old path.
  void forgetTree(const QString& folder) {
    QMutexLocker lock(&mutex);
    // The slash keeps siblings apart: forgetting "/r/a" must not touch "/r/ab".
    const QString prefix = folder + QLatin1Char('/');
    for (auto it = folders.begin(); it != folders.end();) {
      if (*it == folder || it->startsWith(prefix)) {
        if (fd >= 0) ::inotify_rm_watch(fd, it.key());
        it = folders.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = stamps.begin(); it != stamps.end();) {
      it = it.key().startsWith(prefix) ? stamps.erase(it) : std::next(it);
    }
  }

  // Gives the stamp and removes it. Once a file is gone it can no longer be asked for its size and
  // time, so this record is all that a move can be paired by.
  std::optional<Stamp> takeStamp(const QString& path) {
    QMutexLocker lock(&mutex);
    const auto it = stamps.constFind(path);
    if (it == stamps.constEnd()) return std::nullopt;
    const Stamp s = *it;
    stamps.erase(it);
    return s;
  }

  // Gives the old paths of the files that moved with the folder.
  QStringList renameTree(const QString& from, const QString& to) {
    QMutexLocker lock(&mutex);
    const QString prefix = from + QLatin1Char('/');
    // A watch belongs to the folder itself, not to its name, so the descriptors stay valid after a
    // rename and only the paths behind them change.
    for (auto it = folders.begin(); it != folders.end(); ++it) {
      if (*it == from || it->startsWith(prefix)) *it = to + it->mid(from.size());
    }
    QStringList moved;
    // Collected apart and inserted after the loop, as inserting into the hash while walking it
    // could invalidate the iterator.
    QHash<QString, Stamp> renamed;
    for (auto it = stamps.begin(); it != stamps.end();) {
      if (!it.key().startsWith(prefix)) {
        ++it;
        continue;
      }
      moved << it.key();
      renamed.insert(to + it.key().mid(from.size()), *it);
      it = stamps.erase(it);
    }
    stamps.insert(renamed);
    std::sort(moved.begin(), moved.end());
    return moved;
  }

  void putStamp(const QString& path, const Stamp& stamp) {
    QMutexLocker lock(&mutex);
    stamps.insert(path, stamp);
  }
};

RecursiveFolderWatcher::RecursiveFolderWatcher(QStringList ignoredNames, QObject* parent)
    : QObject(parent), ignored_names_(std::move(ignoredNames)), settle_timer_(new QTimer(this)) {
  settle_timer_->setSingleShot(true);
  connect(settle_timer_, &QTimer::timeout, this, &RecursiveFolderWatcher::reportSettledRemovals);
  clock_.start();
}

RecursiveFolderWatcher::~RecursiveFolderWatcher() { stop(); }

bool RecursiveFolderWatcher::start(const QString& root) {
  // Comes before the checks, so a failed start also leaves the earlier watch ended.
  stop();
  const QString folder = QDir::cleanPath(QDir(root).absolutePath());
  if (!QFileInfo(folder).isDir()) return false;
  // IN_NONBLOCK is what lets readEvents() read until nothing is left; a blocking descriptor would
  // hang the event loop on the last read.
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return false;
  shared_ = std::make_shared<Shared>();
  shared_->fd = fd;
  shared_->ignoredNames = ignored_names_;
  shared_->root = folder;
  notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &RecursiveFolderWatcher::readEvents);
  const std::shared_ptr<Shared> shared = shared_;
  // The walk holds Shared and not the watcher, which may be destroyed while it runs.
  started_ = QtConcurrent::run([shared, folder] { shared->addTree(folder, nullptr); });
  return true;
}

void RecursiveFolderWatcher::stop() {
  // The notifier goes before its descriptor is closed, so it never listens on a closed one.
  delete notifier_;
  notifier_ = nullptr;
  if (shared_) {
    // Walks may be using fd at this moment. The block also releases the mutex before the reset
    // below can destroy it.
    QMutexLocker lock(&shared_->mutex);
    if (shared_->fd >= 0) ::close(shared_->fd);
    shared_->fd = -1;
    shared_->folders.clear();
  }
  shared_.reset();
  created_.clear();
  // Removals still waiting are dropped without a signal.
  pending_.clear();
  settle_timer_->stop();
}

bool RecursiveFolderWatcher::isWatching() const { return shared_ != nullptr; }

std::optional<QString> RecursiveFolderWatcher::createdWithInode(const QString& folder, quint64 inode) const {
  const QString prefix = folder + QLatin1Char('/');
  // The link made an IN_CREATE of its own, so the real name is already in created_. Only direct
  // children of `folder` are tried, each with a stat.
  for (const QString& path : created_) {
    struct stat st {};
    if (path.startsWith(prefix) && !path.mid(prefix.size()).contains(QLatin1Char('/')) &&
        ::stat(QFile::encodeName(path).constData(), &st) == 0 && quint64(st.st_ino) == inode) {
      return path;
    }
  }
  return std::nullopt;
}

bool RecursiveFolderWatcher::ignored(const QString& path) const { return shared_ && shared_->ignores(path); }

void RecursiveFolderWatcher::fileGone(const QString& path, uint32_t cookie) {
  PendingRemoval gone{path, -1, 0, cookie, clock_.elapsed() + kMoveSettleMs};
  // Without a stamp the size stays -1, and only the move's cookie can pair the removal.
  if (const std::optional<Stamp> stamp = shared_->takeStamp(path)) {
    gone.size = stamp->first;
    gone.modifiedMs = stamp->second;
  }
  hold(gone);
}

void RecursiveFolderWatcher::hold(const PendingRemoval& removal) {
  pending_.append(removal);
  // A running timer is not restarted, or steady removals would put off the first one forever.
  if (!settle_timer_->isActive()) settle_timer_->start(kMoveSettleMs);
}

void RecursiveFolderWatcher::fileCame(const QString& path, uint32_t cookie) {
  // One stat of a file that just arrived, as the move pairing needs it.
  const QFileInfo info(path);
  const Stamp stamp = stampOf(info);
  shared_->putStamp(path, stamp);
  // The cookie is exact and goes first. Failing that, equal stamps count as a move: a.jpg deleted
  // with size 1000 and time 5000, then b.jpg closed with the same two values within the window,
  // gives moved(a.jpg, b.jpg).
  auto match = std::find_if(pending_.begin(), pending_.end(),
                            [cookie](const PendingRemoval& p) { return cookie != 0 && !p.isFolder && p.cookie == cookie; });
  if (match == pending_.end() && info.exists()) {
    match = std::find_if(pending_.begin(), pending_.end(), [&stamp](const PendingRemoval& p) {
      return p.size >= 0 && p.size == stamp.first && p.modifiedMs == stamp.second;
    });
  }
  if (match == pending_.end()) {
    emit fileAdded(path);
    return;
  }
  const QString from = match->path;
  pending_.erase(match);
  emit moved(from, path);
}

bool RecursiveFolderWatcher::folderCame(const QString& path, uint32_t cookie) {
  const auto match = std::find_if(pending_.begin(), pending_.end(),
                                  [cookie](const PendingRemoval& p) { return p.isFolder && p.cookie == cookie; });
  // On false the caller treats the folder as new and walks it.
  if (cookie == 0 || match == pending_.end()) return false;
  const QString from = match->path;
  pending_.erase(match);
  // The paths are renamed before any signal, so later events from these folders already resolve to
  // the new place.
  const QStringList files = shared_->renameTree(from, path);
  const std::shared_ptr<Shared> shared = shared_;
  for (const QString& file : files) {
    // With from "/r/a" and path "/r/b", "/r/a/x/1.jpg" keeps "/x/1.jpg" and becomes
    // "/r/b/x/1.jpg".
    emit moved(file, path + file.mid(from.size()));
    if (shared != shared_) break;  // a receiver stopped the watch
  }
  return true;
}

void RecursiveFolderWatcher::reportSettledRemovals() {
  const std::shared_ptr<Shared> shared = shared_;
  if (!shared) return;
  const qint64 now = clock_.elapsed();
  // Taken out of pending_ before anything is emitted, since a receiver may call stop(), which
  // clears that list.
  QList<QPair<QString, bool>> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->dueMs <= now) {
      if (it->isFolder) shared->forgetTree(it->path);
      due << qMakePair(it->path, it->isFolder);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  if (!pending_.isEmpty()) {
    // Armed again for the earliest one left: with removals at 0 and 1000 ms, the run at 1500
    // reports the first and waits 1000 ms more for the second, due at 2500.
    const qint64 next = std::min_element(pending_.begin(), pending_.end(), [](const auto& a, const auto& b) {
                          return a.dueMs < b.dueMs;
                        })->dueMs;
    settle_timer_->start(int(std::max<qint64>(0, next - now)));
  }
  for (const auto& [path, isFolder] : due) {
    emit removed(path, isFolder);
    if (shared != shared_) return;  // a receiver stopped the watch
  }
}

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
  // This copy keeps the old Shared alive if a receiver stops the watch, so the comparison at the
  // end of the loop stays valid.
  const std::shared_ptr<Shared> shared = shared_;
  if (!shared) return;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(shared->fd, buffer, sizeof buffer);
    if (n <= 0) return;  // EAGAIN: drained
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // One read can return several events of differing length. The step is taken here so that
      // each `continue` below moves on.
      at += ssize_t(sizeof(inotify_event) + event->len);
      QString folder;
      {
        QMutexLocker lock(&shared->mutex);
        folder = shared->folders.value(event->wd);
        if (event->mask & IN_DELETE_SELF) shared->folders.remove(event->wd);
      }
      // Events without a name concern the watched folder itself; its parent's watch reports the
      // same change by name.
      if (folder.isEmpty() || event->len == 0 || (event->mask & (IN_DELETE_SELF | IN_IGNORED))) continue;
      const QString path = folder + QLatin1Char('/') + QFile::decodeName(event->name);
      if (ignored(path)) continue;
      if (event->mask & IN_ISDIR) {
        if ((event->mask & IN_MOVED_TO) && folderCame(path, event->cookie)) {
          // a folder renamed within the tree: its watches went with it
        } else if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
          followNewFolder(path);
        } else if (event->mask & IN_MOVED_FROM) {
          // Held like a file: the same move's other half renames it.
          hold({path, -1, 0, event->cookie, clock_.elapsed() + kMoveSettleMs, true});
        } else if (event->mask & IN_DELETE) {
          // Reported at once, as a deletion has no cookie to pair by. Removals of its files may
          // still be held and then follow the folder's.
          shared->forgetTree(path);
          emit removed(path, true);
        }
      } else if (event->mask & IN_CREATE) {
        // Only noted here; the close that follows reports it.
        created_.insert(path);
      } else if (event->mask & IN_MOVED_TO) {
        fileCame(path, event->cookie);
      } else if (event->mask & IN_CLOSE_WRITE) {
        if (created_.remove(path)) {
          // Cookie 0, so only an equal stamp can make this a move.
          fileCame(path, 0);
        } else if (const std::optional<quint64> inode = unnamedInode(QFile::decodeName(event->name))) {
          // Written unnamed and linked in whole (as Qt copies a file): its
          // close comes under its old name, after the name it was given.
          if (const std::optional<QString> linked = createdWithInode(folder, *inode)) {
            created_.remove(*linked);
            fileCame(*linked, 0);
          }
        } else {
          shared->putStamp(path, stampOf(QFileInfo(path)));  // rewritten: a later move pairs by its new stamp
        }
      } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
        created_.remove(path);
        fileGone(path, (event->mask & IN_MOVED_FROM) ? event->cookie : 0);
      }
      if (shared != shared_) return;  // a receiver stopped the watch
    }
  }
}

}  // namespace zv

#include "moc_recursive_folder_watcher.cpp"
