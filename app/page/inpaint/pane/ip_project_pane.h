// The inpaint pane of the navigation rail ("穿帮修复"): the project cards, the
// creation, renaming and deletion of projects, a drop of photos or folders
// that proposes a new project, and the way into a project's page.
#pragma once

#include <QFuture>
#include <QStringList>

#include <optional>

#include "page/component/project_pane/project_pane.h"
#include "page/inpaint/ip_screen_services.h"

namespace zv {

class IpProjectController;

class IpProjectPane : public ProjectPane {
  Q_OBJECT
 public:
  explicit IpProjectPane(IpScreenServices services, QWidget* parent = nullptr);
  ~IpProjectPane() override;

  IpProjectController* controller() const { return controller_; }
  void openProject(const IpProject& project, const QStringList& importPaths = {});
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
  std::optional<IpProject> listedProject(qint64 projectId) const;

  IpScreenServices services_;
  IpProjectController* controller_;
};

}  // namespace zv
