/*
 * Lays out photo tiles in four columns and reports which one was clicked or is to be previewed.
 * The grid owns the tiles and sizes them on resize; a tile then requests a picture of fitting
 * width through its slot. Clicks go straight to the caller's callbacks and do not change the
 * marking: the caller has to answer with setChosenId.
 */
#include "page/optimal_group_photo/dialogs/ogp_auto_best_base_grid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <cmath>

#include "constants/theme.h"
#include "page/component/controls/cached_photo_slot.h"
#include "page/component/controls/cover_fit_paint.h"
#include "page/optimal_group_photo/dialogs/ogp_auto_best_dialog_state.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "service/photo_cache/photo_decode.h"

namespace zv::ogp {

namespace {

constexpr int kBaseGridColumns = 4;
constexpr int kBaseGridGap = 8;

// The magnifier of the preview button.
class BaseTilePreviewButton : public QPushButton {
 public:
  explicit BaseTilePreviewButton(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("ogpBasePreviewButton"));
    // resizeEvent of the tile places the button using the same 22, so the two must agree.
    setFixedSize(22, 22);
    setToolTip(QStringLiteral("预览大图"));
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::black(underMouse() ? 0.75 : 0.55));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(10, 10), 4.5, 4.5);
    p.drawLine(QPointF(13.5, 13.5), QPointF(17, 17));
  }
};

}  // namespace

// The preview callback moves into the connected lambda, which lives as long as the connection; the
// tap callback stays in a member because mouseReleaseEvent calls it.
OgpAutoBestBaseTile::OgpAutoBestBaseTile(QString projectFolder, OgpImageModel image, std::function<void()> onTap,
                                         std::function<void()> onPreview, QWidget* parent)
    : HoverRepaint(parent),
      folder_(std::move(projectFolder)),
      image_(std::move(image)),
      on_tap_(std::move(onTap)),
      picture_(new CachedPhotoSlot(this)),
      preview_(new BaseTilePreviewButton(this)) {
  setCursor(Qt::PointingHandCursor);
  preview_->hide();
  connect(preview_, &QAbstractButton::clicked, this, [onPreview = std::move(onPreview)] {
    if (onPreview) onPreview();
  });
}

void OgpAutoBestBaseTile::setChosen(bool chosen) {
  // setChosenId calls this on the whole grid, so tiles whose mark does not change skip the
  // repaint.
  if (chosen_ == chosen) return;
  chosen_ = chosen;
  update();
}

bool OgpAutoBestBaseTile::pictureShown() const { return picture_->ready(); }

const QImage& OgpAutoBestBaseTile::picture() const { return picture_->image(); }

// Asks for a new picture only when the decode width changes, so resizes that map to the same width
// cost nothing.
void OgpAutoBestBaseTile::setSide(double side) {
  const int width = ogpAutoBestTileDecodeWidth(side);
  if (width == decode_width_) return;
  decode_width_ = width;
  // Copies for the lambda below, which thus does not touch the tile and stays valid whatever
  // happens to it.
  const QString folder = folder_;
  const qint64 id = image_.id;
  const QString path = image_.path;
  // Tall enough for any photo shape: the width decides the size.
  picture_->request(QStringLiteral("ogpbase|%1|%2|%3").arg(id).arg(path).arg(width), [folder, id, path, width] {
    // With a width of 200 the box is 200 × 1600: a photo up to eight times as tall as wide is
    // limited by its width.
    return decodeUprightFor(ogpPreviewDisplayPath(folder, id, path), QSize(width, width * 8), Qt::KeepAspectRatio);
  });
}

// Four pixels from the right and bottom edges; in a 92-pixel tile the button starts at 66.
void OgpAutoBestBaseTile::resizeEvent(QResizeEvent*) { preview_->move(width() - 4 - 22, height() - 4 - 22); }

void OgpAutoBestBaseTile::hoverChanged() {
  preview_->setVisible(isHovered());
}

void OgpAutoBestBaseTile::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the tile does not count, so a press can be taken back by dragging away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_tap_) on_tap_();
}

void OgpAutoBestBaseTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = QRectF(rect());
  QPainterPath clip;
  clip.addRoundedRect(box, 6, 6);
  p.fillPath(clip, theme::white(0.05));
  if (picture_->ready() && !picture_->image().isNull()) {
    // Clip and opacity apply to the picture alone; without the restore the frame below would be
    // clipped and faded too.
    p.save();
    p.setClipPath(clip);
    p.setOpacity(picture_->opacity());
    paintImageCovered(p, picture_->image(), box);
    p.restore();
  }
  if (isHovered() || chosen_) {
    // Hover wins over chosen: a chosen tile shows white under the pointer and green again
    // afterwards.
    p.setPen(QPen(isHovered() ? QColor(Qt::white) : theme::kAccentGreen, 2));
    p.setBrush(Qt::NoBrush);
    // A 2-pixel pen is centred on its path, so moving in by 1 keeps the stroke inside the tile.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 6, 6);
  }
}

OgpAutoBestBaseGrid::OgpAutoBestBaseGrid(QString projectFolder, const QList<OgpImageModel>& images,
                                         std::function<void(qint64)> onChoose,
                                         std::function<void(const OgpImageModel&)> onPreview, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("ogpAutoBestBaseGrid"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag a parent layout would not ask heightForWidth.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  for (const OgpImageModel& image : images) {
    // The lambdas keep copies of the id and the image, since the list belongs to the caller and
    // may be gone when a tile is clicked.
    const qint64 id = image.id;
    auto* tile = new OgpAutoBestBaseTile(
        projectFolder, image,
        [onChoose, id] {
          if (onChoose) onChoose(id);
        },
        [onPreview, image] {
          if (onPreview) onPreview(image);
        },
        this);
    tiles_ << tile;
  }
}

void OgpAutoBestBaseGrid::setChosenId(qint64 imageId) {
  // An id that matches no tile clears the mark everywhere.
  for (OgpAutoBestBaseTile* tile : tiles_) tile->setChosen(tile->image().id == imageId);
}

int OgpAutoBestBaseGrid::heightForWidth(int width) const {
  const double side = ogpAutoBestTileSide(width);
  // Rounds up: 5 tiles give (5 + 3) / 4 = 2 rows.
  const int rows = (int(tiles_.size()) + kBaseGridColumns - 1) / kBaseGridColumns;
  // With no tiles the gap term would be negative, hence the separate 0. Two rows with a side of
  // 92.5 need 185 + 8 = 193.
  return rows == 0 ? 0 : int(std::ceil(rows * side + (rows - 1) * kBaseGridGap));
}

QSize OgpAutoBestBaseGrid::sizeHint() const { return QSize(394, heightForWidth(394)); }

void OgpAutoBestBaseGrid::resizeEvent(QResizeEvent*) {
  side_ = ogpAutoBestTileSide(width());
  // Tiles are cut to whole pixels, so rounded positions cannot make neighbours overlap, and are at
  // least 1 wide.
  const int side = std::max(1, int(std::floor(side_)));
  for (int i = 0; i < tiles_.size(); ++i) {
    // Positions come from the unrounded side, so rounding errors do not add up along a row. A side
    // of 92.5 puts the columns at 0, 101, 201 and 302.
    const double x = (i % kBaseGridColumns) * (side_ + kBaseGridGap);
    const double y = (i / kBaseGridColumns) * (side_ + kBaseGridGap);
    tiles_[i]->setGeometry(int(std::round(x)), int(std::round(y)), side, side);
    tiles_[i]->setSide(side_);
  }
}

}  // namespace zv::ogp

#include "moc_ogp_auto_best_base_grid.cpp"
