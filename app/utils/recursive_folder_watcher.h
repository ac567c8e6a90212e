#pragma once

#include <QFuture>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;

namespace zv {

// Follows a folder and every folder below it through inotify. Events are
// read on the thread that owns the watcher (the event loop's); the folders
// are walked on worker threads. A file counts as added once the writer
// that created it closed it, when it was moved in, or when it was written
// unnamed and then linked in (never on creation alone, when its bytes may
// still be missing); a file that was only
// rewritten is not new. Removed when deleted or moved out. A file renamed
// or moved within the followed tree is reported moved, not removed and
// added: a removal waits the settle window for an addition of the same
// move, or of a file with the same size and modification time, and is
// reported only when none came; a folder renamed within the tree reports
// each of its files moved. Folders that appear are followed and the
// files already in them reported as added; a folder moved out is reported
// removed as a whole. Paths with a segment below the root that is in
// `ignoredNames` are left out (the root may itself lie below such a
// folder). Paths are absolute and cleaned.
class RecursiveFolderWatcher : public QObject {
  Q_OBJECT
 public:
  // How long a removal waits for the addition that makes it a move.
  static constexpr int kMoveSettleMs = 1500;

  explicit RecursiveFolderWatcher(QStringList ignoredNames = {}, QObject* parent = nullptr);
  ~RecursiveFolderWatcher() override;

  // Stops any earlier watch and follows `root`; false when inotify cannot
  // be had or `root` is no folder. The future ends once every folder below
  // `root` is followed.
  bool start(const QString& root);
  QFuture<void> started() const { return started_; }
  void stop();
  bool isWatching() const;

  struct Shared;

 signals:
  void fileAdded(const QString& path);
  // `isFolder`: everything below `path` went with it.
  void removed(const QString& path, bool isFolder);
  // The same file under another name or folder of the tree.
  void moved(const QString& from, const QString& to);

 private:
  void readEvents();
  // Follows a folder that appeared and reports the files already in it.
  void followNewFolder(const QString& folder);
  bool ignored(const QString& path) const;
  // The file of [folder] created and not closed yet whose inode is [inode].
  std::optional<QString> createdWithInode(const QString& folder, quint64 inode) const;
  // A file that went: held for the settle window when it may come back.
  void fileGone(const QString& path, uint32_t cookie);
  // A file that came: a held removal's other half, or a new file.
  void fileCame(const QString& path, uint32_t cookie);
  // A folder that came: true when it is a held folder's other half.
  bool folderCame(const QString& path, uint32_t cookie);
  void reportSettledRemovals();

  struct PendingRemoval {
    QString path;
    qint64 size = -1;  // -1: not known, pairs only by the move's cookie
    qint64 modifiedMs = 0;
    uint32_t cookie = 0;  // 0: a deletion
    qint64 dueMs = 0;     // on the monotonic clock
    bool isFolder = false;  // a folder moved away, paired only by its cookie
  };

  // Keeps a removal until the settle window ends or its move shows.
  void hold(const PendingRemoval& removal);

  QStringList ignored_names_;
  std::shared_ptr<Shared> shared_;
  QSocketNotifier* notifier_ = nullptr;
  QSet<QString> created_;  // created, not closed yet
  QList<PendingRemoval> pending_;
  QTimer* settle_timer_ = nullptr;
  QFuture<void> started_;
  QElapsedTimer clock_;
};

}  // namespace zv
