/*
 * Lets the user pick which adjustment flags a sync carries, as three foldable groups of switches.
 * The choice lives in settings_ and the folding in expanded_; the click handlers change only those
 * two and then call refresh, which redraws the boxes, arrows, leaf areas and sync button from
 * them. The check boxes are displays without input of their own, since the rows around them take
 * the clicks. Widgets are kept in arrays indexed by the enum values of group and flag, so those
 * values must stay within the array sizes.
 */
#include "page/portrait_retouch/view/dialogs/pr_sync_settings_dialog.h"

#include "page/component/controls/app_buttons.h"
#include "page/component/common/framed_dialog_route.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/portrait_retouch/view/dialogs/pr_export_options.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zv {

namespace {

// A row that reports a click anywhere on it; its children take no clicks.
class ClickRow : public QFrame {
 public:
  explicit ClickRow(std::function<void()> onClick) : on_click_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setObjectName(QStringLiteral("prSyncRow"));
    setStyleSheet(QStringLiteral("#prSyncRow{border-radius:4px;}#prSyncRow:hover{background:rgba(255,255,255,0.06);}"));
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The click counts on release, and only if the left button comes up inside the row, so
    // dragging off the row before letting go cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_click_) on_click_();
  }

 private:
  std::function<void()> on_click_;
};

// Makes a box that only shows state. Mouse events pass through to the row behind it and it takes
// no keyboard focus, so the user can't tick it directly and bring it out of step with the
// settings.
QCheckBox* passiveBox(QWidget* parent) {
  auto* box = new QCheckBox(parent);
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  box->setFocusPolicy(Qt::NoFocus);
  return box;
}

// The key becomes the suffix of the group's widget object names, such as "prSyncGroup_color". The
// empty return is reached only by a value outside the enum.
const char* groupKey(PrSyncGroup g) {
  switch (g) {
    case PrSyncGroup::portrait:
      return "portrait";
    case PrSyncGroup::color:
      return "color";
    case PrSyncGroup::crop:
      return "crop";
  }
  return "";
}

}  // namespace

PrSyncSettingsDialog::PrSyncSettingsDialog(int selectedCount, std::function<void(const PrSyncSettings&)> onSync,
                                           std::function<void()> close, QWidget* parent)
    : QWidget(parent), on_sync_(std::move(onSync)), close_(std::move(close)) {
  setObjectName(QStringLiteral("prSyncSettingsDialog"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(20, 16, 20, 20);
  outer->setSpacing(12);

  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("prSyncContent"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  count_line_ = new QLabel(QStringLiteral("将当前参数同步到选中的 <span style=\"color:#00E64B;font-weight:600;\">%1</span>"
                                          " 张照片")
                               .arg(selectedCount));
  count_line_->setObjectName(QStringLiteral("prSyncCount"));
  count_line_->setStyleSheet(QStringLiteral("color:white;font-size:14px;"));
  column->addWidget(count_line_);
  // The order of these calls is just the order on screen. The arrays are filled by enum value, so
  // the groups can be rearranged without touching refresh.
  column->addWidget(buildGroup(PrSyncGroup::color, QStringLiteral("色彩调节")));
  column->addWidget(buildGroup(PrSyncGroup::portrait, QStringLiteral("人像美化")));
  column->addWidget(buildGroup(PrSyncGroup::crop, QStringLiteral("裁剪工具")));
  column->addStretch();

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("prSyncScroll"));
  // The content follows the scroll area's width, which suits the hidden horizontal bar; unfolded
  // groups make it taller and scroll vertically.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral(
      "QScrollArea,#prSyncContent{background:transparent;}"
      "QScrollBar:vertical{width:6px;background:transparent;margin:0;}"
      "QScrollBar::handle:vertical{background:#5A5A5E;border-radius:3px;min-height:24px;}"
      "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
      "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
  scroll->setWidget(content);
  scroll->setMaximumHeight(420);
  scroll->setMinimumHeight(340);
  outer->addWidget(scroll, 1);

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  cancel_ = makeStandardButton(QStringLiteral("取消"));
  sync_ = makeFilledButton(QStringLiteral("立即同步"));
  actions->addWidget(cancel_);
  actions->addWidget(sync_);
  outer->addLayout(actions);
  setMinimumWidth(360);
  applyPrDialogPalette(this);

  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (close_) close_();
  });
  connect(sync_, &QPushButton::clicked, this, [this] {
    // Repeats the condition that refresh uses to enable the button, and also covers an unset
    // callback.
    if (!settings_.hasAny() || !on_sync_) return;
    // The opener closes the dialog, which deletes it: hand over a copy.
    const auto sync = on_sync_;
    const PrSyncSettings chosen = settings_;
    sync(chosen);
  });
  // Must come after all three groups and the sync button exist, because it dereferences every one
  // of them. It also gives the widgets their first state, with the groups folded.
  refresh();
}

QWidget* PrSyncSettingsDialog::buildGroup(PrSyncGroup group, const QString& title) {
  const auto g = std::size_t(group);
  const QString key = QString::fromLatin1(groupKey(group));
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);

  auto* header = new QHBoxLayout;
  header->setSpacing(4);
  auto* chevron = new QToolButton;
  chevron->setObjectName(QStringLiteral("prSyncChevron_") + key);
  chevron->setAutoRaise(true);
  chevron->setStyleSheet(QStringLiteral("QToolButton{color:white;border:none;}"));
  connect(chevron, &QToolButton::clicked, this, [this, group] { toggleExpanded(group); });
  chevrons_[g] = chevron;

  // The chevron sits beside this row, not inside it, so folding a group doesn't change its flags.
  auto* row = new ClickRow([this, group] { clickGroup(group); });
  row->setObjectName(QStringLiteral("prSyncGroup_") + key);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(4, 4, 4, 4);
  auto* check = passiveBox(row);
  // The third state stands for a group with some but not all of its flags on.
  check->setTristate(true);
  group_boxes_[g] = check;
  auto* label = new QLabel(title, row);
  label->setStyleSheet(QStringLiteral("color:white;font-size:14px;font-weight:bold;"));
  rowLayout->addWidget(check);
  rowLayout->addWidget(label, 1);
  group_rows_[g] = row;
  header->addWidget(chevron);
  header->addWidget(row, 1);
  column->addLayout(header);

  auto* leaves = new QWidget;
  auto* leafColumn = new QVBoxLayout(leaves);
  leafColumn->setContentsMargins(44, 0, 0, 0);
  leafColumn->setSpacing(0);
  // Scans the whole flag table and keeps this group's entries, so leaves appear in table order. A
  // flag added to the table under an existing group gets its row here without further code.
  for (const PrSyncFlagInfo& info : prSyncFlags()) {
    if (info.group != group) continue;
    const PrSyncFlag flag = info.flag;
    auto* leaf = new ClickRow([this, flag] { clickLeaf(flag); });
    leaf->setObjectName(QStringLiteral("prSyncLeaf_%1").arg(int(flag)));
    auto* leafLayout = new QHBoxLayout(leaf);
    leafLayout->setContentsMargins(4, 3, 4, 3);
    auto* leafBox = passiveBox(leaf);
    auto* leafLabel = new QLabel(QString::fromUtf8(info.label), leaf);
    leafLabel->setStyleSheet(QStringLiteral("color:#dddddd;font-size:13px;"));
    leafLayout->addWidget(leafBox);
    leafLayout->addWidget(leafLabel, 1);
    leaf_rows_[std::size_t(flag)] = leaf;
    leaf_boxes_[std::size_t(flag)] = leafBox;
    leafColumn->addWidget(leaf);
  }
  leaf_boxes_area_[g] = leaves;
  column->addWidget(leaves);
  return box;
}

void PrSyncSettingsDialog::clickGroup(PrSyncGroup group) {
  // A partly set group is filled before it is cleared. With 2 of 4 flags on, the first click turns
  // on all 4, and the next finds 4 of 4 and turns them off.
  const bool allOn = settings_.onCount(group) == PrSyncSettings::groupSize(group);
  settings_.setGroup(group, !allOn);
  refresh();
}

void PrSyncSettingsDialog::toggleExpanded(PrSyncGroup group) {
  // Folding affects only what is visible; flags that are on in a folded group are still handed
  // over.
  expanded_[std::size_t(group)] = !expanded_[std::size_t(group)];
  refresh();
}

void PrSyncSettingsDialog::clickLeaf(PrSyncFlag flag) {
  settings_.toggle(flag);
  refresh();
}

// Brings every widget in line with settings_ and expanded_. Any code that changes either must call
// it, or the display goes stale.
void PrSyncSettingsDialog::refresh() {
  for (PrSyncGroup group : {PrSyncGroup::portrait, PrSyncGroup::color, PrSyncGroup::crop}) {
    const auto g = std::size_t(group);
    const int on = settings_.onCount(group);
    const int all = PrSyncSettings::groupSize(group);
    // With 5 flags in a group, 5 on shows a tick, 0 an empty box and 2 the partial mark.
    group_boxes_[g]->setCheckState(on == all ? Qt::Checked : on == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
    chevrons_[g]->setArrowType(expanded_[g] ? Qt::DownArrow : Qt::RightArrow);
    leaf_boxes_area_[g]->setVisible(expanded_[g]);
  }
  // This covers every flag in the table, so each flag's group must have been built by the
  // constructor; a flag of an unbuilt group would leave a null box here.
  for (const PrSyncFlagInfo& info : prSyncFlags()) leaf_boxes_[std::size_t(info.flag)]->setChecked(settings_.get(info.flag));
  sync_->setEnabled(settings_.hasAny());
}

DialogRoute* showPrSyncSettingsDialog(QWidget* context, int selectedCount,
                                      std::function<void(const PrSyncSettings&)> onSync) {
  CommonDialogConfig frame;
  frame.title = QStringLiteral("同步设置");
  frame.maxWidth = 420;
  frame.maxHeight = 500;
  // The builder copies the count and the callback, so it doesn't depend on this function's
  // parameters.
  return showFramedDialog(context, frame, [selectedCount, onSync](std::function<void()> close) -> QWidget* {
    return new PrSyncSettingsDialog(selectedCount, onSync, std::move(close));
  });
}

}  // namespace zv

#include "moc_pr_sync_settings_dialog.cpp"
