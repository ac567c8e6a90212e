// The portrait-matting pane of the navigation rail: the project cards, the
// creation, renaming and deletion of projects, a drop of photos or folders
// that proposes a new project, and the way into a project's page.
#pragma once

#include <QFuture>
#include <QStringList>

#include <optional>

#include "page/component/project_pane/project_pane.h"
#include "page/portrait_matting/pm_screen_services.h"

namespace zv {

class PmProjectController;

class PmProjectPane : public ProjectPane {
  Q_OBJECT
 public:
  explicit PmProjectPane(PmScreenServices services, QWidget* parent = nullptr);
  ~PmProjectPane() override;

  PmProjectController* controller() const { return controller_; }
  void openProject(const PmProject& project, const QStringList& importPaths = {});
  void openCreateDialog(const QString& initialName = {}, const QStringList& importPaths = {}) override;
  QFuture<void> onDrop(const QStringList& paths);

 protected:
  bool isLoading() const override;
  int projectCount() const override;
  QWidget* makeCreateCard(QWidget* parent) override;
  QWidget* makeProjectCard(int index, QWidget* parent) override;
  bool updateProjectCard(QWidget* card, int index) override;
  QFuture<void> readDrop(const QStringList& paths) override { return onDrop(paths); }

 private:
  std::optional<PmProject> listedProject(qint64 projectId) const;

  PmScreenServices services_;
  PmProjectController* controller_;
};

}  // namespace zv
