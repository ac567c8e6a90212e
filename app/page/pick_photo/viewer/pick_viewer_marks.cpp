/*
 * Paints the marking controls by hand and turns clicks on stars and flags into new values for the
 * caller. The bar remembers the current marks only to work out what a click means: the click
 * passes the toggled value to a callback and leaves the drawing alone. New marks appear once
 * setMarks is called, which updates both the remembered values and the look of the buttons. The
 * check and the icon buttons likewise draw whatever state was last set on them.
 */
#include "page/pick_photo/viewer/pick_viewer_marks.h"

#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "iconfont/icon_font.h"
#include "page/component/common/box_layouts.h"
#include "page/pick_photo/viewer/pick_viewer_rules.h"

namespace zv {

namespace {

// A star glyph: filled gold, or an outline in white at 60 % (white hovered).
class PickViewerStar : public QAbstractButton {
 public:
  explicit PickViewerStar(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(20, 20);
    // Makes Qt repaint on enter and leave; without it the outline colour chosen by underMouse()
    // would go stale.
    setAttribute(Qt::WA_Hover);
  }
  void setFilled(bool filled) {
    filled_ = filled;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath star;
    const QPointF c = QRectF(rect()).center();
    // Ten corners, 36° apart from straight up, alternate between radius 8 and 3.6. In the 20 px
    // box the centre is (10, 10), so the first corner is (10, 2) and the second about (12.1, 7.1).
    for (int i = 0; i < 10; ++i) {
      const double r = i % 2 == 0 ? 8.0 : 3.6;
      const double a = -M_PI / 2 + i * M_PI / 5;
      const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
      if (i == 0) {
        star.moveTo(pt);
      } else {
        star.lineTo(pt);
      }
    }
    star.closeSubpath();
    if (filled_) {
      p.fillPath(star, QColor(0xFF, 0xD7, 0x00));
    } else {
      p.setPen(QPen(underMouse() ? QColor(Qt::white) : QColor(255, 255, 255, 153), 1.2));
      p.drawPath(star);
    }
  }

 private:
  bool filled_ = false;
};

}  // namespace

PickViewerIconButton::PickViewerIconButton(IconNames icon, double iconSize, QWidget* parent)
    : HoverRepaint(parent), icon_(icon), icon_size_(iconSize) {
  setCursor(Qt::PointingHandCursor);
  // Leaves 4 px around the icon on each side: a 16 px icon gets a 24 px button.
  setFixedSize(int(iconSize) + 8, int(iconSize) + 8);
}

void PickViewerIconButton::setLit(bool lit) {
  lit_ = lit;
  update();
}

void PickViewerIconButton::setIcon(IconNames icon) {
  icon_ = icon;
  update();
}

QSize PickViewerIconButton::sizeHint() const { return size(); }

void PickViewerIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Hover matters only after setLit(false), since lit_ starts true; a disabled button is grey
  // whatever the other two say.
  const bool white = isEnabled() && (lit_ || (hover_lights_ && isHovered()));
  const QPixmap icon =
      IconFont::pixmap(icon_, white ? QStringLiteral("#FFFFFF") : QStringLiteral("#888888"), icon_size_, devicePixelRatioF());
  // The pixmap is measured in device pixels, so centring needs its logical size: 32 px at ratio 2
  // is 16, drawn 4 px in from the edges of a 24 px button.
  const QSizeF shown = QSizeF(icon.size()) / icon.devicePixelRatio();
  p.drawPixmap(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), icon);
}

PickViewerCheck::PickViewerCheck(bool deleteBox, QWidget* parent) : QAbstractButton(parent), delete_box_(deleteBox) {
  setObjectName(QStringLiteral("pickViewerCheck"));
  setCursor(Qt::PointingHandCursor);
  // sizeHint() reads delete_box_, which the initializer list has already set.
  setFixedSize(sizeHint());
}

void PickViewerCheck::setPicked(bool picked) {
  picked_ = picked;
  update();
}

// Circle, gap and text make 51 px; paintEvent starts the text at 23, which is 17 + 6, so these
// numbers must change together.
QSize PickViewerCheck::sizeHint() const { return delete_box_ ? QSize(50, 26) : QSize(17 + 6 + 28, 26); }

void PickViewerCheck::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f = font();
  f.setPixelSize(12);
  p.setFont(f);
  if (delete_box_) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 26));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("删除"));
    return;
  }
  // The half-pixel offsets put the outer edge of the 1 px outline on whole pixels: at height 26
  // the circle starts at y = 4.5 and its outline at 4.
  const QRectF circle(0.5, (height() - 17) / 2.0, 17, 17);
  if (picked_) {
    p.setPen(QPen(QColor(0x00, 0xE6, 0x4B), 1));
    p.setBrush(QColor(0x00, 0xE6, 0x4B));
  } else {
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(QColor(0, 0, 0, 77));
  }
  p.drawEllipse(circle);
  if (picked_) {
    p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF o = circle.topLeft();
    p.drawPolyline(QPolygonF({o + QPointF(4.5, 8.8), o + QPointF(7.4, 11.6), o + QPointF(12.6, 5.8)}));
  }
  p.setPen(Qt::white);
  p.drawText(QRectF(23, 0, width() - 23, height()), Qt::AlignVCenter | Qt::AlignLeft,
             picked_ ? QStringLiteral("已选") : QStringLiteral("选择"));
}

PickViewerStarFlagBar::PickViewerStarFlagBar(bool lineSeparator, std::function<void(int)> onStars,
                                             std::function<void(int)> onFlag, QWidget* parent)
    : QWidget(parent), on_stars_(std::move(onStars)), on_flag_(std::move(onFlag)) {
  auto* row = rowLayout(this, {0, 0, 0, 0}, 0);
  for (int n = 1; n <= 5; ++n) {
    auto* star = new PickViewerStar(this);
    star->setObjectName(QStringLiteral("pickViewerStar%1").arg(n));
    // stars_value_ is read at the click, not when connecting. With 3 stars set, star 3 sends 0 and
    // star 5 sends 5.
    connect(star, &QAbstractButton::clicked, this, [this, n] {
      if (on_stars_) on_stars_(pickToggledValue(stars_value_, n));
    });
    stars_ << star;
    row->addWidget(star);
  }
  if (lineSeparator) {
    row->addSpacing(12);
    auto* line = new QFrame(this);
    line->setFixedSize(1, 16);
    line->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.1);"));
    row->addWidget(line);
    row->addSpacing(12);
  } else {
    row->addSpacing(12);
  }
  accept_ = new PickViewerIconButton(IconNames::flag_checked, 16, this);
  accept_->setObjectName(QStringLiteral("pickViewerFlagAccept"));
  reject_ = new PickViewerIconButton(IconNames::flag_cancel, 16, this);
  reject_->setObjectName(QStringLiteral("pickViewerFlagReject"));
  for (PickViewerIconButton* b : {accept_, reject_}) b->setHoverLights(true);
  connect(accept_, &QAbstractButton::clicked, this, [this] {
    if (on_flag_) on_flag_(pickToggledValue(flag_, 1));
  });
  connect(reject_, &QAbstractButton::clicked, this, [this] {
    if (on_flag_) on_flag_(pickToggledValue(flag_, 2));
  });
  row->addWidget(accept_);
  row->addSpacing(8);
  row->addWidget(reject_);
}

// Must follow every change of the marks, or the next click toggles against old values. With stars
// = 3 the first three fill; flag 0 lights neither flag. The cast holds because the constructor
// puts nothing but PickViewerStar into stars_.
void PickViewerStarFlagBar::setMarks(int stars, int flag) {
  stars_value_ = stars;
  flag_ = flag;
  for (int n = 1; n <= 5; ++n) static_cast<PickViewerStar*>(stars_[n - 1])->setFilled(stars >= n);
  accept_->setLit(flag == 1);
  reject_->setLit(flag == 2);
}

}  // namespace zv

#include "moc_pick_viewer_marks.cpp"
