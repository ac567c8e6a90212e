/*
 * Draws the small controls the panel is built from. Each gets its state and callbacks in the
 * constructor and has no way to be updated, so a change of state is shown by making a new one;
 * after that only hover, a picture arriving and the ring's turning alter what is seen. Reference
 * pictures are decoded on a worker and turned into pixmaps afterwards, and the finished pixmap is
 * handed back so that the next tile for the same file can start with it.
 */
#include "page/optimal_group_photo/ai_edit/ogp_ai_inpaint_panel_parts.h"
#include "utils/scaled_image_read.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QtConcurrent>

#include "utils/worker_result_context.h"

namespace zv::ogp {

namespace {

// In layout pixels. Thumbnails are made at twice this, 112, and shown at a pixel ratio of 2 to
// stay sharp on dense screens.
constexpr int kAiTileSide = 56;

QString aiChoiceSheet(bool selected) {
  if (selected) {
    return QStringLiteral("QPushButton { background: rgba(0,230,75,56); border: 1px solid rgba(0,230,75,140);"
                          " border-radius: 4px; color: #00E64B; font-size: 12px; font-weight: 600; }");
  }
  return QStringLiteral("QPushButton { background: rgba(255,255,255,10); border: 1px solid rgba(255,255,255,20);"
                        " border-radius: 4px; color: rgba(255,255,255,191); font-size: 12px; }"
                        "QPushButton:hover { background: rgba(255,255,255,20); }");
}

// The picture cropped to fill the tile; a null image when unreadable.
QImage aiReferenceThumbnail(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  // The size in the header lets the decoder shrink while reading: 4000 × 3000 comes in at about
  // 149 × 112. It is the size before any rotation, but only the shorter side matters and that is
  // the same either way. If the size is unknown, the picture is read in full.
  const QSize full = reader.size();
  if (full.isValid() && !full.isEmpty()) {
    const double k = double(kAiTileSide * 2) / std::min(full.width(), full.height());
    if (k < 1) reader.setScaledSize(QSize(std::max(1, int(full.width() * k)), std::max(1, int(full.height() * k))));
  }
  QImage image = readImage(reader);
  if (image.isNull()) return image;
  // Cuts the largest centred square, then scales it to exactly 112, which also enlarges pictures
  // smaller than that.
  const int side = std::min(image.width(), image.height());
  return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side)
      .scaled(kAiTileSide * 2, kAiTileSide * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

OgpAiChoiceRow::OgpAiChoiceRow(const QList<QPair<QString, int>>& options, int selected, bool busy,
                               std::function<void(int)> onPick, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  for (const auto& [label, value] : options) {
    auto* b = new QPushButton(label, this);
    b->setFixedHeight(40);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A selected value that matches no option simply leaves every button unlit.
    b->setStyleSheet(aiChoiceSheet(value == selected));
    b->setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // Also when already selected; nothing while an edit runs.
    const int v = value;
    connect(b, &QPushButton::clicked, this, [busy, onPick, v] {
      if (!busy && onPick) onPick(v);
    });
    row->addWidget(b, 1);
    buttons_ << b;
  }
}

OgpAiReferenceTile::OgpAiReferenceTile(const QString& path, bool busy, std::function<void()> onRemove, QPixmap cached,
                                       std::function<void(const QPixmap&)> onRead, QWidget* parent)
    : QWidget(parent) {
  // Four pixels larger than the picture each way, so that the round button can stand out over the
  // top right corner: it spans x 42 to 60, while the picture ends at 56.
  setFixedSize(kAiTileSide + 4, kAiTileSide + 4);
  picture_ = new QLabel(this);
  picture_->setGeometry(0, 4, kAiTileSide, kAiTileSide);
  picture_->setStyleSheet(QStringLiteral("background: rgba(255,255,255,10); border-radius: 4px;"));
  remove_ = new QPushButton(QStringLiteral("✕"), this);
  remove_->setGeometry(kAiTileSide + 4 - 18, 0, 18, 18);
  remove_->setStyleSheet(QStringLiteral("QPushButton { background: rgba(26,26,26,204); border: 1px solid rgba(255,255,255,89);"
                                        " border-radius: 9px; color: rgba(255,255,255,%1); font-size: 9px; padding: 0; }")
                             .arg(busy ? 102 : 230));
  remove_->setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
  connect(remove_, &QPushButton::clicked, this, [busy, onRemove] {
    if (!busy && onRemove) onRemove();
  });
  // A cached picture is shown at once, with no read and no call to onRead.
  if (!cached.isNull()) {
    picture_->setPixmap(cached);
    return;
  }
  // The tile may be replaced while the file is being read. The result is then dropped without
  // being cached, and a later tile reads the file again.
  QPointer<QLabel> target(picture_);
  QtConcurrent::run(aiReferenceThumbnail, path).then(workerResultContext(), [target, onRead](const QImage& image) {
    if (!target || image.isNull()) return;
    // Pixmaps belong to the GUI thread, so the worker returns only a QImage and the rounding is
    // done here.
    QPixmap rounded(image.size());
    rounded.fill(Qt::transparent);
    QPainter p(&rounded);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rounded.rect()), 8, 8);
    p.setClipPath(clip);
    p.drawImage(0, 0, image);
    p.end();
    // Set after painting, so that the code above works in real pixels: its corner radius of 8
    // shows as 4, like the label's own.
    rounded.setDevicePixelRatio(2.0);
    target->setPixmap(rounded);
    if (onRead) onRead(rounded);
  });
}

// False until the read is done, and for good if the file cannot be read.
bool OgpAiReferenceTile::hasPicture() const { return !picture_->pixmap().isNull(); }

OgpAiAddReferenceTile::OgpAiAddReferenceTile(std::function<void()> onClick, QWidget* parent)
    : HoverRepaint(parent), on_click_(std::move(onClick)) {
  setFixedSize(kAiTileSide, kAiTileSide);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("添加参考图"));
}

void OgpAiAddReferenceTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen dash(QColor(255, 255, 255, isHovered() ? 115 : 46), 1);
  dash.setDashPattern({4, 3});
  p.setPen(dash);
  // The half-pixel inset puts the one-pixel line inside the widget and on whole pixels.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.setPen(QPen(QColor(255, 255, 255, isHovered() ? 230 : 115), 1.6));
  const QPointF c = QRectF(rect()).center();
  p.drawLine(c + QPointF(-9, 0), c + QPointF(9, 0));
  p.drawLine(c + QPointF(0, -9), c + QPointF(0, 9));
}

void OgpAiAddReferenceTile::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release inside the tile, so pressing and then sliding off cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_click_) on_click_();
}

OgpAiPromptChip::OgpAiPromptChip(const QString& prompt, bool favourite, bool enabled, std::function<void()> onTap,
                                 std::function<void()> onToggleFavourite, QWidget* parent)
    : HoverRepaint(parent), favourite_(favourite), enabled_(enabled), on_tap_(std::move(onTap)) {
  setAttribute(Qt::WA_StyledBackground);
  setMinimumHeight(26);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 4, 4, 4);
  row->setSpacing(4);
  text_ = new QLabel(prompt, this);
  text_->setWordWrap(true);
  // Lets the mouse through to the chip, so that a click on the text counts as a tap.
  text_->setAttribute(Qt::WA_TransparentForMouseEvents);
  star_ = new QPushButton(favourite ? QStringLiteral("★") : QStringLiteral("☆"), this);
  star_->setFixedSize(18, 18);
  // The star is a widget of its own, so its hover has to be watched separately from the chip's.
  star_->installEventFilter(this);
  connect(star_, &QPushButton::clicked, this, [this, onToggleFavourite] {
    if (enabled_ && onToggleFavourite) onToggleFavourite();
  });
  row->addWidget(text_, 1);
  row->addWidget(star_, 0, Qt::AlignTop);
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  restyle();
}

void OgpAiPromptChip::restyle() {
  const bool lit = enabled_ && isHovered();
  // Qt style sheets write the :: of a namespace as --, so this selector must follow any renaming
  // of the class or its namespaces.
  setStyleSheet(QStringLiteral("zv--ogp--OgpAiPromptChip { background: rgba(255,255,255,%1); border: 1px solid "
                               "rgba(255,255,255,%2); border-radius: 3px; }")
                    .arg(lit ? 26 : 13)
                    .arg(lit ? 89 : 20));
  text_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1); font-size: 11px;").arg(lit ? 242 : 179));
  // A favourite stays yellow even when disabled; any other star turns yellow only under the
  // pointer and while enabled.
  const bool yellow = favourite_ || (enabled_ && star_hovered_);
  star_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; font-size: 11px; color: %1; }")
                           .arg(yellow ? QStringLiteral("#FFD54F") : QStringLiteral("rgba(255,255,255,89)")));
}

void OgpAiPromptChip::hoverChanged() {
  restyle();
}

void OgpAiPromptChip::mouseReleaseEvent(QMouseEvent* event) {
  if (enabled_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_tap_) {
    on_tap_();
  }
}

bool OgpAiPromptChip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == star_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
    star_hovered_ = event->type() == QEvent::Enter;
    restyle();
  }
  return QWidget::eventFilter(watched, event);
}

OgpAiBusyRing::OgpAiBusyRing(QWidget* parent) : QWidget(parent) {
  setFixedSize(16, 16);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_ = new QTimer(this);
  timer_->setInterval(40);
  connect(timer_, &QTimer::timeout, this, [this] {
    // 24 degrees every 40 ms makes a full turn in 15 steps, or 600 ms.
    angle_ = (angle_ + 24) % 360;
    update();
  });
  timer_->start();
}

void OgpAiBusyRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 60), 2));
  p.drawEllipse(QRectF(2, 2, 12, 12));
  p.setPen(QPen(QColor(0, 0, 0, 220), 2, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. The minus sign
  // makes the ring turn clockwise: at angle_ 90 the arc starts at six o'clock.
  p.drawArc(QRectF(2, 2, 12, 12), -angle_ * 16, 100 * 16);
}

}  // namespace zv::ogp
