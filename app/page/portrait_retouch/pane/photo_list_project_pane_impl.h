// The members of PhotoListProjectPane, for the one source of each tool's
// pane that instantiates them.
#pragma once

#include "page/component/feedback/view_util_loading.h"
#include "page/component/project_pane/project_name_dialogs.h"
#include "page/portrait_retouch/pane/photo_list_project_pane.h"
#include "page/portrait_retouch/pane/pr_card_material.h"
#include "page/portrait_retouch/pane/pr_project_card.h"

#include <QPointer>

namespace zv {

namespace photo_list_pane_detail {

template <class Tool>
typename Tool::ListServices listServices(const typename Tool::Services& s) {
  typename Tool::ListServices list;
  list.database = s.database;
  list.showLoading = [](const QString& message) { ViewUtilLoading::acquire(message); };
  list.releaseLoading = [] { ViewUtilLoading::release(); };
  return list;
}

}  // namespace photo_list_pane_detail

template <class Tool>
PhotoListProjectPane<Tool>::PhotoListProjectPane(Services services, QWidget* parent)
    : ProjectPaneOf<Controller>(Tool::look(), parent), services_(std::move(services)) {
  this->showList(new Controller(photo_list_pane_detail::listServices<Tool>(services_), this));
  this->setObjectName(named("ProjectPane"));
  if (Tool::kHelpDoc) this->setHelpButton(QLatin1String(Tool::kHelpDoc));
  controller_->onInit();
  this->rebuild();
}

template <class Tool>
PhotoListProjectPane<Tool>::~PhotoListProjectPane() {
  controller_->release();
}

template <class Tool>
QWidget* PhotoListProjectPane<Tool>::makeCreateCard(QWidget* parent) {
  auto* card = new PrCreateProjectCard([this] { openCreateDialog(); }, parent);
  card->setObjectName(named("CreateProjectCard"));
  return card;
}

template <class Tool>
QWidget* PhotoListProjectPane<Tool>::makeProjectCard(int index, QWidget* parent) {
  const Project project = controller_->projects()[index];
  ProjectCardActions actions = guardedCardActions(
      this,
      [this, id = project.id] {
        if (const std::optional<Project> p = listedProject(id)) openProject(*p);
      },
      [this, id = project.id] {
        if (const std::optional<Project> p = listedProject(id)) {
          showProjectRenameDialogIn(this, controller_, *p,
                                    {named("RenameProjectBody"), named("RenameField"), named("RenameOk")},
                                    QLatin1String(Tool::kPrefix) + QStringLiteral(" rename project: "));
        }
      },
      [this, id = project.id] { controller_->deleteProject(id); });
  auto* card = new PrProjectCard(prCardProjectOf(project), prCardPhotosOf(*controller_, project.id), std::move(actions),
                                 parent);
  card->setObjectName(named("ProjectCard"));
  return card;
}

template <class Tool>
bool PhotoListProjectPane<Tool>::updateProjectCard(QWidget* card, int index) {
  auto* projectCard = qobject_cast<PrProjectCard*>(card);
  const Project& project = controller_->projects()[index];
  if (!projectCard || projectCard->project().id != project.id || projectCard->project().name != project.name) {
    return false;
  }
  projectCard->setContent(prCardProjectOf(project), prCardPhotosOf(*controller_, project.id));
  return true;
}

template <class Tool>
std::optional<typename Tool::Project> PhotoListProjectPane<Tool>::listedProject(qint64 projectId) const {
  for (const Project& p : controller_->projects()) {
    if (p.id == projectId) return p;
  }
  return std::nullopt;
}

template <class Tool>
void PhotoListProjectPane<Tool>::openCreateDialog(const QString& initialName, const QStringList& importPaths) {
  ProjectCreateDialogSetup setup{
      .names = {named("CreateProjectBody"), named("ProjectName"), named("CreateProjectButton")},
      .initialName = initialName,
      .check = refuseBlankName({QStringLiteral("请输入项目名称"), QString()}),
      .logPrefix = QLatin1String(Tool::kPrefix) + QStringLiteral(" create project: ")};
  QPointer<PhotoListProjectPane> self(this);
  bindProjectCreation<Project>(setup, controller_, [self, importPaths](const Project& project) {
    if (self) self->openProject(project, importPaths);
  });
  showProjectCreateDialog(this, std::move(setup));
}

template <class Tool>
void PhotoListProjectPane<Tool>::openProject(const Project& project, const QStringList& importPaths) {
  Tool::openPage(this, project, services_, importPaths);
}

template <class Tool>
QFuture<void> PhotoListProjectPane<Tool>::onDrop(const QStringList& paths) {
  return this->proposeFromDrop(paths, &Tool::readDrop, {QStringLiteral("未识别到支持的图片"), QString()});
}

}  // namespace zv
