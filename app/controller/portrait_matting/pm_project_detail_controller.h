#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "controller/common/photo_tool_project_state.h"
#include "controller/portrait_matting/pm_detail_services.h"
#include "controller/portrait_matting/pm_id_photo_records.h"
#include "data/id_photo/id_photo_print_layout.h"
#include "data/portrait_matting/pm_records.h"
#include "service/model/async_task.h"
#include "service/portrait_matting/pm_subject_layout.h"
#include "service/preview_cache/preview_memory_lru.h"

namespace zv {

class PmImageRepository;
class PmProjectRepository;
struct PortraitMattingBackgroundPreset;

// One decoded cut-out preview: the picture, its RGBA bytes (alpha the
// matte), the opaque bounds and its size in logical pixels.
struct PmCachedPreview : PreviewMemoryLruEntry {
  QImage image;
  QByteArray rgba;
  int width = 0;
  int height = 0;
  QRectF opaqueBoundsNorm{0, 0, 1, 1};
  QSizeF logicalSize;
  void dispose() override {
    image = QImage();
    rgba.clear();
  }
};

// The preview of a PackedRgba reply: exactly 8 + 4·w·h bytes with both
// sides non-zero, else none. Decodes on a worker thread.
QFuture<std::shared_ptr<PmCachedPreview>> pmDecodePreviewReply(QByteArray reply, double devicePixelRatio);
QFuture<std::shared_ptr<PmCachedPreview>> pmDecodePreviewRgba(int width, int height, QByteArray rgba,
                                                              double devicePixelRatio);

PortraitMattingSubjectLayout pmLayoutOf(const PmImage& image);
void pmSetLayout(PmImage& image, const PortraitMattingSubjectLayout& layout);

// The batch output name of a photo: PNG for the transparent preset, JPEG
// for a colour, the source name kept when its extension already fits; a
// name already used in the batch gets the photo id and "_" before it.
QString pmOutputFileName(const PmImage& image, const PortraitMattingBackgroundPreset& preset, QSet<QString>& used);

// The state of one open matting project: its photos with their settings,
// the current photo and its cut-out preview (memory cache of 10, disk
// cache, engine, background composite), the debounced save, the import and
// the batch export. Overlapping results are settled by sequence numbers:
// the newest request wins and older results are dropped.
class PmProjectDetailController
    : public QObject,
      public AsyncStopsWithOwner,
      public PhotoToolProjectState<PmProject, PmImage, PmDetailServices, PmProjectRepository, PmImageRepository> {
  Q_OBJECT
 public:
  static constexpr int kSaveDelayMs = 300;
  enum TaskStatus { kIdle = 0, kRunning = 1, kFinished = 2 };

  PmProjectDetailController(PmProject project, PmDetailServices services, QStringList initialImportPaths = {},
                            double devicePixelRatio = 1, QObject* parent = nullptr);
  ~PmProjectDetailController() override;

  // Loads the photos and checks the models, warms the engine up and runs
  // the initial import once the models are there.
  QFuture<void> start();

  int selectedIndex() const { return current_index_; }
  bool loading() const { return loading_photos_; }
  bool checkingModels() const { return checking_models_; }
  bool modelsReady() const { return models_ready_; }
  TaskStatus taskStatus() const { return task_status_; }

  // The current photo's cut-out, none until one is attached.
  const PmCachedPreview* currentPreview() const { return attached_.get(); }
  const QImage& compositeImage() const { return composite_; }
  bool previewLoading() const { return preview_loading_; }
  std::optional<qint64> lastPreviewRequestId() const { return last_request_id_; }
  bool subjectDragActive() const { return drag_active_; }
  bool subjectSelected(qint64 id) const { return subject_selected_.value(id, false); }
  int memoryCacheSize() const { return lru_.size(); }
  bool memoryCacheHolds(qint64 id) const { return lru_.contains(id); }
  const PortraitMattingBackgroundPreset& presetOf(const PmImage& image) const;
  // The photo's pixel size through the engine (it reads RAW files too).
  QFuture<QSize> readImageSize(const QString& path) const;

  // The download of the models finished: check again, warm up, import.
  QFuture<void> handleModelsDownloadComplete();
  QFuture<void> importPaths(QStringList paths);
  QFuture<void> selectImage(int index);
  QFuture<void> removeImage(int index);
  // The preview request of the current photo (see the class comment).
  QFuture<void> loadMattingPreview(bool resetScale, bool invalidateCacheFirst = false);
  QFuture<void> refreshPreviewDisplay();
  // Marks the current photo as requested when it is not yet; true when the
  // screen should start its preview.
  bool claimPreviewRequest();

  void setBackgroundIndex(int index);
  // While the slider moves; applyEdgeAdjust when it settles.
  void setEdgeAdjust(double value);
  QFuture<void> applyEdgeAdjust();
  void setSubjectSelected(bool selected);
  void setSubjectLayout(const PortraitMattingSubjectLayout& layout);
  void setSubjectDragActive(bool active);
  // After a drag: a fresh composite for a colour preset, then the flag off.
  QFuture<void> finishSubjectDrag();

  void scheduleSaveCurrent();
  QFuture<void> flushSaveCurrent();

  // ---- ID photos ----
  // None until loaded, and when the backend offers none (the ID-photo
  // controls are then disabled and no crop applies anywhere).
  const std::optional<IdPhotoSpecsConfig>& idPhotoSpecsConfig() const { return specs_; }
  // Tests: as if the page had loaded `config`.
  void setIdPhotoSpecsConfigForTesting(std::optional<IdPhotoSpecsConfig> config);
  // The stored photo size when still offered, else the first offered.
  std::optional<IdPhotoSpec> resolvedIdPhotoSpec(const PmImage& image) const;
  // Replaces a missing or no longer offered id by the default one.
  void ensureIdPhotoSpecId(PmImage& image) const;
  // The centred crop in an image of that size while the photo's crop is on.
  std::optional<QRectF> idPhotoCropRectFor(const PmImage& image, double width, double height) const;
  MattingCropArgs idPhotoExportCropParams(const PmImage& image, double width, double height) const;
  void setIdPhotoCropEnabled(bool enabled);
  void setIdPhotoSpecId(const QString& specId);

  // Copies the chosen settings of the current photo to every other photo,
  // all rows in one transaction; memory changes only once they are stored.
  QFuture<void> syncSettingsToAllPhotos(PmSyncMattingSettings settings);

  // Photos with the crop on and a usable photo size, in page order.
  QList<IdPhotoLayoutPreviewItem> layoutExportableItems() const;
  bool layoutExporting() const { return layout_exporting_; }
  // Before the layout dialog: the model files and at least one item; tells
  // the user why not.
  QFuture<bool> prepareLayoutExport();
  // JPEG bytes of a photo's tile from its cut-out preview; empty when there
  // is none. Engine errors fail the future.
  QFuture<QByteArray> renderIdPhotoTileJpegForLayout(qint64 imageId, IdPhotoSpec spec);
  // One 300-DPI sheet per eligible photo into `pickedFolder`/证件照拼版.
  QFuture<void> exportAllLayoutSheets(IdPhotoLayoutSettings settings, QString pickedFolder);

  // The batch into `outputFolder` (created when missing).
  QFuture<void> startExport(QString outputFolder);
  void cancelTask();
  // Flushes, stops a batch and releases the engine; the page is closing.
  // While sheets are written the engine stays theirs.
  void close();
  // For a page that goes away: closes, and while sheets are still being
  // written leaves the page, lets them finish, then releases the engine
  // and deletes itself.
  void closeAndRelease();

 signals:
  void changed();

 private:
  AsyncTask<void> runStart();
  AsyncTask<void> runModelsDownloaded();
  AsyncTask<void> loadImages();
  AsyncTask<void> checkModels();
  AsyncTask<void> warmup();
  AsyncTask<void> runImport(QStringList paths);
  AsyncTask<void> runSelect(int index);
  AsyncTask<void> runRemove(int index);
  AsyncTask<void> runPreview(qint64 id, bool resetScale, double edge, bool invalidateFirst, int key);
  AsyncTask<bool> tryCachedForLoad(qint64 id, int key);
  // Composites the attached preview and, while the load under [key] is the
  // newest, ends it on [id].
  AsyncTask<void> showCompositedFor(qint64 id, int key);
  AsyncTask<bool> trySwitchToCached(qint64 id, int index);
  AsyncTask<void> runComposite();
  AsyncTask<void> invalidatePreviewCache(qint64 id);
  AsyncTask<void> persistCurrent();
  AsyncTask<void> runExport(QString outputFolder);
  AsyncTask<void> runFinishDrag();
  AsyncTask<void> loadSpecs();
  AsyncTask<void> runSync(PmSyncMattingSettings settings);
  AsyncTask<bool> runPrepareLayoutExport();
  AsyncTask<QByteArray> runRenderTile(qint64 imageId, IdPhotoSpec spec);
  AsyncTask<void> runLayoutExport(IdPhotoLayoutSettings settings, QString pickedFolder);
  // A photo's cut-out at preview size: memory, disk, then the engine.
  AsyncTask<std::shared_ptr<PmCachedPreview>> fetchPreviewFor(qint64 imageId);
  // Background, edge, placement and crop of a photo for an image of that
  // pixel size; the placement is measured in `contentSize` (by default the
  // photo's preview in logical pixels when one was seen, else the image).
  PmLayoutMattingCallParams layoutMattingCallParams(const PmImage& image, QSizeF pixelSize,
                                                    std::optional<QSizeF> contentSize = std::nullopt) const;

  void attach(const std::shared_ptr<PmCachedPreview>& preview, qint64 id);
  void store(qint64 id, const std::shared_ptr<PmCachedPreview>& preview);
  void detachCurrent();
  void syncProjectState();
  bool isNewest(int key) const { return key == preview_key_; }

  bool checking_models_ = true;
  bool models_ready_ = false;
  std::optional<QStringList> pending_import_;
  bool importing_ = false;
  QTimer save_timer_;

  // The cache keeps each entry alive for as long as it holds it; the
  // attached preview shares it.
  struct LruSlot : PreviewMemoryLruEntry {
    std::shared_ptr<PmCachedPreview> preview;
    void dispose() override {
      if (preview) preview->dispose();
      preview.reset();
    }
  };
  PreviewMemoryLru<LruSlot> lru_{[this] { return currentId(); }};
  std::shared_ptr<PmCachedPreview> attached_;
  QImage composite_;
  int composite_generation_ = 0;
  int preview_key_ = 0;
  bool preview_loading_ = false;
  std::optional<qint64> last_request_id_;
  bool drag_active_ = false;
  QHash<qint64, bool> subject_selected_;
  QHash<qint64, QSizeF> preview_sizes_;

  std::optional<IdPhotoSpecsConfig> specs_;
  bool layout_exporting_ = false;

  TaskStatus task_status_ = kIdle;
  bool cancel_requested_ = false;
  std::function<void()> release_batch_overlay_;
};

}  // namespace zv
