/*
 * Builds a rounded panel with a comparison button, five stars, three flags and a count, and
 * reports what the user picks. A click alters the stored filter_ and hands it to the callback, but
 * redraws nothing: the comparison text, star glyphs, flag icons and count are set in show(). The
 * owner therefore answers the callback by calling show() with the filter and the new count. It
 * must also call show() once at the start, as the buttons are blank until then.
 */
#include "page/pick_photo/export/pick_export_filter_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "iconfont/icon_font.h"
#include "page/component/common/box_layouts.h"

namespace zv {

namespace {

// The position of a text is the comparison value it stands for: the menu stores the index and
// show() looks the text up by it, so the order must stay.
const QStringList& pickComparisonTexts() {
  static const QStringList texts{QStringLiteral("大于等于"), QStringLiteral("小于等于"), QStringLiteral("等于")};
  return texts;
}

QLabel* pickFilterRowLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.7);"));
  l->setFixedWidth(48);
  return l;
}

}  // namespace

PickExportFilterPanel::PickExportFilterPanel(std::function<void(const PickStarExportFilter&)> onChange, QWidget* parent)
    : QWidget(parent), on_change_(std::move(onChange)) {
  setObjectName(QStringLiteral("pickExportFilter"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#pickExportFilter{background:rgba(255,255,255,0.05);border-radius:8px;}"));
  auto* column = columnLayout(this, {16, 12, 16, 12}, 10);

  auto* starRow = new QHBoxLayout;
  starRow->addWidget(pickFilterRowLabel(QStringLiteral("星标："), this));
  comparison_ = new QPushButton(this);
  comparison_->setObjectName(QStringLiteral("pickExportComparison"));
  comparison_->setCursor(Qt::PointingHandCursor);
  comparison_->setStyleSheet(QStringLiteral("QPushButton{color:white;background:rgba(255,255,255,0.08);border:none;"
                                            "border-radius:4px;padding:4px 10px;}"));
  connect(comparison_, &QPushButton::clicked, this, [this] {
    // Built anew on each click, so the tick follows the current filter_, and deleted once closed.
    // popup() returns at once; the choice comes later through the action's lambda.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < 3; ++i) {
      QAction* a = menu->addAction(pickComparisonTexts()[i], this, [this, i] {
        filter_.comparison = i;
        if (on_change_) on_change_(filter_);
      });
      a->setCheckable(true);
      a->setChecked(filter_.comparison == i);
    }
    menu->popup(comparison_->mapToGlobal(QPoint(0, comparison_->height())));
  });
  starRow->addWidget(comparison_);
  for (int n = 1; n <= 5; ++n) {
    auto* star = new QPushButton(this);
    star->setObjectName(QStringLiteral("pickExportStar%1").arg(n));
    star->setCursor(Qt::PointingHandCursor);
    star->setFixedSize(24, 24);
    connect(star, &QPushButton::clicked, this, [this, n] {
      // A click on the star already set clears the condition: with stars at 3, star 3 gives 0 and
      // star 5 gives 5.
      filter_.stars = filter_.stars == n ? 0 : n;
      if (on_change_) on_change_(filter_);
    });
    stars_ << star;
    starRow->addWidget(star);
  }
  starRow->addStretch();
  column->addLayout(starRow);

  auto* flagRow = new QHBoxLayout;
  flagRow->addWidget(pickFilterRowLabel(QStringLiteral("旗标："), this));
  // flagButton() and the icons and values arrays in show() rely on this order of the buttons.
  for (int value : {3, 1, 2}) {
    auto* b = new QPushButton(this);
    b->setObjectName(QStringLiteral("pickExportFlag%1").arg(value));
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(28, 24);
    b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;}"));
    connect(b, &QPushButton::clicked, this, [this, value] {
      filter_.flag = filter_.flag == value ? 0 : value;
      if (on_change_) on_change_(filter_);
    });
    flags_ << b;
    flagRow->addWidget(b);
  }
  flagRow->addStretch();
  column->addLayout(flagRow);
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("pickExportCount"));
  count_->setTextFormat(Qt::RichText);
  count_->setStyleSheet(QStringLiteral("color:white;"));
  column->addWidget(count_);
}

QPushButton* PickExportFilterPanel::flagButton(int value) const {
  // Turns a flag value into its place in flags_; a value other than 3 or 1 yields the last button.
  const int at = value == 3 ? 0 : value == 1 ? 1 : 2;
  return flags_.value(at);
}

void PickExportFilterPanel::show(const PickStarExportFilter& filter, int count) {
  // Kept as the base for the next click, which alters one field and leaves the other two. The
  // callback is not called from here, so an owner may call show() from within it without a loop.
  filter_ = filter;
  // Clamped so that a comparison outside 0 to 2 still finds a text.
  comparison_->setText(pickComparisonTexts()[std::clamp(filter.comparison, 0, 2)] + QStringLiteral(" ▾"));
  for (int n = 1; n <= 5; ++n) {
    const bool lit = filter.stars >= n;
    stars_[n - 1]->setText(lit ? QStringLiteral("★") : QStringLiteral("☆"));
    stars_[n - 1]->setStyleSheet(lit ? QStringLiteral("QPushButton{color:#FFD700;background:transparent;border:none;font-size:18px;}")
                                     : QStringLiteral("QPushButton{color:rgba(255,255,255,0.3);background:transparent;border:none;"
                                                      "font-size:18px;}QPushButton:hover{color:white;}"));
  }
  const IconNames icons[] = {IconNames::flag_empty, IconNames::flag_checked, IconNames::flag_cancel};
  const int values[] = {3, 1, 2};
  for (int i = 0; i < 3; ++i) {
    const bool on = filter.flag == values[i];
    flags_[i]->setIcon(IconFont::pixmap(icons[i], on ? QStringLiteral("#FFFFFF") : QStringLiteral("#888888"), 16,
                                        devicePixelRatioF()));
    flags_[i]->setIconSize(QSize(16, 16));
  }
  count_->setText(QStringLiteral("符合条件：<span style=\"color:#00E64B\">%1</span> 张").arg(count));
}

}  // namespace zv

#include "moc_pick_export_filter_panel.cpp"
