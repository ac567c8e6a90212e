#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "controller/portrait_retouch/pr_crop_display_info.h"
#include "controller/retouch_history/undo_redo_manager.h"
#include "data/portrait_retouch/pr_adjust_state.h"
#include "data/portrait_retouch/pr_project.h"
#include "data/portrait_retouch/pr_retouch_events.h"
#include "service/model/async_task.h"
#include "utils/event_bus.h"
#include "zorvik/bridge/records.hpp"

namespace zv {

class AppDatabase;
class PrImageRepository;
class PrProjectRepository;
class XmpUtil;

// The adjust panels of the page's right column.
enum class PrPanel { Color = 0, Portrait = 1, Crop = 2 };

// What the session needs outside the database; every entry may be empty
// (tests, or a part not wired), and the session then skips that step.
struct PrSessionServices {
  AppDatabase* database = nullptr;  // none: the process-wide one
  XmpUtil* sidecars = nullptr;      // none: the process-wide store
  std::function<QFuture<bridge::ImageDimensions>(const QString& path)> imageDimensions;
  // Takes one reference on the retouch model pack; releasePack drops it.
  std::function<QFuture<void>()> ensurePack;
  std::function<void()> releasePack;
  std::function<QFuture<void>(const QString& cacheDir)> cleanupDiskCache;
  // A failure the user must see: title and text.
  std::function<void(const QString& title, const QString& content)> showError;
};

// The state of one open retouch project page without its widgets: the
// photos, the current photo and its retouch state, the multi-selection, the
// retouched marks and crop summaries, the per-photo undo histories and the
// panel shown. Every committed change ends in the photo's sidecar and one
// undo entry; the preview hears of changes through "pr_preview_update".
// changed() announces every change of what the page shows. Work that
// finishes after close() changes nothing any more.
class PrProjectSession : public QObject {
  Q_OBJECT
 public:
  PrProjectSession(PrProject project, PrSessionServices services, QObject* parent = nullptr);
  ~PrProjectSession() override;

  const PrProject& project() const { return project_; }
  QString projectPath() const { return project_.path; }
  QString cacheDir() const;
  bool isOpen() const { return open_; }

  const QList<PrImage>& images() const { return images_; }
  int currentIndex() const { return current_index_; }
  std::optional<PrImage> currentImage() const;
  const QSet<int>& selectedIndices() const { return selected_; }
  const std::optional<QList<int>>& visibleOrder() const { return visible_order_; }
  const PrAdjustState& currentState() const { return state_; }
  bool xmpLoaded() const { return xmp_loaded_; }
  bool compareHeld() const { return compare_held_; }
  bool isExporting() const { return exporting_; }
  bool isSyncing() const { return syncing_; }
  bool busy() const { return exporting_ || syncing_; }
  const QSet<qint64>& regeneratingIds() const { return regenerating_; }
  const QHash<qint64, CropDisplayInfo>& cropDisplayInfo() const { return crop_info_; }
  const QSet<qint64>& editedIds() const { return edited_; }
  PrPanel currentPanel() const { return panel_; }
  PrPanel panelBeforeCrop() const { return panel_before_crop_; }
  QSize imageSize() const { return image_size_; }
  // The photo imageSize() was read from (it stays while the next is read).
  const QString& imageSizePath() const { return image_size_path_; }
  UndoRedoManager<PrAdjustState>& undoHistory() { return undo_; }

  // Subscribes the page's events and loads the photos; the returned future
  // ends when the photos, the current sidecar and the panel are in place.
  QFuture<void> open();
  // The closing steps; safe to call twice.
  void close();

  QFuture<void> loadPhotos();
  QFuture<void> loadCurrentXmp();
  QFuture<void> saveCurrentXmp();
  QFuture<void> loadAllCropDisplayInfo();
  int indexOfImageId(qint64 imageId) const;

  // A step of an edit from a panel, and its commit. Portrait edits render
  // once at the commit; colour edits render at each change.
  void change(const PrAdjustState& state, PrPanel from);
  void commit(PrPanel from);

  void emitPreviewUpdate(std::optional<qint64> appliedPresetId = std::nullopt);
  bool previewWithinVisibleList() const;
  void syncProjectState();
  void switchAdjustPanel(PrPanel panel);
  // Crop mode shows the crop panel and remembers the panel to return to;
  // nothing happens without photos or when it is on already. Leaving it
  // drops the crop being edited; confirming writes it into the state, the
  // sidecar and one undo entry. Each tells the preview the geometry to show.
  void enterCropMode();
  void leaveCropMode();
  void confirmCrop(const PrCropTransform& crop);

  // Makes another photo current: its sidecar is read, then the preview and
  // the project row follow.
  QFuture<void> makeCurrent(int index);
  void setSelectedIndices(QSet<int> indices);
  void undo();
  void redo();

  // The photo strip's reports. The first non-empty order after opening on
  // no stored photo, or after photos came into an empty project, makes its
  // first photo current.
  void onVisibleOrderedIndicesChanged(const QList<int>& order);
  void onListFilterChanged();

  // Hold-to-compare: true on key down, false on release.
  void holdCompare();
  void releaseCompare();

  // Busy flags and rebuilding marks, set by the page's batch runs.
  void setExporting(bool value);
  void setSyncing(bool value);
  void setRegeneratingIds(QSet<qint64> ids);
  // The photo's original cannot be read (the preview found it damaged or no
  // photo): it takes no edits, the first refused edit is told, and it never
  // counts as retouched.
  void markUnreadable(qint64 imageId);
  bool isUnreadable(qint64 imageId) const { return unreadable_.contains(imageId); }
  // A photo's records after its sidecar was written elsewhere (sync).
  void refreshPhotoRecords(qint64 imageId, const PrAdjustState& state);
  // Replaces the photo list after an import or deletion, keeping the
  // current photo where it still exists.
  QFuture<void> reloadPhotos();
  // The same photos read again (capture times filled in): replaces the rows
  // when they are the photos shown, in the same order; the current photo and
  // its state stay untouched. Rows of another list are ignored.
  void refreshImageRows(const QList<PrImage>& rows);

 signals:
  void changed();
  // "pr_photos_append_request" with "file" or "folder".
  void appendRequested(const QString& kind);

 private:
  AsyncTask<void> runLoadPhotos();
  AsyncTask<void> runLoadCurrentXmp();
  AsyncTask<void> runLoadAllCropDisplayInfo();
  AsyncTask<void> runMakeCurrent(int index);
  AsyncTask<void> runResetAllEffects();
  AsyncTask<void> runEnsurePack();
  AsyncTask<void> runSaveXmp(qint64 imageId, QString photoPath, PrAdjustState state);
  void loadCurrentImageDimensions();
  void applyPreset(const std::any& payload);
  void updateCropDisplayInfo(qint64 imageId, const PrAdjustState& state);
  void afterHistoryMove(const std::optional<PrAdjustState>& state);
  void markEdited(qint64 imageId, bool edited);
  // Whether `state_` holds the current photo's values (not a photo left
  // while the new one's sidecar is read).
  bool stateIsCurrentPhotos() const;
  // An edit of the current photo's values.
  void noteEdit();
  XmpUtil& sidecars() const;
  // The error bar naming the photo whose sidecar could not be written or
  // removed: its edits would be lost on reopening.
  void reportSidecarFailure(qint64 imageId, const QString& photoPath);
  // True (and the user told, once per photo) when the current photo is unreadable.
  bool refuseEditOfUnreadable();
  // Tells the user, once per photo, that the current photo cannot be read:
  // when an edit of it is refused, the moment the user looks for why.
  void tellUnreadable();
  // Marks the photo unreadable when its bytes say so (off the interface thread).
  void checkReadable(qint64 imageId, const QString& path);

  PrProject project_;
  PrSessionServices services_;
  std::unique_ptr<PrImageRepository> images_repo_;
  std::unique_ptr<PrProjectRepository> projects_repo_;
  bool open_ = true;
  bool holds_pack_ = false;

  QList<PrImage> images_;
  // Reads of the photo list overlap (opening, then an import's reload): the
  // newest read's list stands.
  quint64 photos_read_generation_ = 0;
  int current_index_ = 0;
  QSet<int> selected_;
  std::optional<QList<int>> visible_order_;
  // No photo was chosen or stored: the strip's first photo becomes current
  // as soon as the strip reports its order.
  bool take_first_shown_ = false;
  PrAdjustState state_;
  // The photo whose values `state_` holds (none before the first read).
  std::optional<qint64> state_image_id_;
  // Sidecar reads overlap: only the newest may set the state, and not over
  // an edit made while it ran.
  quint64 xmp_read_generation_ = 0;
  quint64 state_edits_ = 0;
  bool xmp_loaded_ = false;
  bool compare_held_ = false;
  bool exporting_ = false;
  bool syncing_ = false;
  QSet<qint64> regenerating_;
  QHash<qint64, CropDisplayInfo> crop_info_;
  QSet<qint64> edited_;
  quint64 edited_scan_ = 0;
  QHash<qint64, bool> marked_during_scan_;
  // Photos whose last sidecar write failed and was told.
  QSet<qint64> sidecar_failed_;
  // Per photo, the number of its newest sidecar write: only that one's
  // outcome may set its retouched mark.
  QHash<qint64, quint64> xmp_saves_;
  QSet<qint64> unreadable_;
  QSet<qint64> unreadable_told_;
  PrPanel panel_ = PrPanel::Portrait;
  PrPanel panel_before_crop_ = PrPanel::Portrait;
  QSize image_size_;
  QString image_size_path_;
  UndoRedoManager<PrAdjustState> undo_;
  QList<QPair<QString, EventBus::Handle>> listeners_;
};

}  // namespace zv
