/*
 * Lays photo tiles in a scrolling column above a plus button. The owner hands over the full state
 * through setPhotos, and clicks go back to it as calls to the stored actions, with the tile's
 * index where there is one; the strip changes neither the list nor the selection on its own. A
 * tile requests its picture while it is being built, then paints what its slot holds at that
 * moment: the image, a failure, or just the card background.
 */
#include "page/face_restoration/face_restoration_strip.h"

#include "constants/theme.h"
#include "page/component/common/box_layouts.h"
#include "page/component/controls/cached_photo_slot.h"
#include "page/component/controls/cover_fit_paint.h"
#include "page/component/controls/unreadable_tile_paint.h"
#include "utils/photo_file_check.h"
#include "utils/scaled_image_read.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zv {

namespace {

constexpr int kThumbSide = 80;
// Five times the tile side, so a photo up to 5:1 still covers 80 pixels of height: 4000 × 1000
// decodes to 400 × 100, while 4000 × 400 gives a height of 40 that has to be enlarged.
constexpr int kThumbDecodeWidth = 400;

// The photo at a width of 400 (height by its aspect), on the worker; none
// for a file cut short, which the lenient reader would fill out with grey.
QImage decodeStripThumb(const QString& path) {
  if (!isReadablePhotoFile(path)) return {};
  QImageReader reader(path);
  // Applies the orientation stored in the file when the image is read; size() reports the
  // dimensions before that turn.
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  // Some formats give no size before decoding. Leaving here also keeps a zero width out of the
  // division below.
  if (!size.isValid() || size.width() <= 0) return readImageScaled(reader, QSize());
  // 6000 × 4000 gives a height of 266. The 64-bit product cannot overflow for huge photos, and the
  // floor of 1 keeps a 5000 × 10 strip from rounding down to 0.
  const int h = std::max(1, int(qint64(size.height()) * kThumbDecodeWidth / size.width()));
  return readImageScaled(reader, QSize(kThumbDecodeWidth, h));
}

}  // namespace

FaceRestorationThumb::FaceRestorationThumb(const QString& path, std::function<void()> onSelect,
                                           std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent),
      picture_(new CachedPhotoSlot(this)),
      on_select_(std::move(onSelect)),
      file_name_(QFileInfo(path).fileName()) {
  setObjectName(QStringLiteral("faceRestorationThumb"));
  setToolTip(file_name_);
  setFixedSize(kThumbSide, kThumbSide);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  // The lambda owns a copy of the path because the decode can run after this constructor has
  // returned.
  picture_->request(QStringLiteral("fr_thumb:") + path, [path] { return decodeStripThumb(path); });
  remove_ = new QPushButton(QStringLiteral("×"), this);
  remove_->setObjectName(QStringLiteral("faceRestorationRemove"));
  remove_->setFixedSize(18, 18);
  // Puts the 18-pixel button at x 60 to 78, 2 pixels from the top and right edges.
  remove_->move(kThumbSide - 20, 2);
  remove_->setCursor(Qt::PointingHandCursor);
  // onRemove is called without a check, unlike on_select_, so it must hold a function.
  connect(remove_, &QPushButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
  remove_->hide();
}

void FaceRestorationThumb::setSelected(bool selected) {
  selected_ = selected;
  update();
}

void FaceRestorationThumb::setRemovable(bool removable) {
  removable_ = removable;
  syncRemove();
}

bool FaceRestorationThumb::pictureReady() const { return picture_->ready(); }

bool FaceRestorationThumb::unreadable() const { return picture_->failed(); }

// The button needs both flags, so whatever changes one of them calls this. Moving the mouse onto
// the button, a child of the tile, sends the tile no leave event, so the button stays up to be
// clicked.
void FaceRestorationThumb::syncRemove() { remove_->setVisible(hovered_ && removable_); }

void FaceRestorationThumb::enterEvent(QEnterEvent*) {
  hovered_ = true;
  syncRemove();
}

void FaceRestorationThumb::leaveEvent(QEvent*) {
  hovered_ = false;
  syncRemove();
}

void FaceRestorationThumb::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the tile selects nothing, so a press can be called off by dragging away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_select_) on_select_();
}

void FaceRestorationThumb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 4, 4);
  p.fillPath(clip, theme::kCardBackground);
  if (!picture_->image().isNull()) {
    p.save();
    p.setClipPath(clip);
    p.setOpacity(picture_->opacity());
    paintImageCovered(p, picture_->image(), QRectF(rect()));
    p.restore();
  } else if (picture_->failed()) {
    p.save();
    p.setClipPath(clip);
    paintUnreadableTile(p, QRectF(rect()), file_name_);
    p.restore();
  }
  if (selected_) {
    p.setPen(QPen(theme::kAccentGreen, 2));
    p.setBrush(Qt::NoBrush);
    // A 2-pixel pen is centred on its path, so the inset of 1 keeps the whole frame inside the
    // widget. It is drawn last, to lie over the picture.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
  }
}

FaceRestorationStrip::FaceRestorationStrip(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("faceRestorationStrip"));
  // An 80-pixel tile plus the 10-pixel margin on either side.
  setFixedWidth(100);
  // One sheet for every remove button the strip will hold.
  setStyleSheet(QStringLiteral("#faceRestorationRemove{background:rgba(0,0,0,160);color:white;border:none;"
                               "border-radius:9px;font-size:13px;}#faceRestorationRemove:hover{background:#d9363e;}"));
  auto* column = columnLayout(this, {10, 10, 10, 10}, 10);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  list_ = new QWidget;
  list_->setStyleSheet(QStringLiteral("background:transparent;"));
  list_layout_ = columnLayout(list_, {0, 0, 0, 0}, 10);
  // The stretch stays last and pushes the tiles to the top; setPhotos inserts by index, ahead of
  // it.
  list_layout_->addStretch(1);
  scroll_->setWidget(list_);
  column->addWidget(scroll_, 1);
  add_ = new QPushButton(QStringLiteral("+"), this);
  add_->setObjectName(QStringLiteral("faceRestorationAdd"));
  add_->setFixedSize(80, 30);
  add_->setCursor(Qt::PointingHandCursor);
  add_->setStyleSheet(QStringLiteral("QPushButton{background:#2c2c2f;color:white;border:1px solid #3b3b3b;"
                                     "border-radius:4px;font-size:18px;}QPushButton:disabled{color:#666;}"));
  connect(add_, &QPushButton::clicked, this, [this] {
    if (actions_.add) actions_.add();
  });
  column->addWidget(add_, 0, Qt::AlignHCenter);
}

void FaceRestorationStrip::setPhotos(const QStringList& photos, int selected, bool removable, bool addEnabled) {
  add_->setEnabled(addEnabled);
  // Tiles are kept while the list is the same, so nothing is decoded again.
  bool same = thumbs_.size() == photos.size();
  // The size check comes first and stops the loop from indexing past the tiles. Order counts too:
  // the same photos rearranged are a different list.
  for (int i = 0; same && i < photos.size(); ++i) same = thumbs_[i]->property("path").toString() == photos[i];
  if (!same) {
    // Deletion waits for the event loop because this call can come from a tile's own click, with
    // that tile's handler still running.
    for (FaceRestorationThumb* t : thumbs_) t->deleteLater();
    thumbs_.clear();
    for (int i = 0; i < photos.size(); ++i) {
      // The captured index stays right because any change to the list rebuilds all the tiles.
      auto* t = new FaceRestorationThumb(
          photos[i], [this, i] { if (actions_.select) actions_.select(i); },
          [this, i] { if (actions_.remove) actions_.remove(i); }, list_);
      t->setProperty("path", photos[i]);
      list_layout_->insertWidget(i, t, 0, Qt::AlignHCenter);
      thumbs_ << t;
    }
  }
  for (int i = 0; i < thumbs_.size(); ++i) {
    // Runs for kept tiles too, so a new selection alone decodes nothing. An index outside the
    // list, such as -1, frames none.
    thumbs_[i]->setSelected(i == selected);
    thumbs_[i]->setRemovable(removable);
  }
}

int FaceRestorationStrip::count() const { return int(thumbs_.size()); }

FaceRestorationThumb* FaceRestorationStrip::thumb(int index) const {
  return index >= 0 && index < thumbs_.size() ? thumbs_[index] : nullptr;
}

}  // namespace zv
