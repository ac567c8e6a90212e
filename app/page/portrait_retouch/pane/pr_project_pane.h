// The retouch pane of the navigation rail: the project cards, creating,
// renaming and deleting projects, a drop of photos or folders that becomes a
// new project, and the way into a project's page.
#pragma once

#include <QStringList>

#include <optional>

#include "page/component/project_pane/project_pane_of.h"
#include "page/portrait_retouch/pr_screen_services.h"

namespace zv {

class PrProjectController;

class PrProjectPane : public ProjectPaneOf<PrProjectController> {
  Q_OBJECT
 public:
  // `controller` is the process-wide list, kept across visits.
  PrProjectPane(PrScreenServices services, PrProjectController* controller, QWidget* parent = nullptr);

  void openProject(const PrProject& project, const QStringList& importPaths = {});
  void openCreateDialog(const QString& initialName = {}, const QStringList& importPaths = {}) override;
  // A drop of files and folders: a create dialog named after them, or the
  // warning "未识别到支持的图片".
  QFuture<void> onDrop(const QStringList& paths);

 protected:
  QWidget* makeCreateCard(QWidget* parent) override;
  QWidget* makeProjectCard(int index, QWidget* parent) override;
  bool updateProjectCard(QWidget* card, int index) override;
  QFuture<void> readDrop(const QStringList& paths) override { return onDrop(paths); }

 private:
  std::optional<QList<PrImage>> coverPhotos(qint64 projectId) const;
  std::optional<PrProject> listedProject(qint64 projectId) const;

  PrScreenServices services_;
};

}  // namespace zv
