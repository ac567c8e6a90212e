// "目标人物": the target persons of a project. Before clustering they can be
// deleted, cleared, imported again and used to start the clustering; after
// it the tabs show which were matched to a person and with how many photos.
#pragma once

#include "data/face_cluster/cluster_repository.h"
#include "data/face_cluster/image_repository.h"
#include "data/face_cluster/target_person_repository.h"

#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace zv {

class AppDatabase;

struct TargetPersonListHooks {
  AppDatabase* database = nullptr;  // none: the process-wide one
  qint64 projectId = 0;
  // Read on every redraw.
  std::function<bool()> isClustered;
  std::function<bool()> isClustering;
  // Opens the import dialog; [onComplete] runs once a new import finished.
  std::function<void(std::function<void()> onComplete)> reimport;
  // Starts the clustering (after the list closed), by target persons or not.
  std::function<void(bool withTargetPersons, bool filterPassersby, double quality)> startClustering;
  // Shows the person [clusterId] in the persons view; false when it has none.
  std::function<bool(qint64 clusterId)> switchToCluster;
  // The pause before the first read (ms).
  int loadDelayMs = 300;
};

class TargetPersonListDialog : public QWidget {
  Q_OBJECT
 public:
  TargetPersonListDialog(TargetPersonListHooks hooks, std::function<void()> close, QWidget* parent = nullptr);
  ~TargetPersonListDialog() override;

  bool isLoading() const { return loading_; }
  int selectedTab() const { return tab_; }
  const QList<fc::TargetPersonModel>& displayedPersons() const { return displayed_; }
  QLabel* countLabel() const { return count_; }
  QWidget* headerButtons() const { return header_buttons_; }
  QWidget* tabs() const { return tabs_; }
  void setTab(int tab);
  QFuture<void> reload();
  // The delete of one person and the clearing of all, after their confirmation.
  QFuture<void> deletePerson(qint64 id);
  QFuture<void> clearAll();
  // The name of a matched person, from its name field.
  QFuture<void> renameCluster(qint64 clusterId, std::optional<QString> name);
  // A press on a matched cell: asks, then closes the list and goes there.
  void askSwitchTo(const fc::TargetPersonModel& person);
  // "按目标人物分片": needs live photos, then asks for the options.
  QFuture<void> handleStartClustering();

 private:
  void redraw();
  void askDelete(qint64 id);
  void askClearAll();

  TargetPersonListHooks hooks_;
  std::function<void()> close_;
  std::unique_ptr<fc::TargetPersonRepository> repo_;
  std::unique_ptr<fc::ClusterRepository> clusters_;
  std::unique_ptr<fc::ImageRepository> images_;
  QList<fc::TargetPersonModel> all_, matched_, unmatched_, displayed_;
  bool loading_ = true;
  int tab_ = 0;
  QLabel* count_;
  QWidget* header_buttons_;
  QWidget* tabs_;
  QList<QPushButton*> tab_chips_;
  QStackedWidget* body_;
  QGridLayout* grid_;
};

void showTargetPersonListDialog(QWidget* context, TargetPersonListHooks hooks);

}  // namespace zv
