#pragma once

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class QSocketNotifier;

namespace zv {

// Follows a folder and every folder below it through inotify. Events are
// read on the thread that owns the watcher (the event loop's); the folders
// are walked on worker threads. A file counts as added once the writer
// that created it closed it, or when it was moved in (never on creation
// alone, when its bytes may still be missing); a file that was only
// rewritten is not new. Removed when deleted or moved out. Folders that
// appear are followed and the files already in them reported as added; a
// folder moved out is reported removed as a whole. Paths any segment of
// which is in `ignoredNames` are left out. Paths are absolute and cleaned.
class RecursiveFolderWatcher : public QObject {
  Q_OBJECT
 public:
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

 private:
  void readEvents();
  // Follows a folder that appeared and reports the files already in it.
  void followNewFolder(const QString& folder);
  bool ignored(const QString& path) const;

  QStringList ignored_names_;
  std::shared_ptr<Shared> shared_;
  QSocketNotifier* notifier_ = nullptr;
  QSet<QString> created_;  // created, not closed yet
  QFuture<void> started_;
};

}  // namespace zv
