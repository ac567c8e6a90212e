// The best-group-photo pane of the navigation rail: the project cards, the
// creation, renaming and deletion of projects, a drop of photos or folders
// that proposes a new project, and the way into a project's page.
#pragma once

#include "page/component/project_pane/project_pane_of.h"
#include "page/optimal_group_photo/ogp_screen_services.h"

#include <QFuture>
#include <QStringList>

namespace zv::ogp {

class OgpProjectController;

class OgpProjectPane : public ProjectPaneOf<OgpProjectController> {
  Q_OBJECT
 public:
  explicit OgpProjectPane(OgpScreenServices services, QWidget* parent = nullptr);
  ~OgpProjectPane() override;

  // Opens the page of [project] over the window; [importPaths] are photos
  // to import into a project just created.
  void openProject(const OgpProject& project, const QStringList& importPaths = {});
  QFuture<void> onOgpListDrop(const QStringList& paths);
  void openCreateDialog(const QString& initialName, const QStringList& importPaths) override;

 protected:
  QWidget* makeCreateCard(QWidget* parent) override;
  QWidget* makeProjectCard(int index, QWidget* parent) override;
  QFuture<void> readDrop(const QStringList& paths) override { return onOgpListDrop(paths); }

 private:
  OgpScreenServices services_;
};

}  // namespace zv::ogp
