// The base-image grid of the one-click dialog: four columns of square tiles,
// each the photo's current look decoded on a worker at 2.5 × the tile's
// side, never at full size. The chosen base is framed green, a hovered tile
// white with a button that opens the large preview.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>

#include "data/optimal_group_photo/ogp_records.h"
#include "page/component/common/hover_repaint.h"

namespace zv {
class CachedPhotoSlot;
}

namespace zv::ogp {

class OgpAutoBestBaseTile : public HoverRepaint<QWidget> {
  Q_OBJECT
 public:
  OgpAutoBestBaseTile(QString projectFolder, OgpImageModel image, std::function<void()> onTap,
                      std::function<void()> onPreview, QWidget* parent = nullptr);
  const OgpImageModel& image() const { return image_; }
  void setChosen(bool chosen);
  bool isChosen() const { return chosen_; }
  // Starts the decode for the tile's side (again only when the width changes).
  void setSide(double side);
  int decodeWidth() const { return decode_width_; }
  bool pictureShown() const;
  // The decoded picture (null until decoded, or for an unreadable file).
  const QImage& picture() const;
  QAbstractButton* previewButton() const { return preview_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hoverChanged() override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString folder_;
  OgpImageModel image_;
  std::function<void()> on_tap_;
  CachedPhotoSlot* picture_;
  QAbstractButton* preview_;
  bool chosen_ = false;
  int decode_width_ = 0;
};

class OgpAutoBestBaseGrid : public QWidget {
  Q_OBJECT
 public:
  OgpAutoBestBaseGrid(QString projectFolder, const QList<OgpImageModel>& images, std::function<void(qint64)> onChoose,
                      std::function<void(const OgpImageModel&)> onPreview, QWidget* parent = nullptr);
  void setChosenId(qint64 imageId);
  const QList<OgpAutoBestBaseTile*>& tiles() const { return tiles_; }
  double tileSide() const { return side_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QList<OgpAutoBestBaseTile*> tiles_;
  double side_ = 0;
};

}  // namespace zv::ogp
