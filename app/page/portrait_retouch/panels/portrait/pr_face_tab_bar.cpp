/*
 * Draws a row of tabs whose frame and label colour fade as the selection moves. A tap runs the
 * tab's callback, which the bar forwards to onSelect_ unless the tab is already selected or the
 * bar is disabled. The tap itself does not move the selection: the owner has to answer with
 * setup(), which sets the new selection and replaces the tap callbacks.
 */
#include "page/portrait_retouch/panels/portrait/pr_face_tab_bar.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "constants/my_colors.h"
#include "constants/theme.h"

namespace zv {

namespace {

constexpr int kFadeMs = 150;

// Mixes each channel linearly, alpha included: t = 0 gives a, t = 1 gives b, and an alpha going
// from 0.2 to 1.0 is 0.6 at t = 0.5.
QColor mixColour(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

}  // namespace

PrFaceTab::PrFaceTab(PrFaceAdjustTab tab, QWidget* parent) : QWidget(parent), tab_(tab) {
  setObjectName(QStringLiteral("prFaceTab"));
  const QFont f = theme::font(12, 500);
  setFont(f);
  setFixedHeight(QFontMetrics(f).height() + 8);
  // The small minimum lets the tabs shrink to equal shares of a narrow bar; paintEvent() then
  // elides the label.
  setMinimumWidth(10);
  fade_.setDuration(kFadeMs);
  fade_.setStartValue(0.0);
  fade_.setEndValue(1.0);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QString PrFaceTab::label() const { return prFaceAdjustTabLabel(tab_); }

void PrFaceTab::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  // Stopping first makes the new fade run its full length from the opposite end, 0 to 1 when
  // selected and 1 to 0 when deselected.
  fade_.stop();
  fade_.setDirection(selected ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
  if (isVisible()) {
    fade_.start();
  } else {
    // A tab that is not visible skips the fade and goes straight to its end value.
    fade_.setCurrentTime(selected ? kFadeMs : 0);
  }
  update();
}

void PrFaceTab::setOnTap(std::function<void()> onTap) {
  onTap_ = std::move(onTap);
  setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Gives the share of the selected look to paint: the animation's value while it runs, 0.5 after 75
// of the 150 ms, and otherwise plain 0 or 1 from selected_.
double PrFaceTab::selection() const {
  if (fade_.state() == QAbstractAnimation::Running) return fade_.currentValue().toDouble();
  return selected_ ? 1.0 : 0.0;
}

QColor PrFaceTab::borderColor() const { return selected_ ? theme::white(0.8) : QColor(Qt::transparent); }
QColor PrFaceTab::textColor() const { return selected_ ? theme::white(0.8) : MyColors::secondaryTxt(); }

void PrFaceTab::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double t = selection();
  // The half-pixel inset puts the 1 wide pen on whole pixels and keeps it inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The fade starts from transparent white, because Qt::transparent is black and would tint the
  // frame grey halfway.
  p.setPen(QPen(mixColour(QColor(255, 255, 255, 0), theme::white(0.8), t), 1));
  p.setBrush(theme::kCardBackground);
  p.drawRoundedRect(box, 3, 3);
  p.setPen(mixColour(MyColors::secondaryTxt(), theme::white(0.8), t));
  const QRect text = rect().adjusted(2, 0, -2, 0);
  p.drawText(text, Qt::AlignCenter, fontMetrics().elidedText(label(), Qt::ElideRight, text.width()));
}

void PrFaceTab::mouseReleaseEvent(QMouseEvent* event) {
  // The release must fall inside the tab, so sliding off before letting go cancels the tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
    // The copy is needed because the tap can lead to setup() and so to setOnTap() on this very
    // tab, which would replace the function while it is running.
    const std::function<void()> tap = onTap_;
    tap();
  }
}

PrFaceTabBar::PrFaceTabBar(PrFaceAdjustTab selected, bool disabled, std::function<void(PrFaceAdjustTab)> onSelect,
                           QWidget* parent)
    : QWidget(parent), selected_(selected), onSelect_(std::move(onSelect)) {
  setObjectName(QStringLiteral("prFaceTabBar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  for (PrFaceAdjustTab tab : kPrFaceAdjustTabs) {
    auto* w = new PrFaceTab(tab, this);
    row->addWidget(w, 1);
    // tabAt() indexes this list by the enum value, so kPrFaceAdjustTabs has to list the tabs in
    // that order.
    tabs_.append(w);
  }
  setup(selected, disabled);
}

void PrFaceTabBar::setup(PrFaceAdjustTab selected, bool disabled) {
  selected_ = selected;
  disabled_ = disabled;
  for (PrFaceTab* w : tabs_) {
    w->setSelected(w->tab() == selected);
    if (disabled) {
      // An empty callback also gives the tab the plain arrow cursor.
      w->setOnTap({});
      continue;
    }
    const PrFaceAdjustTab tab = w->tab();
    w->setOnTap([this, tab] {
      // Both members are read at the time of the tap, so the test follows the latest setup().
      if (tab == selected_ || disabled_) return;
      if (onSelect_) onSelect_(tab);
    });
  }
}

}  // namespace zv

#include "moc_pr_face_tab_bar.cpp"
