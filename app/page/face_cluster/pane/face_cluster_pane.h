// The face-clustering pane of the navigation rail: the project cards, the
// creation of a project and the way into a project's page.
#pragma once

#include "page/component/project_pane/project_pane_of.h"
#include "page/face_cluster/fc_screen_services.h"

#include <QFuture>
#include <QStringList>

namespace zv::fc {

class FcProjectController;

class FaceClusterPane : public ProjectPaneOf<FcProjectController> {
  Q_OBJECT
 public:
  explicit FaceClusterPane(FcScreenServices services, QWidget* parent = nullptr);
  ~FaceClusterPane() override;

  // Opens the page of [project] over the window; [importPaths] are photos to
  // import into a project just created.
  void openProject(const Project& project, const QStringList& importPaths = {});
  // A desktop drop of files and folders: the supported photos found propose
  // a new project.
  QFuture<void> onFaceClusterListDrop(const QStringList& paths);
  void openCreateDialog(const QString& initialName, const QStringList& importPaths) override;

 protected:
  QWidget* makeCreateCard(QWidget* parent) override;
  QWidget* makeProjectCard(int index, QWidget* parent) override;
  QFuture<void> readDrop(const QStringList& paths) override { return onFaceClusterListDrop(paths); }

 private:
  FcScreenServices services_;
};

}  // namespace zv::fc
