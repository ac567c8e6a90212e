/*
 * Shows the photos as a scrolled column of tiles that are created only near the visible part.
 * setState stores the page's state, refreshes the tiles that exist, resizes the column and builds
 * those now in reach; scrolling and resizing the viewport build more. A tile starts its decode
 * when it is first painted, so tiles waiting off screen cost no decoding. Clicks go out through
 * the callbacks in actions_, and the selection changes here only when the page calls setState
 * again.
 */
#include "page/optimal_group_photo/ogp_thumb_strip.h"
#include "page/optimal_group_photo/preview/ogp_shown_colours.h"

#include "constants/theme.h"
#include "page/component/controls/cover_fit_paint.h"
#include "page/component/controls/cached_photo_slot.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "service/photo_cache/photo_decode.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace zv::ogp {

namespace {

constexpr int kStripWidth = 100;
constexpr int kThumbSide = 80;
constexpr int kOgpThumbDecodeWidth = 500;
constexpr int kTileNameGap = 4;
constexpr int kTileWidth = 84;
// 80 + 4 + 16 = 100 pixels: the picture, the gap and the line for the file name.
constexpr int kTileHeight = kThumbSide + kTileNameGap + 16;
constexpr int kStripMargin = 8;
constexpr int kTileGap = 12;
const QColor kAccent(0x00E64B);

// The info button: hovering it 250 ms shows the photo's details for 20 s.
class OgpThumbInfoButton : public QWidget {
 public:
  explicit OgpThumbInfoButton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ogpThumbInfo"));
    setFixedSize(16, 16);
    // Single shot, so one hover opens the tip once; leaving within the 250 ms stops the timer and
    // nothing appears.
    hover_.setSingleShot(true);
    hover_.setInterval(250);
    connect(&hover_, &QTimer::timeout, this, [this] {
      // Given this widget and its rect, Qt also hides the tip by itself when the cursor moves out
      // of the button.
      QToolTip::showText(mapToGlobal(QPoint(width() + 4, 0)), text_, this, rect(), 20000);
    });
  }
  void setText(const QString& text) { text_ = text; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 128));
    p.drawRoundedRect(QRectF(rect()), 2, 2);
    p.setPen(Qt::white);
    p.setFont(theme::font(10, 600));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("i"));
  }
  void enterEvent(QEnterEvent*) override { hover_.start(); }
  void leaveEvent(QEvent*) override {
    hover_.stop();
    QToolTip::hideText();
  }

 private:
  QString text_;
  QTimer hover_;
};

// The scrolled column: as tall as every tile and gap, whether built or not.
class OgpThumbColumn : public QWidget {
 public:
  // Three tiles need 2 * 8 + 3 * 100 + 2 * 12 = 340 pixels; with none, only the margins remain.
  // The height is also the minimum size hint, which keeps the resizable scroll area from squeezing
  // the column into the viewport instead of scrolling it.
  void setTileCount(int count) {
    height_ = 2 * kStripMargin + count * kTileHeight + std::max(0, count - 1) * kTileGap;
    updateGeometry();
  }
  QSize sizeHint() const override { return QSize(kTileWidth + 2 * kStripMargin, height_); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  int height_ = 2 * kStripMargin;
};

// A small label on a dark rounded box at [corner] of [area].
void drawThumbLabel(QPainter& p, const QRectF& area, const QString& text, Qt::Alignment corner, QMarginsF padding,
                    double radius) {
  // The font has to be set first, because the box is measured with the painter's current font
  // metrics.
  p.setFont(theme::font(9, 500));
  const QSizeF size(p.fontMetrics().horizontalAdvance(text) + padding.left() + padding.right(),
                    p.fontMetrics().height() + padding.top() + padding.bottom());
  // Only the horizontal part of the corner counts; the box always sits 2 pixels above the bottom
  // edge.
  const double x = corner & Qt::AlignRight ? area.right() - 2 - size.width() : area.left() + 2;
  const QRectF box(QPointF(x, area.bottom() - 2 - size.height()), size);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 204));
  p.drawRoundedRect(box, radius, radius);
  p.setPen(Qt::white);
  p.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

// The tile keeps a reference to the actions, not a copy, so they must outlive it. The strip passes
// its own member for this reason.
OgpThumbTile::OgpThumbTile(const OgpStripActions& actions, QWidget* parent)
    : QWidget(parent), actions_(actions), picture_(new CachedPhotoSlot(this)), info_(new OgpThumbInfoButton(this)) {
  setObjectName(QStringLiteral("ogpThumbTile"));
  setCursor(Qt::PointingHandCursor);
  setFixedSize(kTileWidth, kTileHeight);
  // The picture starts at x = 2 in the 84-pixel tile, so (4, 62) puts the 16-pixel button 2 pixels
  // inside its lower left corner.
  info_->move(2 + 2, kThumbSide - 2 - 16);
  info_->hide();
}

void OgpThumbTile::setPhoto(int index, const QString& projectFolder, const OgpImageModel& image, OgpThumbFlags flags,
                            int border, const QString& editKey) {
  index_ = index;
  // The key names everything that decides the decoded picture. A new selection or badge leaves it
  // as it was, so the picture stays; a new edit key changes it and sets a new source.
  const QString key = QStringLiteral("ogpthumb|%1|%2|%3|%4").arg(image.id).arg(image.path).arg(kOgpThumbDecodeWidth).arg(editKey);
  if (key != source_key_) {
    source_key_ = key;
    // Copies for the lambda, which runs on another thread and must not read the tile's members.
    const QString folder = projectFolder, path = image.path;
    const qint64 id = image.id;
    // Which file shows is looked up with the decode, off the interface thread;
    // 500 pixels wide, whatever the photo's height.
    picture_->setSource(key, [folder, id, path] {
      // The box is 500 by 4000, so width is the limit for ordinary shapes: a 3000 by 4500 photo
      // fits at 500 by 750.
      const QString shown = ogpPreviewDisplayPath(folder, id, path);
      return ogpInEngineColours(
          decodeUprightFor(shown, QSize(kOgpThumbDecodeWidth, kOgpThumbDecodeWidth * 8), Qt::KeepAspectRatio), shown);
    });
  }
  // The image and flags must be stored before infoText() is called below, since it reads both
  // members.
  image_ = image;
  flags_ = flags;
  border_ = border;
  static_cast<OgpThumbInfoButton*>(info_)->setText(infoText());
  // Plain Qt tooltips stay empty, so the details appear only through the button's own timer.
  info_->setToolTip(QString());
  setToolTip(QString());
  update();
}

// Must follow the same order of preference as paintEvent: the best base hides the fewest-issues
// badge.
QString OgpThumbTile::badgeText() const {
  if (flags_.bestBase) return QStringLiteral("最佳");
  if (flags_.fewestIssues) return QStringLiteral("瑕疵最少");
  return {};
}

bool OgpThumbTile::pictureRequested() const { return picture_->loading() || picture_->ready(); }

bool OgpThumbTile::pictureShown() const { return picture_->ready(); }

// An image can be ready and still null when the file could not be read, which is why paintEvent
// checks both.
QImage OgpThumbTile::shownPicture() const { return picture_->ready() ? picture_->image() : QImage(); }

void OgpThumbTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF thumb((width() - kThumbSide) / 2.0, 0, kThumbSide, kThumbSide);
  QPainterPath rounded;
  rounded.addRoundedRect(thumb, 4, 4);
  // The rounded clip is meant for the picture alone; without the restore it would also cut off the
  // file name below.
  p.save();
  p.setClipPath(rounded);
  p.fillRect(thumb, theme::white(0.05));
  // Loading from the paint event is what keeps decoding to tiles that come into view, as a tile
  // scrolled out of sight gets no paint events.
  picture_->load();
  if (picture_->ready() && !picture_->image().isNull()) {
    p.setOpacity(picture_->opacity());
    paintImageCovered(p, picture_->image(), thumb);
    p.setOpacity(1);
  }
  p.restore();
  if (border_ != 0) {
    p.setPen(QPen(border_ == 1 ? kAccent : QColor(Qt::white), 2));
    p.setBrush(Qt::NoBrush);
    // A 2-pixel pen is centred on its path, so the inset of 1 keeps the whole stroke within the
    // picture's edge.
    p.drawRoundedRect(thumb.adjusted(1, 1, -1, -1), 4, 4);
  }
  if (image_.starRating > 0) {
    p.setFont(theme::font(9, 600));
    const QString stars = QStringLiteral("★%1").arg(image_.starRating);
    const QRectF box(thumb.left() + 4, thumb.top() + 4, p.fontMetrics().horizontalAdvance(stars) + 6,
                     p.fontMetrics().height() + 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawRoundedRect(box, 3, 3);
    p.setPen(QColor(0xFFC83D));
    p.drawText(box, Qt::AlignCenter, stars);
  }
  if (flags_.edited) {
    const QRectF box(thumb.right() - 4 - 18, thumb.top() + 4, 18, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawRoundedRect(box, 3, 3);
    p.setPen(QPen(Qt::white, 1.5));
    p.drawLine(box.center() + QPointF(-3, 3), box.center() + QPointF(3, -3));
  }
  if (flags_.bestBase) {
    drawThumbLabel(p, thumb, QStringLiteral("最佳"), Qt::AlignLeft, QMarginsF(3, 1, 3, 1), 2);
  } else if (flags_.fewestIssues) {
    drawThumbLabel(p, thumb, QStringLiteral("瑕疵最少"), Qt::AlignRight, QMarginsF(5, 2, 5, 2), 3);
  }
  p.setPen(theme::white(0.65));
  p.setFont(theme::font(10));
  // The bottom of a QRectF is top plus height, here 80, so the name starts at 84 and has 16
  // pixels.
  const QRectF name(0, thumb.bottom() + kTileNameGap, width(), height() - thumb.bottom() - kTileNameGap);
  p.drawText(name, Qt::AlignHCenter | Qt::AlignTop,
             p.fontMetrics().elidedText(ogpShownFileName(image_), Qt::ElideRight, width()));
}

void OgpThumbTile::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that was pressed, even when the cursor has left it.
  // Dragging off the tile before letting go therefore cancels the click.
  if (!rect().contains(event->position().toPoint())) return;
  if (event->button() == Qt::LeftButton && actions_.tap) actions_.tap(index_, event->modifiers());
  if (event->button() == Qt::RightButton && actions_.menu) actions_.menu(index_, event->globalPosition().toPoint());
}

void OgpThumbTile::enterEvent(QEnterEvent*) {
  // Moving onto the button does not count as leaving its parent tile, so the button stays while it
  // is hovered.
  info_->show();
  info_->raise();
}

void OgpThumbTile::leaveEvent(QEvent*) { info_->hide(); }

OgpThumbStrip::OgpThumbStrip(OgpStripActions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("ogpThumbStrip"));
  setFixedWidth(kStripWidth);
  // Without this attribute a QWidget subclass does not paint the background from its style sheet.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#ogpThumbStrip{background:#151517;}"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("ogpThumbScroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}QScrollBar:vertical{width:6px;background:transparent;}"
                                        "QScrollBar::handle:vertical{background:rgba(255,255,255,0.3);min-height:18px;"
                                        "border-radius:3px;}QScrollBar::add-line,QScrollBar::sub-line{height:0;}"));
  list_ = new OgpThumbColumn;
  list_->setStyleSheet(QStringLiteral("background:transparent;"));
  // The column is watched for a new width, which re-centres tiles, and the viewport for a new
  // height, which brings more rows into reach.
  list_->installEventFilter(this);
  scroll_->viewport()->installEventFilter(this);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildTilesInReach(); });
  // The scroll area takes ownership of the column, and with it of the tiles, which are the
  // column's children.
  scroll_->setWidget(list_);
  column->addWidget(scroll_, 1);
  if (actions_.add) {
    auto* add = new QPushButton(QStringLiteral("添加"), this);
    add->setObjectName(QStringLiteral("ogpStripAdd"));
    add->setFixedHeight(28);
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(QStringLiteral("QPushButton{color:white;font-size:11px;background:rgba(255,255,255,0.08);border:none;"
                                      "border-radius:4px;}QPushButton:hover{background:rgba(255,255,255,0.14);}"));
    connect(add, &QPushButton::clicked, this, [this] {
      if (actions_.add) actions_.add();
    });
    auto* addRow = new QVBoxLayout;
    addRow->setContentsMargins(6, 6, 6, 8);
    addRow->addWidget(add);
    column->addLayout(addRow);
  }
}

void OgpThumbStrip::setState(const OgpStripState& state) {
  // Stored first, because applyStateTo and tile() read state_ and not the argument.
  state_ = state;
  const int n = int(state.images.size());
  while (tiles_.size() > n) delete tiles_.takeLast();
  // New entries are null, meaning not built yet. Tiles are matched by position: when the first of
  // three photos goes, tiles 0 and 1 take over the next photos under new keys and the last tile is
  // deleted.
  tiles_.resize(n);
  for (int i = 0; i < n; ++i) {
    if (tiles_[i]) applyStateTo(i);
  }
  static_cast<OgpThumbColumn*>(list_)->setTileCount(n);
  buildTilesInReach();
}

// The returned tile belongs to the column and can be deleted by a later setState with fewer
// photos, so don't keep the pointer.
OgpThumbTile* OgpThumbStrip::tile(int index) {
  if (index < 0 || index >= tiles_.size()) return nullptr;
  if (!tiles_[index]) {
    tiles_[index] = new OgpThumbTile(actions_, list_);
    placeTile(index);
    applyStateTo(index);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    tiles_[index]->show();
  }
  return tiles_[index];
}

// The tile at this index must already be built. An unset mark equals no id, so no tile gets that
// badge.
void OgpThumbStrip::applyStateTo(int index) {
  const OgpImageModel& image = state_.images[index];
  OgpThumbFlags flags;
  flags.edited = state_.editedIds.contains(image.id);
  flags.bestBase = state_.bestBaseId == image.id;
  flags.fewestIssues = state_.fewestIssuesId == image.id;
  // Being current wins over being selected, should an index be both.
  const int border = index == state_.current ? 1 : state_.others.contains(index) ? 2 : 0;
  // A photo without an entry has epoch 0. Raising it to 1 turns the key from "session:0" into
  // "session:1", and the tile sets a new source.
  const QString editKey = state_.editSession + QLatin1Char(':') + QString::number(state_.editEpochs.value(image.id));
  tiles_[index]->setPhoto(index, state_.projectFolder, image, flags, border, editKey);
}

void OgpThumbStrip::placeTile(int index) {
  // With a pitch of 112, tile 2 sits at 8 + 2 * 112 = 232.
  tiles_[index]->move((list_->width() - kTileWidth) / 2, kStripMargin + index * (kTileHeight + kTileGap));
}

// The rows in view and one screen either side, so a scroll step finds its
// tiles already there.
void OgpThumbStrip::buildTilesInReach() {
  if (tiles_.isEmpty()) return;
  const int screen = scroll_->viewport()->height();
  // With a 600-pixel viewport scrolled to 1000, top is 392 and bottom 2192, which at a pitch of
  // 112 gives tiles 3 to 19. The clamps below deal with a negative top and with the end of the
  // list.
  const int top = scroll_->verticalScrollBar()->value() - screen - kStripMargin;
  const int bottom = scroll_->verticalScrollBar()->value() + 2 * screen - kStripMargin;
  const int pitch = kTileHeight + kTileGap;
  const int first = std::max(0, top / pitch);
  const int last = std::min(int(tiles_.size()) - 1, std::max(0, bottom) / pitch);
  // Tiles that exist are returned as they are, and those out of reach are kept, so scrolling back
  // rebuilds nothing.
  for (int i = first; i <= last; ++i) tile(i);
}

bool OgpThumbStrip::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == list_) {
      for (int i = 0; i < tiles_.size(); ++i) {
        if (tiles_[i]) placeTile(i);
      }
    } else if (watched == scroll_->viewport()) {
      buildTilesInReach();
    }
  }
  // The filter only observes: the event still has to reach the column or viewport.
  return QWidget::eventFilter(watched, event);
}

// The bar shows only while the cursor is over the strip. The column's minimum width is 100, so it
// does not narrow for the bar and the tiles keep their place.
void OgpThumbStrip::enterEvent(QEnterEvent*) { scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded); }

void OgpThumbStrip::leaveEvent(QEvent*) { scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff); }

}  // namespace zv::ogp

#include "moc_ogp_thumb_strip.cpp"
