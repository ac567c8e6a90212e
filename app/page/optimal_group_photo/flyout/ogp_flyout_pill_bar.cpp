/*
 * Draws a row of nearly equal text options with one highlighted and reports left presses by index.
 * optionRect() serves both painting and hit testing, so the two cannot drift apart. A press only
 * calls on_select_; the highlight moves when the owner calls setSelected().
 */
#include "page/optimal_group_photo/flyout/ogp_flyout_pill_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "constants/theme.h"

namespace zv::ogp {

namespace {
constexpr int kOgpPillBarHeight = 32;
constexpr int kOgpPillInset = 2;
}  // namespace

OgpFlyoutPillBar::OgpFlyoutPillBar(QStringList labels, std::function<void(int)> onSelect, int selected,
                                   QSet<int> newBadgeIndices, QWidget* parent)
    : QWidget(parent),
      labels_(std::move(labels)),
      on_select_(std::move(onSelect)),
      selected_(selected),
      badges_(std::move(newBadgeIndices)) {
  setFixedHeight(kOgpPillBarHeight);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Does not call on_select_, so an owner may call it from its own refresh without starting a loop.
void OgpFlyoutPillBar::setSelected(int index) {
  if (index == selected_) return;
  selected_ = index;
  update();
}

// Each option's right edge uses the same formula as the next one's left, so rounding leaves no gap
// or overlap. A width of 204 with three labels gives widths of 66, 67 and 67. The minimum of 1
// avoids dividing by zero without labels.
QRect OgpFlyoutPillBar::optionRect(int index) const {
  const int n = std::max<int>(1, int(labels_.size()));
  const int inner = width() - 2 * kOgpPillInset;
  const int left = kOgpPillInset + inner * index / n;
  const int right = kOgpPillInset + inner * (index + 1) / n;
  return QRect(left, kOgpPillInset, right - left, height() - 2 * kOgpPillInset);
}

void OgpFlyoutPillBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawRoundedRect(QRectF(rect()), 4, 4);
  p.setFont(theme::font(11));
  for (int i = 0; i < labels_.size(); ++i) {
    const QRect r = optionRect(i);
    if (i == selected_) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x3A, 0x3A, 0x3D));
      p.drawRoundedRect(QRectF(r), 3, 3);
    }
    p.setPen(i == selected_ ? theme::kText : theme::white(0.5));
    const QString text = p.fontMetrics().elidedText(labels_[i], Qt::ElideRight, r.width() - 8);
    p.drawText(r, Qt::AlignCenter, text);
  }
  // Badges last, over the option's top right corner; a widget paints only
  // inside itself, so the badge stays within the bar's edge.
  for (int i : badges_) {
    if (i < 0 || i >= labels_.size()) continue;
    const QRect r = optionRect(i);
    QFont f = theme::font(8, 700);
    p.setFont(f);
    const QString badge = QStringLiteral("NEW");
    const int w = p.fontMetrics().horizontalAdvance(badge) + 8;
    // QRect::right() is one less than the true edge, hence the + 1; the inset then carries the
    // badge to the bar's border. In a 204-pixel bar the last option gives 201 + 2 + 1 = 204.
    const QRectF pill(r.right() - w + kOgpPillInset + 1, 0, w, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE5, 0x39, 0x35));
    p.drawRoundedRect(pill, 6, 6);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, badge);
  }
}

// Pressing the selected option reports it again, while a press on the 2-pixel border matches no
// option and does nothing.
void OgpFlyoutPillBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  for (int i = 0; i < labels_.size(); ++i) {
    if (optionRect(i).contains(event->position().toPoint())) {
      if (on_select_) on_select_(i);
      return;
    }
  }
}

}  // namespace zv::ogp

#include "moc_ogp_flyout_pill_bar.cpp"
