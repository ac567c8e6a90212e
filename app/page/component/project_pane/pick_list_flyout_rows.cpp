/*
 * Supplies the building blocks of a flyout: a labelled row, a bar of equally wide segments and the
 * segment button. The button keeps its selection as a flag and its look as a blend from 0 to 1,
 * which an animation moves and paintEvent turns into colours. A click only runs the caller's
 * callback; the look changes when setSelected is called.
 */
#include "page/component/project_pane/pick_list_flyout_rows.h"

#include <algorithm>

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "constants/my_colors.h"
#include "constants/theme.h"
#include "page/component/common/box_layouts.h"

namespace zv {

namespace {

constexpr int kSegAnimationMs = 120;
constexpr int kSegHeight = 28;

// Mixes each channel in a straight line, alpha included, so a clear border fades in: from alpha 0
// to 1, t = 0.5 gives 0.5.
QColor mixPickSegColor(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

}  // namespace

// The blend starts at its end value, so a button made selected appears so at once, without
// animating.
PickListSegButton::PickListSegButton(const QString& label, QPixmap icon, bool selected, QWidget* parent)
    : HoverRepaint(parent), icon_(std::move(icon)), selected_(selected), blend_(selected ? 1.0 : 0.0) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFont(theme::font(12));
  setAttribute(Qt::WA_Hover);
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(kSegAnimationMs);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    blend_ = v.toDouble();
    update();
  });
}

void PickListSegButton::setSelected(bool selected) {
  // Repeating the current state must not restart a running animation.
  if (selected == selected_) return;
  selected_ = selected;
  animateTo(selected ? 1.0 : 0.0);
}

void PickListSegButton::animateTo(double target) {
  animation_->stop();
  // Starts from the blend as drawn now, so a change of mind at 0.4 turns back from 0.4 instead of
  // jumping; it still takes the full time.
  animation_->setStartValue(blend_);
  animation_->setEndValue(target);
  animation_->start();
}

QSize PickListSegButton::sizeHint() const {
  const int textWidth = fontMetrics().horizontalAdvance(text());
  // Pixels are divided by the density: an icon of 32 pixels at ratio 2 takes 16, plus 4 for the
  // gap to the text.
  const int iconWidth = icon_.isNull() ? 0 : int(icon_.width() / icon_.devicePixelRatio()) + 4;
  return {textWidth + iconWidth + 20, kSegHeight};
}

void PickListSegButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the one-pixel border on whole pixels and inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QColor plainFill = isHovered() ? theme::white(0.10) : theme::white(0.04);
  // Hovering changes only the unselected colour, so at a blend of 1 it no longer shows.
  const QColor fill = mixPickSegColor(plainFill, theme::withOpacity(theme::kAccentGreen, 0.18), blend_);
  const QColor border = mixPickSegColor(QColor(0, 0, 0, 0), theme::kAccentGreen, blend_);
  QPainterPath path;
  path.addRoundedRect(box, 4, 4);
  p.fillPath(path, fill);
  if (blend_ > 0) {
    p.setPen(QPen(border, 1));
    p.drawPath(path);
  }
  const QColor textColor = mixPickSegColor(isHovered() ? theme::white(0.9) : MyColors::secondaryTxt(),
                                           theme::kAccentGreen, blend_);
  const QFontMetrics fm = fontMetrics();
  const int iconW = icon_.isNull() ? 0 : int(icon_.width() / icon_.devicePixelRatio());
  const int gap = iconW > 0 ? 4 : 0;
  const int contentW = iconW + gap + fm.horizontalAdvance(text());
  // Icon and text are centred as one block: in a width of 100, an icon of 16, a gap of 4 and a
  // text of 40 start at 20, the text at 40.
  int x = (width() - contentW) / 2;
  if (iconW > 0) {
    const int iconH = int(icon_.height() / icon_.devicePixelRatio());
    p.drawPixmap(QPoint(x, (height() - iconH) / 2), icon_);
    x += iconW + gap;
  }
  p.setPen(textColor);
  p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

QWidget* pickListFlyoutRow(QWidget* control, const QString& label, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("pickListFlyoutRow"));
  auto* layout = rowLayout(row, {0, 0, 0, 0}, 0);
  auto* text = new QLabel(label, row);
  text->setFont(theme::font(12));
  // A label longer than the column ("照片信息") widens its own row rather
  // than disappearing under the control.
  text->setFixedWidth(std::max(kPickListFlyoutLabelWidth, text->sizeHint().width() + 6));
  text->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.5);background:transparent;"));
  layout->addWidget(text);
  control->setParent(row);
  layout->addWidget(control, 1);
  return row;
}

QWidget* pickListSegmentBar(const QList<QAbstractButton*>& buttons, QWidget* parent) {
  auto* bar = new QWidget(parent);
  bar->setObjectName(QStringLiteral("pickListSegmentBar"));
  auto* layout = rowLayout(bar, {0, 0, 0, 0}, 4);
  for (QAbstractButton* b : buttons) {
    b->setParent(bar);
    // Ignoring the size hints and giving equal stretch makes the segments equally wide, however
    // long their labels are.
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(b, 1);
  }
  return bar;
}

PickListSegButton* pickListSegBtn(const QString& label, QPixmap icon, bool selected, std::function<void()> onPressed,
                                  QWidget* parent) {
  auto* b = new PickListSegButton(label, std::move(icon), selected, parent);
  // An empty callback is not connected, since calling it would throw.
  if (onPressed) QObject::connect(b, &QAbstractButton::clicked, b, [f = std::move(onPressed)] { f(); });
  return b;
}

}  // namespace zv

#include "moc_pick_list_flyout_rows.cpp"
