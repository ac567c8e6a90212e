#include "page/group_photo_roster/gpr_roster_filter_menu.h"

#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>
#include <QWidgetAction>

#include "constants/theme.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/flyout_with_barrier.h"
#include "page/component/controls/menu_entry.h"
#include "page/component/group_photo_roster/gpr_glyphs.h"

namespace zv {

namespace {

constexpr int kFilterChevron = 12;
constexpr int kFilterPadding = 10;

}  // namespace

GprRosterFilterButton::GprRosterFilterButton(QWidget* parent) : QPushButton(parent) {
  setObjectName(QStringLiteral("gprRosterFilter"));
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(30);
  setFont(theme::font(13));
  setStyleSheet(QStringLiteral(
      "QPushButton{background:rgba(255,255,255,0.06);border:none;border-radius:4px;}"
      "QPushButton:hover{background:rgba(255,255,255,0.12);}"));
}

void GprRosterFilterButton::setLabel(const QString& label) {
  label_ = label;
  setToolTip(label);
  updateGeometry();
  update();
}

QSize GprRosterFilterButton::sizeHint() const {
  const int text = fontMetrics().horizontalAdvance(label_);
  return {kFilterPadding + text + 6 + kFilterChevron + kFilterPadding, 30};
}

void GprRosterFilterButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  QPainter p(this);
  QColor ink(255, 255, 255);
  if (!isEnabled()) ink.setAlphaF(0.35);
  const QRect textBox(kFilterPadding, 0, width() - 2 * kFilterPadding - 6 - kFilterChevron, height());
  p.setPen(ink);
  p.setFont(font());
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
             fontMetrics().elidedText(label_, Qt::ElideRight, textBox.width()));
  paintGprGlyph(p, GprGlyph::chevronDown,
                QRectF(width() - kFilterPadding - kFilterChevron, (height() - kFilterChevron) / 2.0, kFilterChevron,
                       kFilterChevron),
                ink);
}

QMenu* openRosterFilterMenu(QWidget* anchor, AppFlyoutController* flyout, int filter, int allCount, int unmatchedCount,
                            std::function<void(int)> choose) {
  if (!anchor || !flyout || !anchor->isVisible() || anchor->width() <= 0) return nullptr;
  auto* menu = new QMenu;
  menu->setObjectName(QStringLiteral("gprRosterFilterMenu"));
  styleMenuFlyout(menu);
  QPointer<AppFlyoutController> guard(flyout);
  const QString rows[] = {QStringLiteral("全部 (%1)").arg(allCount), QStringLiteral("未匹配 (%1)").arg(unmatchedCount)};
  for (int value = 0; value < 2; ++value) {
    const bool selected = value == filter;
    auto* row = new QPushButton(rows[value]);
    row->setObjectName(QStringLiteral("gprRosterFilterRow"));
    row->setProperty("selected", selected);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumWidth(std::max(120, anchor->width()));
    row->setFixedHeight(32);
    QFont f = theme::font(13);
    f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    row->setFont(f);
    // The chosen row keeps the look the others take under the pointer.
    row->setStyleSheet(QStringLiteral("QPushButton{color:white;text-align:left;padding:0 12px;border:none;border-radius:4px;"
                                      "background:%1;}QPushButton:hover{background:rgba(255,255,255,0.08);}")
                           .arg(selected ? QStringLiteral("rgba(255,255,255,0.08)") : QStringLiteral("transparent")));
    QObject::connect(row, &QPushButton::clicked, row, [guard, choose, value] {
      if (guard) guard->dismissIfOpen();
      if (choose) choose(value);
    });
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(row);
    menu->addAction(action);
  }
  showFlyoutBelowWithBarrier(flyout, menu, anchor, 2, QStringLiteral("gprRosterFilterBarrier"));
  return menu;
}

}  // namespace zv

#include "moc_gpr_roster_filter_menu.cpp"
