/*
 * Shows the jigsaw's photos as a scrolling column of square tiles that can be selected, replaced,
 * removed or dragged into a new order. Tiles only report gestures; the list turns them into calls
 * on the controller, and sync() brings the column in line with the controller's photos again.
 * Thumbnails come from a shared picture cache and are painted once they have arrived. Tiles know
 * their photo by its index, so the column is rebuilt whenever the list of photos changes.
 */
#include "page/tools/jigsaw/jigsaw_photo_list.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "page/component/common/box_layouts.h"
#include "page/component/controls/cover_fit_paint.h"
#include "page/component/controls/unreadable_tile_paint.h"
#include "page/tools/jigsaw/jigsaw_icons.h"
#include "page/tools/jigsaw/jigsaw_picture_cache.h"

namespace zv::jigsaw {

namespace {

constexpr int kJigsawTileSide = 98;
constexpr int kJigsawTileGap = 10;
// Wider than the tile, so the covering crop stays sharp. The number is also part of the cache key.
constexpr int kJigsawThumbWidth = 300;

QPushButton* tileIconButton(JigsawGlyph glyph, const QString& name, QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setIcon(jigsawIcon(glyph, Qt::white, 14));
  b->setObjectName(name);
  b->setFixedSize(22, 22);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(0,0,0,120); border: none; border-radius: 4px;"
                                  " font-size: 12px; } QPushButton:hover { background: rgba(0,0,0,200); }"));
  // Hidden until the pointer is over the tile; see hoverChanged().
  b->hide();
  return b;
}

}  // namespace

JigsawPhotoTile::JigsawPhotoTile(int index, const QString& path, JigsawPictureCache* pictures, QWidget* parent)
    : HoverRepaint(parent), index_(index), path_(path), pictures_(pictures) {
  setObjectName(QStringLiteral("jigsawPhotoTile"));
  setFixedSize(kJigsawTileSide, kJigsawTileSide);
  setCursor(Qt::PointingHandCursor);
  replace_ = tileIconButton(JigsawGlyph::replace, QStringLiteral("jigsawTileReplace"), this);
  remove_ = tileIconButton(JigsawGlyph::remove, QStringLiteral("jigsawTileRemove"), this);
  // The tile is 98 wide, so x is 72 and a 22-pixel button leaves a margin of 4. The second button
  // sits at 4 + 22 + 4 = 30.
  replace_->move(width() - 26, 4);
  remove_->move(width() - 26, 30);
  // Any arriving picture repaints the tile; paintEvent then looks up its own key.
  connect(pictures_, &JigsawPictureCache::arrived, this, qOverload<>(&QWidget::update));
}

void JigsawPhotoTile::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

bool JigsawPhotoTile::unreadable() const {
  // Must be the very key paintEvent asks for, such as w300| followed by the path, as a failure is
  // looked up under it.
  return pictures_->failed(QStringLiteral("w%1|").arg(kJigsawThumbWidth) + path_);
}

void JigsawPhotoTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (dragging_) p.setOpacity(0.8);
  p.fillRect(rect(), QColor(255, 255, 255, isHovered() ? 26 : 13));
  const QString key = QStringLiteral("w%1|").arg(kJigsawThumbWidth) + path_;
  // Null until the decode is done, or for good if it failed. While it is pending only the faint
  // background shows, and arrived brings the next paint.
  const QImage thumb = pictures_->picture(key, JigsawPictureCache::photoAtWidth(path_, kJigsawThumbWidth));
  if (!thumb.isNull()) paintImageCovered(p, thumb, QRectF(rect()));
  else if (pictures_->failed(key)) paintUnreadableTile(p, QRectF(rect()), QFileInfo(path_).fileName());
  if (isHovered()) p.fillRect(rect(), QColor(0, 0, 0, 100));
  if (selected_) {
    p.setPen(QPen(QColor(0x00, 0xE6, 0x4B), 2));
    // A 2-pixel pen is centred on its path, so without the inset of 1 the outer half would be cut
    // off. Drawn last, the frame is not dimmed by the hover shade.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
}

void JigsawPhotoTile::hoverChanged() {
  replace_->setVisible(isHovered());
  remove_->setVisible(isHovered());
}

void JigsawPhotoTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressAt_ = event->position().toPoint();
}

void JigsawPhotoTile::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  // Below the system's drag distance a shaky press still counts as a click. Once dragging, the
  // tile is raised so that it passes over its neighbours.
  if (!dragging_ && (event->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
    dragging_ = true;
    raise();
  }
  if (dragging_) {
    // Positions are relative to the tile, which moves along. Pressed at y = 40 with the pointer
    // now at 55, it moves down 15 and the pointer is at 40 again. Sideways movement is ignored.
    move(pos() + QPoint(0, event->position().toPoint().y() - pressAt_.y()));
    emit dragMoved(event->globalPosition().toPoint());
  }
}

void JigsawPhotoTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (dragging_) {
    // Reset before the signal, since its handler may rebuild the column and schedule this tile for
    // deletion.
    dragging_ = false;
    emit dropped(event->globalPosition().toPoint());
    return;
  }
  // Releasing outside the tile calls the click off.
  if (rect().contains(event->position().toPoint())) emit clicked();
}

JigsawPhotoList::JigsawPhotoList(JigsawToolController* controller, JigsawPictureCache* pictures,
                                 std::function<QStringList(QWidget*)> pickImages,
                                 std::function<QString(QWidget*)> pickImage, QWidget* parent)
    : QWidget(parent),
      c_(controller),
      pictures_(pictures),
      pickImages_(std::move(pickImages)),
      pickImage_(std::move(pickImage)) {
  setObjectName(QStringLiteral("jigsawPhotoList"));
  setFixedWidth(120);
  auto* column = columnLayout(this, {0, 10, 0, 10}, 10);
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("jigsawPhotoCount"));
  count_->setAlignment(Qt::AlignCenter);
  count_->setStyleSheet(QStringLiteral("color: white; font-size: 13px;"));
  column->addWidget(count_);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  column->addWidget(scroll_, 1);
  add_ = new QPushButton(QStringLiteral("+\n添加"), this);
  add_->setObjectName(QStringLiteral("jigsawAddPhotos"));
  add_->setFixedSize(kJigsawTileSide, 56);
  add_->setCursor(Qt::PointingHandCursor);
  add_->setStyleSheet(QStringLiteral("QPushButton { color: #00E64B; background: rgba(255,255,255,13); border: none; "
                                     "border-radius: 4px; font-size: 12px; } QPushButton:hover { background: rgba(255,255,255,26); }"));
  column->addWidget(add_, 0, Qt::AlignHCenter);
  connect(add_, &QPushButton::clicked, this, [this] {
    if (!c_ || !pickImages_) return;
    const QStringList files = pickImages_(this);
    if (files.isEmpty()) return;
    // Without a screen hook the files go straight to the controller. With one, the answer may come
    // later, so the callback holds its own copy of c_, tests it and does not use the list.
    if (!screen) return c_->addPhotos(files);
    screen(files, [c = c_](const QStringList& taken) {
      if (c) c->addPhotos(taken);
    });
  });
  sync();
}

void JigsawPhotoList::rebuild() {
  // Emptied first, so that no pointer to the outgoing tiles stays behind.
  tiles_.clear();
  // A tile may be the one whose signal led here.
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  column_ = new QWidget;
  column_->setStyleSheet(QStringLiteral("background: transparent;"));
  const int n = int(c_->photos.size());
  // Three photos need 3 × 98 + 2 × 10 = 314. For none the sum is -10, hence the floor at zero.
  column_->setFixedSize(118, std::max(0, n * kJigsawTileSide + (n - 1) * kJigsawTileGap));
  for (int i = 0; i < n; ++i) {
    auto* tile = new JigsawPhotoTile(i, c_->photos[i], pictures_, column_);
    // Placed by hand without a layout, because a dragged tile moves itself and a layout could put
    // it back.
    tile->move(10, i * (kJigsawTileSide + kJigsawTileGap));
    connect(tile, &JigsawPhotoTile::clicked, this, [this, i] {
      if (c_) c_->changeIndex(i);
    });
    connect(tile->replaceButton(), &QPushButton::clicked, this, [this, i] {
      if (!c_ || !pickImage_) return;
      const QString file = pickImage_(this);
      if (file.isEmpty()) return;
      if (!screen) return c_->replacePhoto(i, file);
      screen({file}, [c = c_, i](const QStringList& taken) {
        if (c) c->replacePhoto(i, taken.first());
      });
    });
    connect(tile->removeButton(), &QPushButton::clicked, this, [this, i] {
      if (c_) c_->removePhoto(i);
    });
    connect(tile, &JigsawPhotoTile::dropped, this, [this, i](QPoint at) {
      const int to = dropIndexAt(at);
      // Forgetting the shown keys makes the next sync() rebuild even if the photos are unchanged,
      // which returns the dragged tile to its slot.
      shown_.clear();
      // The target is a gap between tiles. For tile 1, gaps 1 and 2 are those on either side of
      // it, so a drop there changes nothing.
      if (c_ && to != i && to != i + 1) c_->reorderPhotos(i, to);
      else sync();
    });
    tiles_ << tile;
  }
  scroll_->setWidget(column_);
}

int JigsawPhotoList::dropIndexAt(QPoint globalPos) const {
  if (!column_) return 0;
  // Mapping into the column takes the scroll position into account.
  const int y = column_->mapFromGlobal(globalPos).y();
  const int step = kJigsawTileSide + kJigsawTileGap;
  // Rounds to the nearest gap with a step of 108: y = 50 gives 0, y = 60 gives 1. The upper limit
  // is the number of photos, the gap after the last tile.
  return std::clamp((y + step / 2) / step, 0, int(c_->photos.size()));
}

void JigsawPhotoList::sync() {
  if (!c_) return;
  count_->setText(QStringLiteral("共  %1 张").arg(c_->photos.size()));
  QStringList keys;
  for (int i = 0; i < c_->photos.size(); ++i) keys << QString::number(i) + QLatin1Char('|') + c_->photos[i];
  // A mere change of selection leaves the keys equal, so the tiles are kept and only their frames
  // are updated.
  if (keys != shown_) {
    shown_ = keys;
    rebuild();
  }
  for (JigsawPhotoTile* t : tiles_) t->setSelected(t->index() == c_->currentIndex);
  add_->setVisible(c_->exportStatus == 0);
}

}  // namespace zv::jigsaw

#include "moc_jigsaw_photo_list.cpp"
