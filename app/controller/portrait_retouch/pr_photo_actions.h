// The project page's photo actions that change which photos the project
// holds or which of them are chosen: taps and select-all on the strip,
// deletion from a photo's menu, imports (chosen files, a folder, a drop, the
// paths the page opens with) and the background fill of capture times.
// Holds no widgets; works on the page's session.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

#include "controller/portrait_retouch/pr_notice.h"
#include "controller/portrait_retouch/pr_photo_selection.h"
#include "data/portrait_retouch/pr_project.h"
#include "service/model/async_task.h"
#include "utils/drop_import_paths.h"

namespace zv {

class AppDatabase;
class PrProjectSession;

struct PrPhotoActionServices {
  AppDatabase* database = nullptr;  // none: the process-wide one
  std::function<void(const PrNotice& notice)> notify;
  // The page's crop cancel (leaves crop mode and tells the preview).
  std::function<void()> cancelCrop;
  // Pickers: several photo files (dialog order), one folder; empty when cancelled.
  std::function<QFuture<QStringList>()> pickPhotoFiles;
  std::function<QFuture<QString>()> pickFolder;
  // The loading overlay: a message; a message with a done/total bar (the
  // returned function moves it); release.
  std::function<void(const QString& message)> showLoading;
  std::function<std::function<void(int done, int total)>(const QString& message)> showLoadingWithProgress;
  std::function<void()> hideLoading;
  // The capture time of a photo file (EXIF, else the file time); runs on a
  // worker.
  std::function<qint64(const QString& path)> resolveShootTimeMs;
  // The photo files a folder import takes; runs on a worker. None: the walk
  // of prCollectFolderPhotos.
  std::function<QStringList(const QString& folder)> collectFolderPhotos;
};

class PrPhotoActions : public QObject {
  Q_OBJECT
 public:
  PrPhotoActions(PrProjectSession* session, PrPhotoActionServices services, QObject* parent = nullptr);
  ~PrPhotoActions() override;

  void handlePhotoTap(int index, PrTapMode mode);
  void clearNormalSelection();
  void selectAll();
  QFuture<void> deletePhotosFromContext(int index);

  // Adds the photos among `paths` the project does not hold yet.
  QFuture<void> importPaths(QStringList paths);
  // "file" or "folder" from the upload menus.
  QFuture<void> handleAppendRequest(QString kind);
  QFuture<void> importDropped(QList<DroppedItem> items);
  // Fills in missing capture times in the background; a newer pass (or an
  // import) stops an older one at its next photo.
  void startShootBackfill();
  int loadGeneration() const { return generation_; }

 private:
  AsyncTask<void> runDelete(int index);
  AsyncTask<void> runImport(QStringList paths);
  AsyncTask<void> runAppend(QString kind);
  AsyncTask<void> runBackfill(int generation, QList<PrImage> photos);
  void notify(PrNoticeLevel level, const QString& title, const QString& content) const;
  void notify(const PrNotice& notice) const;
  bool alive() const;

  QPointer<PrProjectSession> session_;
  PrPhotoActionServices services_;
  int generation_ = 0;
};

// The photo files below `folder` that an import takes, in walk order: links
// are never followed, hidden and system entries are skipped.
QStringList prCollectFolderPhotos(const QString& folder);

}  // namespace zv
