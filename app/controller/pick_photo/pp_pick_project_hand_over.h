#pragma once

#include <QFuture>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

#include "controller/portrait_retouch/pr_pick_project_hand_over.h"
#include "data/pick_photo/pp_project.h"
#include "service/model/async_task.h"

namespace zv {

class AppDatabase;
class PickThumbCache;
class PpProjectController;

// The retouch export's way into client picking: a project over the export
// folder with the default pick preset's settings, the project list told of
// it, and its pick page opened by the page the program installed.
class PpPickProjectHandOver : public PrPickProjectHandOver {
 public:
  using PageOpener = std::function<void(const PpProject& project)>;
  using ListFinder = std::function<PpProjectController*()>;
  // The engine's pick thumbnail, as the pick server calls it.
  using ThumbMaker = std::function<QFuture<QByteArray>(QString, quint32, quint8, QString)>;

  explicit PpPickProjectHandOver(AppDatabase* database = nullptr);

  // The pick page and the pane's list; installed once the pages exist.
  static void setPageOpener(PageOpener opener);
  static void setListFinder(ListFinder finder);

  QFuture<qint64> createFromFolder(const QString& name, const QString& folder) override;
  bool openPickPage(qint64 projectId) override;
  // One engine job at a time, at the project's edge and with its watermark;
  // a photo whose thumbnail the server has made already is left as it is.
  QFuture<void> makePickThumbs(qint64 projectId, QStringList photos) override;

  void setThumbMaker(ThumbMaker maker) { make_thumb_ = std::move(maker); }

 private:
  AsyncTask<qint64> create(QString name, QString folder);
  AsyncTask<void> makeThumbs(qint64 projectId, QStringList photos);

  AppDatabase* database_;
  QHash<qint64, PpProject> made_;
  ThumbMaker make_thumb_;
  std::shared_ptr<PickThumbCache> thumb_cache_;
};

// The hand-over the retouch pages use.
PpPickProjectHandOver& processPickProjectHandOver();

}  // namespace zv
