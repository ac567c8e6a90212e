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

#include "controller/portrait_matting/pm_detail_services.h"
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
class PmProjectDetailController : public QObject, public AsyncStopsWithOwner {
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

  const PmProject& project() const { return project_; }
  const QList<PmImage>& images() const { return images_; }
  int selectedIndex() const { return selected_index_; }
  const PmImage* current() const;
  bool loading() const { return loading_; }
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
  double devicePixelRatio() const { return ratio_; }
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

  // The batch into `outputFolder` (created when missing).
  QFuture<void> startExport(QString outputFolder);
  void cancelTask();
  // Flushes, stops a batch and releases the engine; the page is closing.
  void close();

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
  AsyncTask<bool> trySwitchToCached(qint64 id, int index);
  AsyncTask<void> runComposite();
  AsyncTask<void> invalidatePreviewCache(qint64 id);
  AsyncTask<void> persistCurrent();
  AsyncTask<void> runExport(QString outputFolder);
  AsyncTask<void> runFinishDrag();

  PmImage* imageById(qint64 id);
  void attach(const std::shared_ptr<PmCachedPreview>& preview, qint64 id);
  void store(qint64 id, const std::shared_ptr<PmCachedPreview>& preview);
  void detachCurrent();
  void syncProjectState();
  void notify(PmNoticeLevel level, const QString& title, const QString& content = {});
  bool isNewest(int key) const { return key == preview_key_; }

  PmProject project_;
  PmDetailServices services_;
  double ratio_;
  std::unique_ptr<PmProjectRepository> projects_repo_;
  std::unique_ptr<PmImageRepository> images_repo_;
  QList<PmImage> images_;
  int selected_index_ = 0;
  bool loading_ = true;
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
  PreviewMemoryLru<LruSlot> lru_;
  std::shared_ptr<PmCachedPreview> attached_;
  QImage composite_;
  int composite_generation_ = 0;
  int preview_key_ = 0;
  bool preview_loading_ = false;
  std::optional<qint64> last_request_id_;
  bool drag_active_ = false;
  QHash<qint64, bool> subject_selected_;
  QHash<qint64, QSizeF> preview_sizes_;

  TaskStatus task_status_ = kIdle;
  bool cancel_requested_ = false;
  std::function<void()> release_batch_overlay_;
};

}  // namespace zv
