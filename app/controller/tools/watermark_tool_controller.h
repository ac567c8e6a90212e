// The watermark tool: the photo list and selection, the watermark settings
// the dialog edits, the settings text the engine reads, and the export that
// watermarks one photo after another into a folder without overwriting.
#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

#include "controller/tools/tool_run_events.h"
#include "controller/tools/tool_run_hooks.h"
#include "zorvik/bridge/records.hpp"

namespace zv {

// What the tool reaches outside itself besides the notices.
struct WatermarkToolDeps {
  std::function<QFuture<void>(const QString& input, const QString& output, const QString& settingsJson)> exportImage;
  std::function<QFuture<zv::bridge::ImageDimensions>(const QString& path)> dimensions;
  std::function<QString()> pickPng;     // empty when cancelled
  std::function<QString()> pickFolder;  // empty when cancelled
  std::function<void(const QString& path)> evictImage;
  // Whether an export may not be written at a path; the disk when empty.
  std::function<bool(const QString& path)> pathTaken;
};

// Units of a W x H photo, shared with the preview so that it matches the
// export: tiled 0.21 of the shorter side within 36..360, grid 0.32 within
// 56..560, and the text height in thousandths of the shorter side.
double wmToolTiledUnitMaxPx(int width, int height);
double wmToolGridUnitMaxPx(int width, int height);
double wmToolTextFontPxFromMinSide(int minSide, int percent);

class WatermarkToolController : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxPngBytes = 2097152;
  static constexpr int kMaxTextUnits = 10;

  WatermarkToolController(WatermarkToolDeps deps, ToolRunHooks hooks, QObject* parent = nullptr);
  ~WatermarkToolController() override;

  int wmType = 0;    // 0 text, 1 picture
  int wmLayout = 0;  // 0 nine-grid, 1 tiled, 2 free position
  int wmGridIndex = 4;
  int wmOpacity = 50;
  quint32 wmTextColor = 0xFFFFFFFFu;
  QString wmText;
  std::optional<QString> wmImagePath;
  int fontSizeLogical = 50;
  int imageScalePercent = 100;
  int angleDeg = 0;
  double customNormX = 0.5;
  double customNormY = 0.5;

  QStringList photos;
  int currentIndex = -1;
  QString wmDir;  // private scratch folder of this dialog, empty when it could not be made
  std::optional<QString> outputDir;
  bool exporting = false;
  int exportDone = 0;
  int exportTotal = 0;
  double exportProgress = 0;
  QString exportProgressText;
  int renamedCount = 0;
  int wmImageEpoch = 0;
  int previewWidth = 1;
  int previewHeight = 1;
  int dimsRequestSeq = 0;

  QString wmImageCachePath() const;

  void setWmType(int type);
  void setWmLayout(int layout);
  void setGridIndex(int index);
  void setOpacity(int value);
  void setWmText(const QString& text);
  void setTextColorArgb(quint32 argb);
  void setTextScalePercent(int value);
  void setImageScalePercent(int value);
  void setAngleDeg(int value);
  void setCustomNorm(double x, double y);
  void setOutputDir(const QString& folder);

  QFuture<void> pickWatermarkPng();
  void pickOutputDirectory();
  void addPhotos(const QStringList& files);
  void selectIndex(int index);
  void removePhoto(int index);
  void replacePhoto(int index, const QString& file);
  int safeIndex() const;
  QString currentPath() const;
  QFuture<void> loadPreviewDimensions();
  // Finishes once the summary is shown.
  QFuture<void> exportAll();
  QString buildWmToolExportJson() const;
  using PathTaken = std::function<bool(const QString& path)>;
  // `fileName` in `folder`, or its stem with "_1" … "_99999" before the
  // extension, the first that [taken] leaves free (anything on disk, a
  // dangling link included, when empty); then the time in milliseconds.
  // Looks at the disk up to 100,000 times: for a worker.
  static QString allocateOutputPath(const QString& folder, const QString& fileName, const PathTaken& taken = {});

 signals:
  void changed();
  void exportProgressChanged();

 private:
  void notice(InfoBarNotice::Severity severity, const QString& title, const QString& content = {});
  void exportNext(int index, std::shared_ptr<QPromise<void>> done);
  void exportTo(int index, const QString& path, const QString& output, std::shared_ptr<QPromise<void>> done);
  void finishExport(std::shared_ptr<QPromise<void>> done);
  void setPreviewSize(int width, int height);

  WatermarkToolDeps deps_;
  ToolRunHooks hooks_;
  std::unique_ptr<QTemporaryDir> scratch_;
  QElapsedTimer stopwatch_;
  int successCount_ = 0;
  int failCount_ = 0;
  QString lastError_;
  QList<ToolFileFailure> failures_;
};

}  // namespace zv
