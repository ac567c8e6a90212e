// The watermark over a shown photo: one unit (text or image) at one of nine
// places, or a tiled pattern over the whole photo rectangle, at the set
// opacity. The tiled pattern is drawn off the paint path on a worker into
// a bitmap per box size (debounced by 100 ms, redone when the box changes
// by half a pixel or more) and only stretched while painting. A widget
// that paints photos owns one layer and calls paint() for each photo; the
// layer repaints that widget when a bitmap or the unit image arrives.
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

#include "data/pick_photo/pp_watermark_visual_config.h"

class QPainter;
class QWidget;

namespace zv {

// The sizes a caller draws with (the pick screens take the defaults).
struct PpWatermarkLook {
  double gridUnitSize = 56;
  double tiledUnitSize = 36;
  double tileSpacing = 1.95;
  double tileRowFactor = 0.92;
  double unitInset = 8;
  double fontSize = 12;
  bool textShadow = true;
  double rotation = 0;
  bool operator==(const PpWatermarkLook&) const = default;
};

// Removes the decoded pictures of [path] from the photo cache, so that the
// next display reads the file again.
void ppEvictFileImageCache(const QString& path);

class PpTiledWatermarkPattern;

class PpWatermarkLayer : public QObject {
  Q_OBJECT
 public:
  explicit PpWatermarkLayer(QWidget* repaintTarget);
  ~PpWatermarkLayer() override;

  // A change of any input starts again (the tiled bitmaps follow 100 ms
  // after the last change).
  void setInputs(std::optional<PpWatermarkVisualConfig> config, const QString& imageDir, int imageEpoch,
                 PpWatermarkLook look = {});
  // Draws over [box] (the photo rectangle, in the painter's coordinates),
  // clipped to it; nothing for no config, off, opacity 0, a blank text or
  // a missing image.
  void paint(QPainter& painter, const QRectF& box);

  // For tests: tiled passes that ran, and whether one is pending or busy.
  int rasterPasses() const { return raster_passes_; }
  bool settled() const;
  // The tiled snapshot for a box size (null while none).
  QImage snapshotFor(const QSizeF& size) const;

 private:
  friend class PpTiledWatermarkPattern;
  bool drawsNothing() const;
  QString imagePath() const;
  const QImage* unitImage();
  PpTiledWatermarkPattern* patternFor(const QSizeF& size);

  QPointer<QWidget> target_;
  std::optional<PpWatermarkVisualConfig> config_;
  QString image_dir_;
  int image_epoch_ = 0;
  PpWatermarkLook look_;
  int generation_ = 0;
  QImage unit_image_;
  QString unit_image_key_;
  bool unit_image_asked_ = false;
  std::shared_ptr<int> interest_ = std::make_shared<int>(0);
  QHash<quint64, PpTiledWatermarkPattern*> patterns_;
  int raster_passes_ = 0;
};

}  // namespace zv
