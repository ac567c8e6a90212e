// The body of a project that is not clustered yet: its photos and the
// start of the clustering.
#pragma once

#include <QWidget>

class QGridLayout;
class QLabel;
class QPushButton;

namespace zv::fc {

class FcProjectDetailController;

class FcUnclusterView : public QWidget {
  Q_OBJECT
 public:
  explicit FcUnclusterView(FcProjectDetailController* controller, QWidget* parent = nullptr);

 private:
  void refresh();

  FcProjectDetailController* controller_;
  QLabel* count_;
  QPushButton* start_;
  QGridLayout* grid_;
  QList<qint64> shown_ids_;
};

}  // namespace zv::fc
