// The star filter bar of star mode: the comparison, five stars, the three
// flag filters and, while a filter is set, "n / total" and "清空筛选".
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace zv {

class PickPhotoController;

class PickStarFilterBar : public QWidget {
  Q_OBJECT
 public:
  explicit PickStarFilterBar(PickPhotoController* controller, QWidget* parent = nullptr);
  void refresh();
  QLabel* countLabel() const { return count_; }

 private:
  PickPhotoController* controller_;
  QComboBox* compare_;
  QList<QPushButton*> stars_;
  QList<QPushButton*> flags_;
  QLabel* count_;
  QPushButton* clear_;
  bool refreshing_ = false;
};

}  // namespace zv
