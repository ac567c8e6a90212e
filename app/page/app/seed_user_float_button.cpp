/*
 * Shows a promotional poster that folds into a narrow tab at the right edge. The fold runs from 0
 * (open) to 1 (folded) in fold_, and a single frame() description supplies the sizes, opacities
 * and clickable parts that sizeHint, hitAt and paintEvent all read, so layout, clicks and painting
 * agree. A click on the close circle or the tab only calls the owner's callback; the fold moves
 * when setCollapsed is called. The poster arrives asynchronously and sets the measured height from
 * its proportions.
 */
#include "page/app/seed_user_float_button.h"

#include "constants/theme.h"
#include "iconfont/icon_font.h"
#include "page/component/about/version_dialog.h"
#include "utils/future_chain.h"
#include "service/network_image_cache/custom_cache_manager.h"
#include "page/component/window/shell_pixel_ratio.h"
#include "utils/small/common_util.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zv {

namespace {
// The poster is drawn 200 wide whatever its image size; the 750 is used only when requesting the
// image.
constexpr double kPosterWidth = 200;
constexpr double kPosterRequestWidth = 750;
constexpr double kTabWidth = 34;
constexpr double kCloseSide = 22;
}  // namespace

// The initial state is taken over without animation. Either callback may be empty, as both are
// tested before being called.
SeedUserFloatButton::SeedUserFloatButton(SeedEnableConfig config, std::optional<qint64> photogId, bool collapsed,
                                         std::function<void()> onCollapse, std::function<void()> onExpand,
                                         QWidget* parent)
    : QWidget(parent),
      config_(std::move(config)),
      photogId_(photogId),
      onCollapse_(std::move(onCollapse)),
      onExpand_(std::move(onExpand)),
      fold_(collapsed ? 1.0 : 0.0) {
  // Without tracking, move events arrive only while a button is held, and the hover colours and
  // cursor would not follow the pointer.
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
  anim_.setDuration(kSeedFoldMs);
  connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    fold_ = v.toDouble();
    // The size hint depends on the frame, so the layout has to be told at each step as well as the
    // painting.
    updateGeometry();
    update();
  });
  loadPoster();
}

void SeedUserFloatButton::setConfig(const SeedEnableConfig& config, std::optional<qint64> photogId) {
  // Compared before config_ is overwritten, since afterwards the two would be equal.
  const bool iconChanged = config.icon != config_.icon;
  config_ = config;
  photogId_ = photogId;
  if (iconChanged) {
    measuredHeight_ = kSeedPosterInitialHeight;
    // The old poster is dropped at once, so it is not shown under the new configuration while the
    // next one loads, or when the new icon is empty.
    poster_ = QImage();
    loadPoster();
  }
  update();
}

void SeedUserFloatButton::setCollapsed(bool collapsed) {
  const double target = collapsed ? 1.0 : 0.0;
  // Stopped first, so that a change of direction halfway starts from the present value: reopening
  // at 0.4 runs from 0.4 to 0 and not from 1.
  if (anim_.state() == QAbstractAnimation::Running) anim_.stop();
  if (fold_ == target) return;
  anim_.setStartValue(fold_);
  anim_.setEndValue(target);
  anim_.start();
}

void SeedUserFloatButton::loadPoster() {
  if (config_.icon.isEmpty()) return;
  // Kept to recognise late replies. If icon A is requested and the configuration then changes to
  // B, A's image no longer matches config_.icon and is ignored. A failed load leaves poster_ null,
  // and paintEvent skips it.
  const QString requested = config_.icon;
  whenFinished(
      this, CustomCacheManager::instance().getImage(CommonUtil::scaleImage(requested, kPosterRequestWidth, shellPixelRatio())),
      [this, requested](const QImage& image) {
        // A poster that cannot be loaded is never measured.
        if (!image.isNull() && requested == config_.icon) setPoster(image);
      },
      [](std::exception_ptr) {});
}

void SeedUserFloatButton::setPoster(const QImage& poster) {
  poster_ = poster;
  measure();
  update();
}

void SeedUserFloatButton::measure() {
  // Guards the division below against an image without width.
  if (poster_.isNull() || poster_.width() < 1) return;
  // Scales the height to the drawn width: an image of 750 by 900 gives 200 × 900 / 750 = 240.
  const double height = kPosterWidth * poster_.height() / poster_.width();
  if (height < 1) return;
  // Differences of up to half a pixel do not trigger a new layout.
  if (std::abs(height - measuredHeight_) > 0.5) {
    measuredHeight_ = height;
    updateGeometry();
    update();
  }
}

QSize SeedUserFloatButton::sizeHint() const {
  const SeedFloatFrame f = frame();
  return QSize(qCeil(f.marginLeft + f.width + f.marginRight), qCeil(f.marginTop + f.height));
}

QRectF SeedUserFloatButton::boxRect() const {
  // Measured from the widget's real size, so any extra room a layout gives ends up to the left and
  // above.
  const SeedFloatFrame f = frame();
  // Anchored at the bottom right of the widget.
  return QRectF(width() - f.marginRight - f.width, height() - f.height, f.width, f.height);
}

QRectF SeedUserFloatButton::closeRect() const {
  const QRectF box = boxRect();
  // Centred on the box's top left corner, so 11 pixels stick out on each side. The frame's left
  // and top margins have to leave room for them, because a widget neither paints nor gets clicks
  // outside its own rectangle.
  return QRectF(box.left() - kCloseSide / 2, box.top() - kCloseSide / 2, kCloseSide, kCloseSide);
}

// Returns 1 for the close circle, 2 for the poster, 3 for the tab and 0 for nothing. The circle is
// tested first because a quarter of it overlaps the box, where the poster would otherwise take the
// click.
int SeedUserFloatButton::hitAt(const QPointF& pos) const {
  const SeedFloatFrame f = frame();
  if (f.closeTakesClicks && closeRect().contains(pos)) return 1;
  const QRectF box = boxRect();
  if (!box.contains(pos)) return 0;
  if (f.posterTakesClicks) return 2;
  if (f.tabTakesClicks && pos.x() >= box.right() - kTabWidth) return 3;
  return 0;
}

void SeedUserFloatButton::openProgrammePage() {
  // Without a URL the click does nothing.
  if (const auto url = seedProgrammeUrl(config_.url, photogId_)) openExternalUrl(*url);
}

void SeedUserFloatButton::mouseMoveEvent(QMouseEvent* event) {
  const int hit = hitAt(event->position());
  const bool tab = hit == 3;
  const bool close = hit == 1;
  // Repaints only when a hover state changes, not on each move.
  if (tab != tabHovered_ || close != closeHovered_) {
    tabHovered_ = tab;
    closeHovered_ = close;
    update();
  }
  setCursor(hit == 0 ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void SeedUserFloatButton::leaveEvent(QEvent*) {
  tabHovered_ = false;
  closeHovered_ = false;
  update();
}

void SeedUserFloatButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The place of release decides the action.
  switch (hitAt(event->position())) {
    case 1:
      if (onCollapse_) onCollapse_();
      break;
    case 2:
      openProgrammePage();
      break;
    case 3:
      if (onExpand_) onExpand_();
      break;
    default:
      break;
  }
}

void SeedUserFloatButton::paintEvent(QPaintEvent*) {
  const SeedFloatFrame f = frame();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = boxRect();
  QPainterPath shape;
  const double r = f.leftRadius;
  // Runs anticlockwise from the top right corner. The arcs turn from 90 to 180 degrees and from
  // 180 to 270, rounding the two left corners; the right ones stay square against the edge.
  shape.moveTo(box.right(), box.top());
  shape.lineTo(box.left() + r, box.top());
  shape.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 90, 90);
  shape.lineTo(box.left(), box.bottom() - r);
  shape.arcTo(QRectF(box.left(), box.bottom() - 2 * r, 2 * r, 2 * r), 180, 90);
  shape.lineTo(box.right(), box.bottom());
  shape.closeSubpath();

  // The clip and opacities last until restore(). The close circle must be drawn after that, as it
  // reaches beyond the box and would be cut off.
  p.save();
  p.setClipPath(shape);
  QColor fill = tabHovered_ ? QColor(0x3A, 0x3A, 0x3E) : QColor(0x2B, 0x2B, 0x2E);
  fill.setAlphaF(f.eased);
  p.fillPath(shape, fill);
  if (f.posterOpacity > 0 && !poster_.isNull()) {
    p.setOpacity(f.posterOpacity);
    // Keeps the full size while the box shrinks: the poster is anchored at the bottom right and
    // the clip trims the rest.
    const double h = kPosterWidth * poster_.height() / poster_.width();
    p.drawImage(QRectF(box.right() - kPosterWidth, box.bottom() - h, kPosterWidth, h), poster_);
  }
  if (f.tabOpacity > 0) {
    p.setOpacity(f.tabOpacity);
    const QRectF tab(box.right() - kTabWidth, box.top(), kTabWidth, box.height());
    // Centres icon and text as one block: 17 for the icon, 8 of gap and four rows of 13 × 1.2 =
    // 15.6 make 87.4, so it starts 43.7 above the middle. The 4 is the label's length and must
    // follow it.
    const double top = tab.center().y() - (17 + 8 + 4 * 13 * 1.2) / 2;
    p.drawPixmap(QPointF(tab.center().x() + 1 - 8.5, top),
                 IconFont::pixmap(IconNames::zhongzi, QStringLiteral("#00E64B"), 17, devicePixelRatioF()));
    p.setFont(theme::font(13, 600));
    p.setPen(theme::white(tabHovered_ ? 0.95 : 0.82));
    const QString label = QStringLiteral("成为种子");
    // One character per row makes the label read downwards; the first row starts at 25, which is
    // icon plus gap.
    for (int i = 0; i < label.size(); ++i) {
      p.drawText(QRectF(tab.left() + 1, top + 25 + i * 13 * 1.2, tab.width(), 13 * 1.2), Qt::AlignCenter,
                 label.mid(i, 1));
    }
  }
  p.restore();

  // Border on top, left and bottom.
  QColor border = theme::white(tabHovered_ ? 0.22 : 0.14);
  // Multiplies the alpha the colour already has: 0.14 at an eased value of 0.5 becomes 0.07.
  border.setAlphaF(border.alphaF() * f.eased);
  if (border.alphaF() > 0) {
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
  }

  if (f.closeOpacity > 0) {
    // Applies to both the circle and its cross, so they fade together.
    p.setOpacity(f.closeOpacity);
    const QRectF c = closeRect();
    p.setPen(QPen(theme::white(0.2), 1));
    p.setBrush(closeHovered_ ? QColor(0x3E, 0x3E, 0x42) : theme::black(0.55));
    p.drawEllipse(c);
    p.setPen(QPen(theme::white(closeHovered_ ? 1.0 : 0.85), 1.4));
    const QPointF m = c.center();
    p.drawLine(m + QPointF(-3.5, -3.5), m + QPointF(3.5, 3.5));
    p.drawLine(m + QPointF(3.5, -3.5), m + QPointF(-3.5, 3.5));
  }
}

}  // namespace zv

#include "moc_seed_user_float_button.cpp"
