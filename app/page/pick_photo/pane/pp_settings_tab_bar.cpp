/*
 * Builds the row of tab buttons and the stack of pages under it. A click marks its tab first and
 * then emits tabChanged, which PpSettingsTabs answers in showTab by making the page if needed,
 * raising it and emitting tabShown. The constructor fills the stack with blank placeholders only,
 * so no page content exists until showTab first runs, through a click or a direct call.
 */
#include "page/pick_photo/pane/pp_settings_tab_bar.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "page/component/common/box_layouts.h"
#include "page/pick_photo/pane/pp_settings_dialog_parts.h"

namespace zv {

PpSettingsTabBar::PpSettingsTabBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ppSettingsTabBar"));
  auto* row = rowLayout(this, {0, 0, 0, 0}, 24);
  const QStringList names{QStringLiteral("基础设置"), QStringLiteral("安全设置"), QStringLiteral("套餐设置")};
  for (int i = 0; i < names.size(); ++i) {
    auto* b = new QPushButton(names[i], this);
    b->setObjectName(QStringLiteral("ppSettingsTab%1").arg(i));
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    connect(b, &QPushButton::clicked, this, [this, i] {
      setCurrent(i);
      emit tabChanged(i);
    });
    row->addWidget(b);
    tabs_ << b;
  }
  row->addStretch(1);
  restyle();
}

// Emits nothing, so showTab can call it without setting off another tabChanged.
void PpSettingsTabBar::setCurrent(int index) {
  current_ = index;
  restyle();
}

void PpSettingsTabBar::restyle() {
  for (int i = 0; i < tabs_.size(); ++i) {
    // The unselected style keeps a transparent 2px border, so a tab's height stays the same when
    // the selection moves.
    tabs_[i]->setStyleSheet(
        i == current_ ? QStringLiteral("QPushButton{color:#00E64B;font-size:15px;font-weight:600;border:none;"
                                       "border-bottom:2px solid #00E64B;padding:6px 2px;}")
                      : QStringLiteral("QPushButton{color:rgba(255,255,255,0.6);font-size:15px;border:none;"
                                       "border-bottom:2px solid transparent;padding:6px 2px;}"));
  }
}

PpSettingsTabs::PpSettingsTabs(int gap, std::function<QWidget*(int index)> makePage, QWidget* parent)
    : QWidget(parent), make_page_(std::move(makePage)), made_(3, nullptr) {
  auto* column = columnLayout(this, {0, 0, 0, 0}, gap);
  bar_ = new PpSettingsTabBar(this);
  column->addWidget(bar_);
  pages_ = new QStackedWidget(this);
  // One placeholder per slot of made_, so that a tab's index is also its page's index in the
  // stack.
  for (int i = 0; i < 3; ++i) pages_->addWidget(new QWidget(pages_));
  column->addWidget(pages_, 1);
  connect(bar_, &PpSettingsTabBar::tabChanged, this, &PpSettingsTabs::showTab);
}

void PpSettingsTabs::showTab(int index) {
  if (index < 0 || index >= made_.size()) return;
  if (!made_[index]) {
    QWidget* content = make_page_(index);
    if (!content) content = new QWidget;
    made_[index] = ppSettingsScroll(content, pages_);
    QWidget* placeholder = pages_->widget(index);
    // Inserting at index pushes the placeholder to index + 1: for tab 1 the stack briefly holds
    // four entries, and removing the placeholder brings it back to three in the same order.
    // removeWidget does not delete, hence the deleteLater.
    pages_->insertWidget(index, made_[index]);
    pages_->removeWidget(placeholder);
    placeholder->deleteLater();
  }
  bar_->setCurrent(index);
  pages_->setCurrentIndex(index);
  emit tabShown(index);
}

}  // namespace zv

#include "moc_pp_settings_tab_bar.cpp"
