#include "page/component/face_cluster/photo_hover_preview.h"

#include "page/component/common/box_layouts.h"
#include "page/component/controls/cached_photo_slot.h"
#include "page/component/face_cluster/face_annotation_geometry.h"
#include "service/photo_cache/photo_decode.h"

#include <QCursor>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

constexpr int kPadding = 8;
// Room for the shadow around the white card.
constexpr int kShadowRoom = 12;

// Decoded on a worker, at most 1200 wide, and faded in.
class PlainPhoto : public QWidget {
 public:
  PlainPhoto(const QString& path, QSize size) : photo_(new CachedPhotoSlot(this)) {
    setFixedSize(size);
    const double ratio = std::max(1.0, devicePixelRatioF());
    const QSize box(std::min(kAnnotationDecodeWidth, int(std::ceil(size.width() * ratio))),
                    int(std::ceil(size.height() * ratio)));
    photo_->request(QStringLiteral("fit|%1|%2x%3").arg(path).arg(box.width()).arg(box.height()),
                    [path, box] { return decodeUprightFor(path, box, Qt::KeepAspectRatio); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QImage& photo = photo_->image();
    if (photo.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(photo_->opacity());
    p.drawImage(containRect(QSizeF(photo.size()), QSizeF(size())), photo);
  }

 private:
  CachedPhotoSlot* photo_;
};

}  // namespace

QSize fcHoverPreviewSize(std::optional<int> width, std::optional<int> height) {
  constexpr int kShort = 300;
  if (!width || !height || *height <= 0 || *width <= 0) return {kShort, kShort};
  const double r = double(*width) / *height;
  return r > 1 ? QSize(qRound(kShort * r), kShort) : QSize(kShort, qRound(kShort / r));
}

QWidget* fcPlainPhotoPreview(const QString& path, QSize size) { return new PlainPhoto(path, size); }

PhotoHoverPreview::PhotoHoverPreview(QWidget* tile, QSize size, std::function<QWidget*(QSize)> content)
    : QObject(tile), tile_(tile), size_(size), content_(std::move(content)) {
  timer_.setSingleShot(true);
  timer_.setInterval(kDelayMs);
  connect(&timer_, &QTimer::timeout, this, &PhotoHoverPreview::show);
  tile_->setAttribute(Qt::WA_Hover);
  tile_->installEventFilter(this);
}

PhotoHoverPreview::~PhotoHoverPreview() { hide(); }

bool PhotoHoverPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched != tile_) return false;
  switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverMove:
      // The pointer has to rest: every move starts the wait again.
      if (!card_) timer_.start();
      break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
    case QEvent::DragEnter:
      timer_.stop();
      hide();
      break;
    default:
      break;
  }
  return false;
}

void PhotoHoverPreview::show() {
  timer_.stop();
  if (card_ || !content_) return;
  QWidget* picture = content_(size_);
  if (!picture) return;
  // A window of its own, so that it may reach past the tile's dialog.
  auto* window = new QWidget(tile_, Qt::ToolTip | Qt::FramelessWindowHint);
  window->setObjectName(QStringLiteral("fcHoverPreview"));
  window->setAttribute(Qt::WA_TranslucentBackground);
  window->setAttribute(Qt::WA_TransparentForMouseEvents);
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  auto* outer = columnLayout(window, {kShadowRoom, kShadowRoom, kShadowRoom, kShadowRoom});
  auto* white = new QWidget;
  white->setObjectName(QStringLiteral("fcHoverPreviewCard"));
  white->setAttribute(Qt::WA_StyledBackground);
  white->setStyleSheet(QStringLiteral("#fcHoverPreviewCard{background:white;}"));
  auto* shadow = new QGraphicsDropShadowEffect(white);
  shadow->setColor(QColor(0, 0, 0, 77));
  shadow->setBlurRadius(10);
  shadow->setOffset(2, 2);
  white->setGraphicsEffect(shadow);
  auto* inner = columnLayout(white, {kPadding, kPadding, kPadding, kPadding});
  inner->addWidget(picture);
  outer->addWidget(white);
  window->adjustSize();
  // Below and right of the pointer, kept on the screen.
  QPoint at = QCursor::pos() + QPoint(12, 16);
  if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) {
    const QRect free = screen->availableGeometry();
    if (at.x() + window->width() > free.right()) at.setX(QCursor::pos().x() - 12 - window->width());
    if (at.y() + window->height() > free.bottom()) at.setY(std::max(free.top(), free.bottom() - window->height()));
    at.setX(std::max(free.left(), at.x()));
  }
  window->move(at);
  window->show();
  card_ = window;
}

void PhotoHoverPreview::hide() {
  if (!card_) return;
  card_->hide();
  card_->deleteLater();
  card_ = nullptr;
}

}  // namespace zv

#include "moc_photo_hover_preview.cpp"
