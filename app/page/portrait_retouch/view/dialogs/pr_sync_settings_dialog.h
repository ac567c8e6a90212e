// "同步设置": chooses which groups of the current photo's adjustments a sync
// copies to the selected photos. Three collapsible groups with tri-state
// boxes over their switches; "立即同步" hands the settings to the opener.
#pragma once

#include <QWidget>

#include <array>
#include <functional>

#include "data/portrait_retouch/pr_sync_settings.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace zv {

class DialogRoute;

class PrSyncSettingsDialog : public QWidget {
  Q_OBJECT
 public:
  PrSyncSettingsDialog(int selectedCount, std::function<void(const PrSyncSettings&)> onSync,
                       std::function<void()> close, QWidget* parent = nullptr);

  const PrSyncSettings& settings() const { return settings_; }
  bool isExpanded(PrSyncGroup group) const { return expanded_[std::size_t(group)]; }

  // A click on a group's row (its box included): all off when the box is
  // ticked, else all on.
  void clickGroup(PrSyncGroup group);
  void toggleExpanded(PrSyncGroup group);
  void clickLeaf(PrSyncFlag flag);

  QCheckBox* groupBox(PrSyncGroup group) const { return group_boxes_[std::size_t(group)]; }
  QWidget* groupRow(PrSyncGroup group) const { return group_rows_[std::size_t(group)]; }
  QToolButton* chevron(PrSyncGroup group) const { return chevrons_[std::size_t(group)]; }
  QWidget* leafRow(PrSyncFlag flag) const { return leaf_rows_[std::size_t(flag)]; }
  QCheckBox* leafBox(PrSyncFlag flag) const { return leaf_boxes_[std::size_t(flag)]; }
  QLabel* countLine() const { return count_line_; }
  QPushButton* syncButton() const { return sync_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  QWidget* buildGroup(PrSyncGroup group, const QString& title);
  void refresh();

  PrSyncSettings settings_;
  std::function<void(const PrSyncSettings&)> on_sync_;
  std::function<void()> close_;
  std::array<bool, 3> expanded_{false, false, false};
  std::array<QCheckBox*, 3> group_boxes_{};
  std::array<QWidget*, 3> group_rows_{};
  std::array<QToolButton*, 3> chevrons_{};
  std::array<QWidget*, 3> leaf_boxes_area_{};
  std::array<QWidget*, kPrSyncFlagCount> leaf_rows_{};
  std::array<QCheckBox*, kPrSyncFlagCount> leaf_boxes_{};
  QLabel* count_line_ = nullptr;
  QPushButton* sync_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

DialogRoute* showPrSyncSettingsDialog(QWidget* context, int selectedCount,
                                      std::function<void(const PrSyncSettings&)> onSync);

}  // namespace zv
