// The face-clustering pane of the navigation rail: the project cards, the
// creation of a project and the way into a project's page.
#pragma once

#include "page/face_cluster/fc_screen_services.h"

#include <QFuture>
#include <QStringList>
#include <QWidget>

class QGridLayout;
class QStackedWidget;

namespace zv::fc {

class FcProjectController;

class FaceClusterPane : public QWidget {
  Q_OBJECT
 public:
  explicit FaceClusterPane(FcScreenServices services, QWidget* parent = nullptr);
  ~FaceClusterPane() override;

  FcProjectController* controller() const { return controller_; }
  // Opens the page of [project] over the window; [importPaths] are photos to
  // import into a project just created.
  void openProject(const Project& project, const QStringList& importPaths = {});
  // A desktop drop of files and folders: the supported photos found propose
  // a new project.
  QFuture<void> onFaceClusterListDrop(const QStringList& paths);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void openCreateDialog(const QString& initialName = {}, const QStringList& importPaths = {});
  int columnCount() const;

  FcScreenServices services_;
  FcProjectController* controller_;
  QStackedWidget* body_;
  QWidget* grid_host_;
  QGridLayout* grid_;
  int laid_columns_ = 0;
};

}  // namespace zv::fc
