// The star and flag filter of the star exports: the comparison, five stars,
// the three flag buttons and the count of photos that pass.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace zv {

struct PickStarExportFilter {
  int stars = 1;       // 0: no star condition
  int comparison = 0;  // 0 at least, 1 at most, 2 exactly
  int flag = 0;        // 0 none, 1 accept, 2 reject, 3 without a flag
};

class PickExportFilterPanel : public QWidget {
  Q_OBJECT
 public:
  PickExportFilterPanel(std::function<void(const PickStarExportFilter&)> onChange, QWidget* parent = nullptr);
  void show(const PickStarExportFilter& filter, int count);
  QPushButton* comparisonButton() const { return comparison_; }
  QPushButton* starButton(int n) const { return stars_.value(n - 1); }
  // 3 no flag, 1 accept, 2 reject.
  QPushButton* flagButton(int value) const;
  QLabel* countLabel() const { return count_; }

 private:
  std::function<void(const PickStarExportFilter&)> on_change_;
  PickStarExportFilter filter_;
  QPushButton* comparison_;
  QList<QPushButton*> stars_;
  QList<QPushButton*> flags_;  // values 3, 1, 2
  QLabel* count_;
};

}  // namespace zv
