/*
 * Lets the user narrow the photos by stars and flags, and shows how many remain. The buttons keep
 * no state of their own: a click passes the new value to the controller, and the controller's
 * changed signal brings refresh(), which recolours the stars and flags and updates the count. The
 * star and flag buttons are kept in lists whose order refresh() relies on to know which value each
 * one stands for.
 */
#include "page/pick_photo/pick_star_filter_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "controller/pick_photo/pick_photo_controller.h"
#include "page/component/common/box_layouts.h"

namespace zv {

namespace {

QPushButton* pickFilterGlyph(const QString& text, const QString& tip, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setToolTip(tip);
  b->setFixedSize(26, 26);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

// The controller is used by every handler and must outlive the bar. refresh() runs last, since it
// needs all the widgets in place.
PickStarFilterBar::PickStarFilterBar(PickPhotoController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("pickStarFilterBar"));
  setFixedHeight(40);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#pickStarFilterBar{background:#1C1C1E;border-top:1px solid black;}"));
  auto* row = rowLayout(this, {16, 0, 16, 0}, 6);
  compare_ = new QComboBox(this);
  compare_->setObjectName(QStringLiteral("pickStarCompare"));
  // Each item's data equals its index. refresh() selects by index while the handler sends the
  // data, so the two must stay in step when items are added or moved.
  compare_->addItem(QStringLiteral("大于等于"), 0);
  compare_->addItem(QStringLiteral("小于等于"), 1);
  compare_->addItem(QStringLiteral("等于"), 2);
  compare_->setStyleSheet(QStringLiteral("QComboBox{color:white;background:rgba(255,255,255,13);border:none;"
                                         "border-radius:4px;padding:0 8px;min-height:26px;}"));
  connect(compare_, &QComboBox::activated, this, [this](int index) {
    if (!refreshing_) controller_->changeStarCompare(compare_->itemData(index).toInt());
  });
  row->addWidget(compare_);
  for (int i = 1; i <= 5; ++i) {
    QPushButton* star = pickFilterGlyph(QStringLiteral("★"), QString::number(i), this);
    // Clicking the star that is already the filter clears it. With the filter at 3, star 3 sends 0
    // and star 5 sends 5.
    connect(star, &QPushButton::clicked, this, [this, i] { controller_->changeStarFilter(controller_->starFilter() == i ? 0 : i); });
    stars_ << star;
    row->addWidget(star);
  }
  auto* divider = new QFrame(this);
  divider->setFixedSize(1, 18);
  divider->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.15);"));
  row->addWidget(divider);
  // The display order is 3, 1, 2, and the values array in refresh() must repeat it, because flags_
  // stores the buttons without their values.
  const QList<std::pair<int, QString>> flags{{3, QStringLiteral("无旗标")}, {1, QStringLiteral("留用")}, {2, QStringLiteral("排除")}};
  for (const auto& [value, tip] : flags) {
    QPushButton* f = pickFilterGlyph(value == 3 ? QStringLiteral("⚐") : value == 1 ? QStringLiteral("⚑") : QStringLiteral("⛿"), tip, this);
    // A plain copy for the lambda, as C++17 does not allow capturing a structured binding.
    const int v = value;
    // Works like the stars: clicking the active flag sends 0, which means no flag filter. Only one
    // flag can be chosen at a time.
    connect(f, &QPushButton::clicked, this, [this, v] { controller_->changeFlagFilter(controller_->flagFilter() == v ? 0 : v); });
    flags_ << f;
    row->addWidget(f);
  }
  row->addSpacing(10);
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("pickStarFilterCount"));
  count_->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.7);"));
  row->addWidget(count_);
  row->addStretch();
  clear_ = new QPushButton(QStringLiteral("清空筛选"), this);
  clear_->setObjectName(QStringLiteral("pickStarFilterClear"));
  clear_->setCursor(Qt::PointingHandCursor);
  clear_->setStyleSheet(QStringLiteral("QPushButton{color:white;background:transparent;border:none;}"));
  connect(clear_, &QPushButton::clicked, this, [this] { controller_->clearStarFilter(); });
  row->addWidget(clear_);
  connect(controller_, &PickPhotoController::changed, this, &PickStarFilterBar::refresh);
  refresh();
}

void PickStarFilterBar::refresh() {
  refreshing_ = true;
  // Clamped to the three items, so an out-of-range value still selects one of them instead of
  // leaving the box blank.
  compare_->setCurrentIndex(std::clamp(controller_->starCompare(), 0, 2));
  for (int i = 0; i < stars_.size(); ++i) {
    // Index 0 is star 1. A filter of 3 lights indexes 0 to 2, that is stars 1 to 3, whichever
    // comparison is chosen.
    const bool on = controller_->starFilter() >= i + 1;
    stars_[i]->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:none;font-size:16px;}"
                                            "QPushButton:hover{color:%2;}")
                                 .arg(on ? QStringLiteral("#FFC107") : QStringLiteral("rgba(255,255,255,0.3)"),
                                      on ? QStringLiteral("#FFC107") : QStringLiteral("white")));
  }
  const int values[] = {3, 1, 2};
  for (int i = 0; i < flags_.size(); ++i) {
    // Unlike the stars, a flag lights up only on an exact match.
    const bool on = controller_->flagFilter() == values[i];
    flags_[i]->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:none;font-size:16px;}"
                                            "QPushButton:hover{color:white;}")
                                 .arg(on ? QStringLiteral("white") : QStringLiteral("#808080")));
  }
  // The comparison alone does not count as filtering. The filtered list is asked for only when
  // there is a count to show.
  const bool filtering = controller_->starFilter() > 0 || controller_->flagFilter() > 0;
  count_->setVisible(filtering);
  clear_->setVisible(filtering);
  if (filtering) {
    count_->setText(QString::number(controller_->filteredByStarList().size()) + QStringLiteral(" / ") +
                    QString::number(controller_->totalCount()));
  }
  refreshing_ = false;
}

}  // namespace zv

#include "moc_pick_star_filter_bar.cpp"
