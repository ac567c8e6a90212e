#pragma once

#include <QFuture>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "controller/common/info_bar_notice.h"
#include "data/smart_pick/smart_pick_records.h"
#include "data/smart_pick/sp_image_repository.h"
#include "data/smart_pick/sp_project_repository.h"
#include "service/model/async_task.h"
#include "utils/event_bus.h"
#include "zorvik/bridge/records.hpp"

namespace zv {

class AppDatabase;
class SpSmartPickAnalysisService;

// An info bar the detail page shows for the controller.
using SpNotice = InfoBarNotice;

// What the controller uses outside itself; tests hand in their own.
struct SpDetailServices {
  AppDatabase* database = nullptr;                // none: the process-wide database
  SpSmartPickAnalysisService* analysis = nullptr;  // none: the process-wide service
  std::function<bool()> isShown;                   // none: always shown
  // How long a stop or re-run waits for the running pick loop.
  int loopWaitMs = 180000;
  // The engine's pixel size of a picture; none: the engine's own.
  std::function<QFuture<bridge::ImageDimensions>(const QString& path)> imageDimensions;
  // The pause between showing the import overlay and the first check.
  int importStartDelayMs = 100;
};

// One smart-pick project while its detail page is open: the project, its
// photos in file-name order, the grid's view settings, manual marks and the
// pick sessions. Closing it stops its pick loop at the next photo; the
// photos in flight end without calling back into a deleted controller.
class SpProjectDetailController : public QObject, public AsyncStopsWithOwner {
  Q_OBJECT
 public:
  explicit SpProjectDetailController(SpProject project, SpDetailServices services = {}, QObject* parent = nullptr);
  ~SpProjectDetailController() override;

  static QString tagFor(qint64 projectId) { return QStringLiteral("sp-%1").arg(projectId); }

  const SpProject& project() const { return project_; }
  const QList<SpImage>& images() const { return images_; }
  bool isLoading() const { return is_loading_; }
  bool isPickLoopRunning() const { return pick_loop_.has_value(); }

  // Registry hooks: listens for "sp_project_updated" of this project and
  // loads; closing stops listening and stops the pick loop.
  void onInit();
  void onClose();
  // Loads the project and photos; a session a previous run of the program
  // left running, with no loop behind it, is stopped as stop does.
  QFuture<void> initData();
  // Queued behind every earlier refresh; a failed one never blocks the next.
  QFuture<void> refreshProject();

  // Photos whose analysis has ended (done or failed).
  int pickDoneCount() const;
  SpPhotoFilterKind filterKind() const { return filter_kind_; }
  QList<SpImage> displayImages() const;
  int filterPhotoCount(SpPhotoFilterKind kind) const;
  void setFilterKind(SpPhotoFilterKind kind);

  int pickListLayout() const { return pick_list_layout_; }
  int pickThumbFit() const { return pick_thumb_fit_; }
  int pickShowPhotoInfo() const { return pick_show_photo_info_; }
  int masonryLayoutEpoch() const { return masonry_layout_epoch_; }
  int gridThumbnailSize() const { return grid_thumbnail_size_; }
  void setPickListLayout(int value);
  void setPickThumbFit(int value);
  void setPickShowPhotoInfo(int value);
  double gridThumbnailSliderT() const;
  void setGridThumbnailFromSliderT(double t);

  AsyncTask<void> setManualFlagFromMenu(qint64 imageId, SpPhotoFilterKind kind, bool value);

  // Sessions.
  AsyncTask<void> startSmartPick();
  AsyncTask<void> stopSmartPick();
  AsyncTask<void> reanalyzeSmartPick();
  AsyncTask<void> applyDetectionSettingsAndReanalyze(SpSmartPickSettings settings);
  // The running loop's future (finished when none runs).
  QFuture<void> pickLoop() const;

  // Copies `photos` (and their companions from `companionFolder`) into a
  // new folder in `destination`, under a cancellable loading overlay.
  AsyncTask<void> exportPhotosWithOptions(QString destination, bool withCompanions, QList<SpImage> photos,
                                          QString companionFolder);
  // The overlay's cancel: no further photo is copied; no message follows.
  void cancelExport();

  // Imports the accepted files (JPEG, PNG, camera RAW; hidden and system
  // names left out, the folders being judged where they were walked or
  // dropped) where they lie, checking four at a time under a
  // cancellable overlay; then fills in the pixel sizes in the background.
  AsyncTask<void> importImages(QStringList files);
  AsyncTask<void> importFromDroppedImagePaths(QStringList paths);
  // Every accepted file below the folder (walked off the event loop).
  AsyncTask<void> importFromFolder(QString folder);
  // The overlay's cancel: no rows are added.
  void cancelImport();
  AsyncTask<void> fillMissingDimensions();

 signals:
  void changed();
  void notice(const SpNotice& notice);
  // The loading overlay: shown or updated with a message, then released.
  void loadingMessage(const QString& message);
  void loadingEnded();

 private:
  bool shown() const { return !services_.isShown || services_.isShown(); }
  SpSmartPickAnalysisService& analysis() const;
  AsyncTask<void> loadInitial();
  AsyncTask<void> refreshAfter(QFuture<void> previous);
  AsyncTask<void> refreshCore();
  AsyncTask<void> tryFinalizePickSessionIfAllDone();
  AsyncTask<void> runPickLoop();
  void launchPickLoop();
  AsyncTask<void> waitForLoopAtMost();
  // False after the notice "无法开始" with the reason.
  AsyncTask<bool> enginesReadyOrSayWhy();
  // Stops the running loop (waiting at most loopWaitMs), clears the marks
  // and sets the session as a stop or a re-run does, then refreshes and
  // announces.
  AsyncTask<void> endLoopThenReset(bool rerun);
  AsyncTask<void> recountAndAnnounce();
  void bumpMasonryLayoutEpoch() { ++masonry_layout_epoch_; }

  SpProject project_;
  SpDetailServices services_;
  SpProjectRepository projects_;
  SpImageRepository images_repo_;
  QList<SpImage> images_;
  bool is_loading_ = true;
  SpPhotoFilterKind filter_kind_ = SpPhotoFilterKind::all;
  int pick_list_layout_ = 1;
  int pick_thumb_fit_ = 1;
  int pick_show_photo_info_ = 0;
  int masonry_layout_epoch_ = 0;
  int grid_thumbnail_size_ = 300;
  bool pick_stop_requested_ = false;
  bool export_cancelled_ = false;
  bool import_cancelled_ = false;
  std::optional<QFuture<void>> pick_loop_;
  int pick_loop_serial_ = 0;  // which loop pick_loop_ holds
  QFuture<void> refresh_chain_;
  std::optional<EventBus::Handle> updated_cb_;
};

}  // namespace zv

Q_DECLARE_METATYPE(zv::SpNotice)
