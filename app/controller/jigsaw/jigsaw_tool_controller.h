#pragma once

// The whole editing state of the jigsaw tool: photos in jigsaw order with
// their sizes, flips and pan offsets, the kind (long image, grid or SVG
// template, PSD template), the template, layout values, canvas size, zoom,
// drag-to-swap and export status. Views read the fields and call the
// operations; `changed` tells them to rebuild. Event loop only; what needs
// the network, the disk or the engine is handed in, so tests pass fakes.

#include <QColor>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "controller/tools/tool_run_events.h"
#include "data/jigsaw/jigsaw_template.h"
#include "service/jigsaw/psd_template_store.h"
#include "service/jigsaw/svg_template_service.h"
#include "service/native/jigsaw_operations.h"

namespace zv::jigsaw {

struct PhotoSize {
  int width = 0;
  int height = 0;
};

// The strip's other side when one side is typed: borders, the photos of
// known size scaled to the typed side, and a gap before each but the first.
double followingStripSide(const QList<std::optional<PhotoSize>>& sizes, int typed, double borderWidth, double spacing,
                          bool vertical);

// What the controller reaches outside itself through.
struct JigsawToolDeps {
  std::function<QFuture<PhotoSize>(const QString& path)> readImageSize;
  std::function<QFuture<QMap<int, QList<SvgTemplate>>>()> listSvgTemplates;
  std::function<QFuture<QString>(const QString& url)> fetchSvg;
  // The chosen PSD path, empty when the user cancelled.
  std::function<QFuture<QString>()> pickPsdFile;
  // The chosen save path for the suggested name, empty when cancelled.
  std::function<QFuture<QString>(const QString& suggestedName)> pickSavePath;
  std::function<void(const QString& title, const QString& content)> showError;
  std::function<QFuture<QByteArray>(const QString& psdPath, const QList<PsdJigsawPhotoItem>&, quint32, quint32)>
      exportPsdPng;
  std::function<QFuture<QByteArray>(const LongJigsawRequest&, LongJigsawProgress)> exportLongJpeg;
  // Usage events: name, result (none for a start), duration, error text.
  std::function<void(const QString& event, std::optional<int> result, std::optional<qint64> ms,
                     std::optional<QString> error)>
      track;
  QString psdTemplateFolder;  // empty: the application's

  // The real engine, backend and store; pickers and messages stay empty.
  static JigsawToolDeps standard();
};

class JigsawToolController : public QObject {
  Q_OBJECT

 public:
  explicit JigsawToolController(JigsawToolDeps deps, QObject* parent = nullptr);

  // State (read by the views).
  QStringList photos;
  QList<std::optional<PhotoSize>> photoSizes;
  // Photos the long strip cannot draw though their size may read (a picture
  // cut short): its size leaves them out, as the export does.
  QSet<QString> leftOutPhotos;
  QList<ImageTransform> photoTransforms;
  QList<QPointF> imageCellOffsets;  // preview pixels at zoom lastScale
  int exportStatus = 0;             // 0 idle, 1 exporting, 2 saved, -1 abandoned
  bool hasExported = false;
  std::optional<QString> exportedPath;
  QString exportProgressText;
  // The photos the last long image left out, each with why.
  QList<ToolFileFailure> exportSkipped;
  double exportProgress = 0;
  int currentIndex = -1;
  int jigsawType = 1;     // 1 long image, 2 grid or SVG template, 3 PSD template
  int longImageType = 1;  // 1 vertical, 2 horizontal
  std::optional<JigsawTemplate> selectedTemplate;
  bool svgTemplatesLoaded = false;
  // Why the selected SVG template could not be downloaded or read; the
  // preview shows it with a retry, which calls ensureSvgParsed again.
  std::optional<QString> svgLoadError;
  QList<PsdTemplateMeta> psdTemplateMetas;
  double scale = 100, lastScale = 100;
  double borderWidth = 15, lastBorderWidth = 15;
  double spacing = 15, lastSpacing = 15;
  double shadowBlur = 15;
  QColor bgColor = Qt::white;
  int jigsawWidth = 0, jigsawHeight = 0;
  int longImageWidth = 0, longImageHeight = 0;
  int templateWidth = 0, templateHeight = 0;
  bool handsFreeMode = false;
  bool needsAutoScale = false;
  QPointF dragOffset;
  std::optional<int> dragSourceIndex;
  std::optional<QPointF> dragMousePosition;
  std::optional<int> hoveredCellIndex;
  QString scaleText;

  PsdTemplateService& psdTemplateService() { return *psd_store_; }

  void onInit();
  // photoSizes without the photos the strip leaves out.
  QList<std::optional<PhotoSize>> heldPhotoSizes() const;
  // For views that write computed values back.
  void notifyChanged() { notify(); }

  // Photos.
  void addPhoto(const QString& path);
  void addPhotos(const QStringList& paths);
  void removePhoto(int index);
  void replacePhoto(int index, const QString& path);
  void swapPhotos(int from, int to);
  void startDragSwap(int index);
  void updateDragMousePosition(QPointF position);
  void updateHoveredCellIndex(std::optional<int> index);
  void endDragSwap();
  void reorderPhotos(int oldIndex, int newIndex);
  void flipPhotoHorizontal(int index);
  void flipPhotoVertical(int index);
  void changeIndex(int index);

  // Templates and kinds.
  void selectTemplate(const JigsawTemplate& t);
  void resetAllImageCellOffsets();
  void changeJigsawType(int type);
  void changeLongImageType(int type);

  // Layout values, zoom and pan.
  void changeBorderWidth(double value);
  void changeSpacing(double value);
  void changeShadowBlur(double value);
  void changeBgColor(const QColor& color);
  void changeScale(const std::optional<QString>& text);
  void applyAutoScale(double zoom);
  void updateDragOffset(QPointF delta);
  void resetDragOffset();
  void updateExportProgress(const QString& text, double percent);
  void resetExportProgress();

  // PSD templates; each completes when the list has been reloaded.
  QFuture<void> importPsdTemplate();
  QFuture<void> renamePsdTemplate(const QString& metaId, const QString& name);
  QFuture<void> deletePsdTemplate(const QString& metaId);

  // Canvas size in output pixels, offsets and SVG slots adapted.
  void updateJigsawSize(int width, int height);

  // Completes when the export has been saved, cancelled or has failed.
  QFuture<void> exportJigsaw();

  // The templates of the stored PSD metadata, in list order.
  QList<JigsawTemplate> buildPsdTemplates() const;
  // Preview canvas size at the current zoom (1200 for an unset side).
  QSizeF previewCanvasSize() const;

  // Started by onInit and every kind change; completes when applied.
  QFuture<void> loadSvgTemplates();
  QFuture<void> loadPsdTemplates();
  // Downloads and parses the selected SVG template (started by selectTemplate);
  // a failure for the template still selected lands in svgLoadError.
  QFuture<void> ensureSvgParsed();

 signals:
  void changed();

 private:
  void notify() { emit changed(); }
  void prefetchImageSize(int index);
  void updateCurrentIndexAfterReorder(int oldIndex, int newIndex);
  bool gridSelected() const { return selectedTemplate && selectedTemplate->type == TemplateType::Grid; }

  QFuture<void> exportGridPng(int width, int height);
  QFuture<void> exportSvgPng(int width, int height);
  QFuture<void> exportPsdPng(int width, int height);
  QFuture<void> exportLongImage();
  QFuture<void> savePng(const QByteArray& png);
  QFuture<void> saveBytes(const QByteArray& bytes, const QString& suffix);
  void endFailedExport(const QString& logPrefix, const QString& error);

  JigsawToolDeps deps_;
  std::unique_ptr<PsdTemplateService> psd_store_;
};

}  // namespace zv::jigsaw
