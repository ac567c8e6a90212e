#pragma once

#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "controller/common/photo_tool_project_state.h"
#include "controller/inpaint/ip_detail_services.h"
#include "data/inpaint/ip_records.h"
#include "service/inpaint/ip_edit_data.h"
#include "service/model/async_task.h"
#include "service/preview_cache/preview_memory_lru.h"
#include "zorvik/bridge/records.hpp"

namespace zv {

class IpImageRepository;
class IpProjectRepository;

// One photo of the page. Sizes are in logical image units (pixels over the
// device pixel ratio when the size was read) and in pixels.
struct IpImageEditState {
  qint64 id = 0;
  QString path;
  double width = 0;
  double height = 0;
  qint64 pixelWidth = 0;
  qint64 pixelHeight = 0;
  bool dimensionsLoaded = false;
  QList<IpStrokeData> strokes;
  QList<IpStrokeData> redoStack;
  qint64 confirmedStrokeCount = 0;
  bool hasEdits = false;
};

// A decoded preview; the RGBA copy only when it came from the engine.
struct IpCachedPreview : PreviewMemoryLruEntry {
  QImage image;
  QByteArray rgba;
  int width = 0;
  int height = 0;
  void dispose() override {
    image = QImage();
    rgba.clear();
  }
};

// A PackedRgba reply holds 8 + 4·w·h bytes exactly with both sides above 0.
bool ipPreviewBufferValid(const QByteArray& bytes);
// The export file name: the photo's own, or "<id>_<name>" when the name
// was used already in this export (compared exactly).
QString ipExportFileName(qint64 imageId, const QString& path, QSet<QString>& used);

enum class IpBrushRepeat { none, increase, decrease };

// The state of one open inpaint project: its photos with their strokes,
// the brush, the preview cache (memory, then the preview JPEG), the edit
// files, the import, the single and batch runs and the export. Every
// result is applied to the photo its run started on.
class IpProjectDetailController
    : public QObject,
      public AsyncStopsWithOwner,
      public PhotoToolProjectState<IpProject, IpImageEditState, IpDetailServices, IpProjectRepository, IpImageRepository> {
  Q_OBJECT
 public:
  static constexpr int kSaveDelayMs = 300;
  static constexpr int kImportOverlayFrom = 12;
  static constexpr int kImportYieldEvery = 24;
  static constexpr int kRepeatDelayMs = 400;
  static constexpr int kRepeatIntervalMs = 60;
  static constexpr double kMinBrushRatio = 0.005;
  static constexpr double kMaxBrushRatio = 0.25;

  IpProjectDetailController(IpProject project, IpDetailServices services, QStringList initialImportPaths = {},
                            double devicePixelRatio = 1, QObject* parent = nullptr);
  ~IpProjectDetailController() override;

  // Loads the photos and their edits, checks and loads the model, then
  // imports the initial paths once the model files are there.
  QFuture<void> start();

  int currentIndex() const { return current_index_; }
  bool loadingPhotos() const { return loading_photos_; }
  bool checkingModels() const { return checking_models_; }
  bool modelsReady() const { return models_ready_; }
  bool singleRunning() const { return single_run_; }
  bool batchRunning() const { return batch_run_; }
  bool exporting() const { return exporting_; }
  bool taskRunning() const { return single_run_ || batch_run_ || exporting_; }
  int repairedCount() const;
  void setDevicePixelRatio(double ratio);

  // The current photo's preview, null when none is shown.
  const QImage* shownPreview() const;
  int memoryCacheSize() const { return lru_.size(); }

  // ---- brush ----
  double brushRatio() const { return brush_ratio_; }
  void setBrushRatio(double ratio);
  void increaseBrush() { setBrushRatio(brush_ratio_ + 0.01); }
  void decreaseBrush() { setBrushRatio(brush_ratio_ - 0.01); }
  double brushRadiusLogical() const;
  // The slider's "笔刷大小 (Npx)" value.
  int brushLabelValue() const;
  // One step now, another after 400 ms and then every 60 ms while
  // `keyHeld` says the bracket key is still down.
  void startBrushRepeat(bool decrease, std::function<bool()> keyHeld);
  void cancelBrushRepeat();
  IpBrushRepeat brushRepeat() const { return repeat_mode_; }

  // ---- strokes (points in logical image units) ----
  bool isInsideImage(QPointF p) const;
  QPointF clampImgCoord(QPointF p) const;
  // Starts a stroke at p when p is on the current photo; false otherwise.
  bool startStroke(QPointF p, bool isErase);
  void extendStroke(QPointF p);
  // A stroke with points becomes the current photo's last (redo cleared).
  void commitStroke();
  void cancelStroke();
  const std::optional<IpStrokeData>& currentStroke() const { return current_stroke_; }
  void undo();
  void redo();
  void clearMask();

  bool hasMaskFor(const IpImageEditState& image) const;
  bool previewUpToDateFor(const IpImageEditState& image) const;
  bool imageNeedsInpaint(const IpImageEditState& image) const;
  int pendingInpaintCount() const;
  bool canRunSingleInpaint() const;
  bool canRunBatchInpaint() const;
  // Every committed stroke (and the one in progress on the current photo)
  // in engine pixels.
  std::vector<bridge::InpaintStroke> engineStrokesFor(const IpImageEditState& image) const;

  // ---- photos ----
  QFuture<void> importPaths(QStringList paths);
  QFuture<void> selectImage(int index);
  QFuture<void> removeImage(int index);
  void scheduleSaveCurrent();
  QFuture<void> flushSaveCurrent(bool invalidatePreview = false);
  QFuture<void> handleModelsDownloaded(bool ok);

  // ---- runs ----
  QFuture<void> runInpaint();
  // The batch after the page's confirmation.
  QFuture<void> runBatchInpaint();
  // Into `<chosenFolder>/修复结果`.
  QFuture<void> exportTo(QString chosenFolder);
  // Stores selection and brush (the page closes through its button).
  QFuture<void> closeQuietly();
  // The page goes while a task runs: loops stop at their next check.
  void cancelTasks() { cancel_requested_ = true; }

 signals:
  void changed();

 private:
  AsyncTask<void> runStart();
  AsyncTask<void> loadImages();
  AsyncTask<void> initModels();
  AsyncTask<void> preloadModel();
  AsyncTask<void> tryPendingImport();
  AsyncTask<void> runImport(QStringList paths);
  AsyncTask<void> runSelect(int index);
  AsyncTask<void> runRemove(int index);
  AsyncTask<void> ensureCurrentDimensions();
  // [why], when given, gets the reason the size could not be read.
  AsyncTask<bool> ensureDimensionsFor(qint64 imageId, QString* why = nullptr);
  AsyncTask<void> persist(qint64 imageId, bool invalidatePreview);
  AsyncTask<void> runSingle();
  AsyncTask<void> runBatch();
  AsyncTask<void> runExport(QString chosenFolder);
  AsyncTask<bool> applyPreviewBytes(qint64 imageId, QByteArray bytes);
  AsyncTask<void> showCachedPreviewForCurrent();
  AsyncTask<void> runClose();

  IpImageEditData editDataOf(const IpImageEditState& image) const;
  void dropPreview(qint64 imageId);
  void syncProjectState();
  void commitCurrentStrokeIfAny();
  void repeatTick();

  bool checking_models_ = false;
  bool models_ready_ = false;
  std::optional<QStringList> pending_import_;
  double brush_ratio_ = IpProject::kDefaultBrushRatio;
  std::optional<IpStrokeData> current_stroke_;

  bool single_run_ = false;
  bool batch_run_ = false;
  bool exporting_ = false;
  bool cancel_requested_ = false;

  QTimer save_timer_;
  qint64 save_target_ = 0;
  QTimer repeat_timer_;
  IpBrushRepeat repeat_mode_ = IpBrushRepeat::none;
  std::function<bool()> repeat_key_held_;

  PreviewMemoryLru<IpCachedPreview> lru_{[this] { return currentId(); }};
  // The current photo's preview while shown (shares the cached pixels).
  QImage shown_;
};

}  // namespace zv
