// The body of a project that is not clustered yet: its photos and the
// start of the clustering.
#pragma once

#include <QFuture>
#include <QStringList>
#include <QWidget>

class QGridLayout;
class QLabel;
class QPushButton;

namespace zv::fc {

class FcProjectDetailController;
class FcUnclusterController;

class FcUnclusterView : public QWidget {
  Q_OBJECT
 public:
  // [importPaths]: photos that came with a newly created project; they are
  // imported once, after the view's first frame.
  FcUnclusterView(FcProjectDetailController* controller, FcUnclusterController* uncluster,
                  QStringList importPaths = {}, QWidget* parent = nullptr);
  ~FcUnclusterView() override;

  FcUnclusterController* unclusterController() const { return uncluster_; }

 private:
  void refresh();

  FcProjectDetailController* controller_;
  FcUnclusterController* uncluster_;
  QFuture<void> initial_import_;
  QLabel* count_;
  QPushButton* start_;
  QGridLayout* grid_;
  QList<qint64> shown_ids_;
};

}  // namespace zv::fc
