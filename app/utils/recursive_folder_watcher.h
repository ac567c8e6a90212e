#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QSocketNotifier;

namespace zv {

// Follows a folder and every folder below it through inotify, on the
// thread that owns it (the event loop's). A file counts as added once the
// writer that created it closed it, or when it was moved in (never on
// creation alone, when its bytes may still be missing); a file that was
// only rewritten is not new. Removed when deleted or moved out. Folders
// that appear are followed at once and the files already in them reported
// as added; a folder moved out is reported removed as a whole. Paths any segment of which is
// in `ignoredNames` are left out. Paths are absolute and cleaned.
class RecursiveFolderWatcher : public QObject {
  Q_OBJECT
 public:
  explicit RecursiveFolderWatcher(QStringList ignoredNames = {}, QObject* parent = nullptr);
  ~RecursiveFolderWatcher() override;

  // Stops any earlier watch and follows `root`; false when inotify or the
  // root's watch cannot be had (nothing is followed then).
  bool start(const QString& root);
  void stop();
  bool isWatching() const { return fd_ >= 0; }

 signals:
  void fileAdded(const QString& path);
  // `isFolder`: everything below `path` went with it.
  void removed(const QString& path, bool isFolder);

 private:
  void readEvents();
  // Watches `folder` and the folders below it; reports their files when
  // `reportFiles` is set.
  void watchTree(const QString& folder, bool reportFiles);
  void forgetTree(const QString& folder);
  bool ignored(const QString& path) const;

  QStringList ignored_names_;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  QHash<int, QString> folders_;  // watch descriptor → folder
  QSet<QString> created_;        // created, not closed yet
};

}  // namespace zv
