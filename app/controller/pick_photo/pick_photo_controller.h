#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "controller/common/info_bar_notice.h"
#include "controller/pick_photo/local_photo.h"
#include "data/pick_photo/pp_image_repository.h"
#include "data/pick_photo/pp_pick_remote_sync_payload.h"
#include "data/pick_photo/pp_pick_settings.h"
#include "data/pick_photo/pp_project.h"
#include "data/pick_photo/pp_project_repository.h"
#include "data/pick_photo/pp_settings_repository.h"
#include "data/pick_photo/pp_upsell_package_repository.h"
#include "service/model/async_task.h"
#include "service/tracking/tracking_service.h"
#include "utils/event_bus.h"
#include "zorvik/bridge/records.hpp"

class QTimer;

namespace zv {

class AppDatabase;
class PrAdjustState;
class RecursiveFolderWatcher;

// An info bar the pick page shows for the controller.
using PickNotice = InfoBarNotice;

// What the controller uses outside itself; tests hand in fakes.
struct PickPhotoServices {
  AppDatabase* database = nullptr;  // none: the process-wide database
  // The engine's pixel size of a photo; none: the engine's own.
  std::function<QFuture<bridge::ImageDimensions>(const QString& path)> imageDimensions;
  // Writes a retouched copy of `input` to `output` with a preset's
  // adjustments; none: the portrait-retouch service on the engine.
  std::function<QFuture<QString>(const QString& input, const QString& output, const PrAdjustState& state)> retouch;
  // Usage events; none: the tracking service.
  std::function<void(const QString& event, const QString& module, const TrackOptions& options)> track;
};

// The one state holder of an open pick page: the project's photos with
// their marks, the list's filters and layout, the folder scan and watch,
// the pick phase, the upsell package selection, the first retouch and the
// changes remote pickers made. Everything runs on the event loop; every
// change is written to the pick tables at once and passed on to remote
// pickers through PickServerBridge. Holds no widgets.
class PickPhotoController : public QObject, public AsyncStopsWithOwner {
  Q_OBJECT
 public:
  // `pickOnlyNormalizedPaths`: when not empty, the only files of the folder
  // that belong to the project (a project made from dropped files).
  PickPhotoController(std::optional<QSet<QString>> pickOnlyNormalizedPaths, PpProject project,
                      PickPhotoServices services = {}, QObject* parent = nullptr);
  ~PickPhotoController() override;

  // Registry hooks: start listening and loading; stop everything.
  void onInit();
  void onClose();
  // Completes when the first load (and the scan it may run) is done.
  QFuture<void> initialLoad() const { return initial_load_; }
  // Completes when the first-retouch pass of this page ended.
  QFuture<void> retouchPass() const { return retouch_pass_; }

  // State.
  const PpProject& project() const { return project_; }
  const std::optional<PpProjectSettings>& settings() const { return settings_; }
  std::optional<PpProjectSettings>& mutableSettings() { return settings_; }
  const QList<LocalPhotoPtr>& photoList() const { return photos_; }
  int pickMode() const { return pick_mode_; }
  bool isPassMode() const { return is_pass_mode_; }
  void setPickModes(int pickMode, bool passMode) {
    pick_mode_ = pickMode;
    is_pass_mode_ = passMode;
  }
  int condition() const { return condition_; }
  bool isLoading() const { return is_loading_; }
  int totalCount() const { return total_count_; }
  int scanLoadedCount() const { return scan_loaded_count_; }
  bool isDisposed() const { return is_disposed_; }
  int starFilter() const { return star_filter_; }
  int starCompare() const { return star_compare_; }
  int flagFilter() const { return flag_filter_; }
  bool showStarFilter() const { return show_star_filter_; }
  int gridThumbnailSize() const { return grid_thumbnail_size_; }
  int pickListLayout() const { return pick_list_layout_; }
  int pickThumbFit() const { return pick_thumb_fit_; }
  int pickShowPhotoInfo() const { return pick_show_photo_info_; }
  int masonryLayoutEpoch() const { return masonry_layout_epoch_; }
  const QString& watermarkDir() const { return watermark_dir_; }
  void setWatermarkDir(const QString& dir) { watermark_dir_ = dir; }
  int watermarkImageEpoch() const { return watermark_image_epoch_; }
  const QList<PpProjectUpsellPackage>& upsellPackages() const { return upsell_packages_; }
  const QSet<qint64>& selectedUpsellPackageIds() const { return selected_upsell_package_ids_; }
  bool isRetouching() const { return is_retouching_; }
  int retouchedCount() const { return retouched_count_; }
  int retouchTotal() const { return retouch_total_; }
  const std::optional<QString>& retouchCacheDir() const { return retouch_cache_dir_; }
  const std::optional<QSet<QString>>& pickOnlyNormalizedPaths() const { return pick_only_; }

  // Counts and lists.
  int getSelectedCount() const;
  int getStarOrFlagPhotoCount() const;
  bool hasAnyStarOrFlag() const { return getStarOrFlagPhotoCount() > 0; }
  // The photo list itself without a star or flag filter, else the photos
  // passing both, in order.
  QList<LocalPhotoPtr> filteredByStarList() const;
  QList<LocalPhotoPtr> selectedPhotoList() const;
  QStringList selectedNameList() const;
  // The star export's photos: a copy of the list without conditions.
  QList<LocalPhotoPtr> getExportPhotos(int flagFilter, int starCompare, int starValue) const;
  // Star mode: some photo has stars or a flag; check mode: some is picked.
  bool hasActivePickSelection() const;

  // Ordering, filters and layout values (each notifies).
  void applyPhotoListOrdering();
  void bumpMasonryLayoutEpoch() { ++masonry_layout_epoch_; }
  void changeStarFilter(int value);
  void changeStarCompare(int value);
  void changeFlagFilter(int value);
  void changeCondition(int value);
  void clearStarFilter();
  void toggleStarFilter();
  // 200..600 on a quadratic slider: t = sqrt((size − 200) / 400).
  double gridThumbnailSliderT() const;
  void setGridThumbnailFromSliderT(double t);
  void setPickListLayout(int value);
  void setPickThumbFit(int value);
  void setPickShowPhotoInfo(int value);
  void bumpWatermarkImageEpoch();

  // Marks. `photo` is matched by path (check) or used as given.
  AsyncTask<bool> check(LocalPhotoPtr photo);
  // Asks "继续选片" first while the pick is confirmed; `confirm` shows the
  // dialog and gives the answer.
  AsyncTask<void> checkWithPickPhaseGuard(std::function<QFuture<bool>(QString title, QString text)> confirm,
                                        LocalPhotoPtr photo);
  AsyncTask<void> updateStars(LocalPhotoPtr photo, int stars);
  AsyncTask<void> updateFlag(LocalPhotoPtr photo, int flag);
  AsyncTask<void> toggleRecommended(LocalPhotoPtr photo);
  AsyncTask<void> updateTagsAndRemark(LocalPhotoPtr photo);
  AsyncTask<void> setAllStatus(int status);

  // Photos.
  AsyncTask<void> reloadFromDatabase();
  // Files dropped on the page (already expanded to JPEG/PNG files).
  AsyncTask<void> importDroppedPaths(QStringList paths);
  // Import progress while the overlay "正在导入照片" is shown.
  bool isImporting() const { return importing_; }
  int importDone() const { return import_done_; }
  int importTotal() const { return import_total_; }

  // Pick phase.
  AsyncTask<void> persistPickPhase(int phase);
  AsyncTask<void> afterPickDataMutation();
  AsyncTask<void> confirmPickFloating();
  AsyncTask<void> revokePickFloating();

  // Upsell packages.
  void toggleSelectedUpsellPackage(qint64 id);
  AsyncTask<void> persistSelectedUpsellPackagesToDb();
  bool isUpsellPackageRequired(qint64 id) const;
  void syncSelectedUpsellPackagesFromProjectSettings();
  AsyncTask<void> refreshUpsellPackagesAndSelection();
  // The four selection rules, in the order they always run.
  void applySelectedUpsellPackageIdsFromDb();
  void pruneSelectedUpsellPackageIds();
  void ensureRequiredUpsellPackages();
  void clampSelectedUpsellWhenSingleModeWithRequired();

  // Remote pickers' changes (also reached through "pp_pick_remote_sync").
  AsyncTask<void> applyRemotePickSync(PpPickRemoteSyncPayload payload);

 signals:
  void changed();
  void notice(const zv::PickNotice& notice);

 private:
  AsyncTask<void> initFromProject();
  AsyncTask<void> scanAndLoadPhotos();
  AsyncTask<void> loadSettingsAndPackages(bool createMissing);
  AsyncTask<void> remeasureUnknownSizes();
  // Completes once every folder is followed.
  QFuture<void> startWatching();
  AsyncTask<void> handleNewFile(QString path);
  // Adds [skipped] ("name（reason）") to the watch's next notice.
  void tellWatchSkipped(const QStringList& skipped);
  AsyncTask<void> handleRemoved(QString path, bool isFolder);
  // A photo renamed or moved within the folder keeps its row and marks.
  AsyncTask<void> handleMoved(QString from, QString to);
  AsyncTask<void> startRetouchingIfNeeded();
  AsyncTask<void> patchPhotoFromRemoteDb(qint64 imageId);
  AsyncTask<void> syncPickSettingsFromRemoteDb();
  // The engine's size; none when it cannot be read.
  AsyncTask<std::optional<QSize>> measure(QString path);
  LocalPhotoPtr photoFromRow(const PpImage& row, bool clearMissingRetouch);
  PpImage newRow(const QString& path, std::optional<QSize> size, qint64 createdAt) const;
  bool belongsToProject(const QString& normalizedPath) const;
  LocalPhotoPtr findByPath(const QString& path) const;
  void say(PickNotice::Severity severity, const QString& title, const QString& text);
  void track(const QString& event, const TrackOptions& options);

  PickPhotoServices services_;
  AppDatabase& db_;
  PpImageRepository images_;
  PpProjectRepository projects_;
  PpSettingsRepository settings_repo_;
  PpProjectUpsellPackageRepository packages_;

  PpProject project_;
  std::optional<QSet<QString>> pick_only_;
  std::optional<PpProjectSettings> settings_;
  QList<LocalPhotoPtr> photos_;
  QSet<qint64> unknown_size_ids_;  // rows whose size the engine could not read yet
  int pick_mode_ = 1;
  bool is_pass_mode_ = false;
  int condition_ = 0;
  int star_filter_ = 0;
  int star_compare_ = 0;
  int flag_filter_ = 0;
  bool show_star_filter_ = false;
  int grid_thumbnail_size_ = 300;
  int pick_list_layout_ = 0;
  int pick_thumb_fit_ = 1;
  int pick_show_photo_info_ = 0;
  int masonry_layout_epoch_ = 0;
  bool is_loading_ = false;
  int total_count_ = 0;
  int scan_loaded_count_ = 0;
  bool is_disposed_ = false;
  QString watermark_dir_;
  int watermark_image_epoch_ = 0;
  QList<PpProjectUpsellPackage> upsell_packages_;
  QSet<qint64> selected_upsell_package_ids_;
  bool is_retouching_ = false;
  int retouched_count_ = 0;
  int retouch_total_ = 0;
  std::optional<QString> retouch_cache_dir_;
  bool importing_ = false;
  int import_done_ = 0;
  int import_total_ = 0;

  RecursiveFolderWatcher* watcher_ = nullptr;
  // Files the watch left out lately, told in one notice once they stop coming.
  QStringList watch_skipped_;
  QTimer* watch_skip_timer_ = nullptr;
  EventBus::Handle remote_sync_handle_ = 0;
  QFuture<void> initial_load_;
  QFuture<void> retouch_pass_;
};

}  // namespace zv
