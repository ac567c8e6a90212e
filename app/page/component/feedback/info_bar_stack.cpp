#include "page/component/feedback/info_bar_stack.h"

#include <QLayout>
#include <QMap>
#include <QWidget>

#include <algorithm>

#include "page/component/feedback/info_bar_entry.h"

namespace zv {

namespace {
constexpr int kMarginH = 16;
constexpr int kMarginV = 24;
constexpr int kMaxWidth = 640;
// Neighbours share half of the room kept for the shadow, which leaves
// 12 pixels between their cards.
constexpr int kShared = kInfoBarShadowRoom / 2;

QSize barSize(InfoBarEntry* bar, int maxWidth) {
  QSize size = bar->sizeHint();
  size.setWidth(qMin(size.width(), maxWidth));
  if (bar->layout() && bar->layout()->hasHeightForWidth()) size.setHeight(bar->layout()->totalHeightForWidth(size.width()));
  return size;
}
}  // namespace

void layoutInfoBars(QWidget* overlay) {
  if (!overlay) return;
  QList<InfoBarEntry*> bars;
  for (InfoBarEntry* bar : overlay->findChildren<InfoBarEntry*>(Qt::FindDirectChildrenOnly)) {
    if (!bar->isRemoved()) bars << bar;
  }
  std::sort(bars.begin(), bars.end(), [](InfoBarEntry* a, InfoBarEntry* b) { return a->order() < b->order(); });
  const QRect inner = overlay->rect().adjusted(kMarginH - kInfoBarShadowRoom, kMarginV - kInfoBarShadowRoom / 2,
                                               -(kMarginH - kInfoBarShadowRoom), -(kMarginV - kInfoBarShadowRoom));
  const int maxW = qMin(inner.width(), kMaxWidth + 2 * kInfoBarShadowRoom);
  // How far the column at each alignment already reaches from its place.
  QMap<std::pair<double, double>, int> taken;
  for (InfoBarEntry* bar : bars) {
    const QPointF a = bar->alignment();
    const QSize size = barSize(bar, maxW);
    int& reach = taken[{a.x(), a.y()}];
    const double x = inner.left() + (inner.width() - size.width()) * (a.x() + 1) / 2;
    const double home = inner.top() + (inner.height() - size.height()) * (a.y() + 1) / 2;
    // Below the middle a column grows upwards, above it downwards.
    double y = a.y() > 0 ? home - reach : home + reach;
    y = std::clamp(y, double(inner.top()), double(qMax(inner.top(), inner.bottom() + 1 - size.height())));
    bar->setGeometry(QRect(QPoint(qRound(x), qRound(y)), size));
    reach += size.height() - kShared;
  }
}

}  // namespace zv
