#include "page/super_resolution/super_resolution_grid.h"

#include "constants/theme.h"
#include "page/component/controls/cached_photo_slot.h"
#include "page/component/controls/cover_fit_paint.h"
#include "page/component/controls/unreadable_tile_paint.h"
#include "utils/photo_file_check.h"
#include "utils/scaled_image_read.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>

namespace zv {

namespace {

constexpr int kSrColumns = 8;
constexpr int kSrGap = 10;
constexpr int kSrDecodeWidth = 400;

}  // namespace

SuperResolutionCell::SuperResolutionCell(const QString& path, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), picture_(new CachedPhotoSlot(this)), file_name_(QFileInfo(path).fileName()) {
  setObjectName(QStringLiteral("superResolutionCell"));
  setAttribute(Qt::WA_Hover);
  setToolTip(file_name_);
  // A file cut short fails here instead of coming back from the lenient
  // reader filled out with grey.
  picture_->request(QStringLiteral("sr_cell:") + path, [path] {
    return isReadablePhotoFile(path) ? readImageAtWidth(path, kSrDecodeWidth) : QImage();
  });
  remove_ = new QPushButton(QStringLiteral("×"), this);
  remove_->setObjectName(QStringLiteral("superResolutionRemove"));
  remove_->setFixedSize(18, 18);
  remove_->setCursor(Qt::PointingHandCursor);
  connect(remove_, &QPushButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
  remove_->hide();
  grow_.setDuration(100);
  connect(&grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    zoom_ = v.toDouble();
    update();
  });
}

void SuperResolutionCell::setRemovable(bool removable) {
  removable_ = removable;
  syncRemove();
}

bool SuperResolutionCell::pictureReady() const { return picture_->ready(); }

bool SuperResolutionCell::unreadable() const { return picture_->failed(); }

void SuperResolutionCell::syncRemove() { remove_->setVisible(hovered_ && removable_); }

void SuperResolutionCell::animateTo(double zoom) {
  grow_.stop();
  grow_.setStartValue(zoom_);
  grow_.setEndValue(zoom);
  grow_.start();
}

void SuperResolutionCell::enterEvent(QEnterEvent*) {
  hovered_ = true;
  syncRemove();
  animateTo(1.03);
}

void SuperResolutionCell::leaveEvent(QEvent*) {
  hovered_ = false;
  syncRemove();
  animateTo(1.0);
}

void SuperResolutionCell::resizeEvent(QResizeEvent*) { remove_->move(width() - 22, 4); }

void SuperResolutionCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Grown about the centre; the cell's own rectangle clips the growth.
  const QRectF full(rect());
  const QSizeF grown = full.size() * zoom_;
  const QRectF target(full.center() - QPointF(grown.width() / 2, grown.height() / 2), grown);
  QPainterPath clip;
  clip.addRoundedRect(full, 4, 4);
  p.fillPath(clip, theme::kCardBackground);
  if (!picture_->image().isNull()) {
    p.setClipPath(clip);
    p.setOpacity(picture_->opacity());
    paintImageCovered(p, picture_->image(), target);
  } else if (picture_->failed()) {
    p.setClipPath(clip);
    paintUnreadableTile(p, full, file_name_);
  }
}

SuperResolutionGrid::SuperResolutionGrid(std::function<void(int)> onRemove, QWidget* parent)
    : QScrollArea(parent), on_remove_(std::move(onRemove)), sheet_(new QWidget) {
  setObjectName(QStringLiteral("superResolutionGrid"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(false);
  setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"
                               "#superResolutionRemove{background:rgba(0,0,0,160);color:white;border:none;"
                               "border-radius:9px;font-size:13px;}#superResolutionRemove:hover{background:#d9363e;}"));
  sheet_->setStyleSheet(QStringLiteral("background:transparent;"));
  setWidget(sheet_);
}

void SuperResolutionGrid::setPhotos(const QStringList& photos, bool removable) {
  if (photos != photos_) {
    photos_ = photos;
    for (SuperResolutionCell* c : cells_) c->deleteLater();
    cells_.clear();
    for (int i = 0; i < photos.size(); ++i) {
      auto* c = new SuperResolutionCell(photos[i], [this, i] { if (on_remove_) on_remove_(i); }, sheet_);
      c->show();
      cells_ << c;
    }
    layoutCells();
  }
  for (SuperResolutionCell* c : cells_) c->setRemovable(removable);
}

SuperResolutionCell* SuperResolutionGrid::cell(int index) const {
  return index >= 0 && index < cells_.size() ? cells_[index] : nullptr;
}

void SuperResolutionGrid::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  layoutCells();
}

void SuperResolutionGrid::layoutCells() {
  const int width = std::max(viewport()->width(), kSrColumns);
  const int side = std::max(1, (width - (kSrColumns - 1) * kSrGap) / kSrColumns);
  const int rows = (int(cells_.size()) + kSrColumns - 1) / kSrColumns;
  sheet_->resize(width, std::max(0, rows * side + std::max(0, rows - 1) * kSrGap));
  for (int i = 0; i < cells_.size(); ++i) {
    cells_[i]->setGeometry((i % kSrColumns) * (side + kSrGap), (i / kSrColumns) * (side + kSrGap), side, side);
  }
}

}  // namespace zv
