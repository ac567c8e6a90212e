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

// Derives the list controller's services from the tool's, of which only `database` is needed.
// Loading is counted as acquire and release, so the controller has to pair the two calls.
template <class Controller, class Services>
typename Controller::Services listServices(const Services& s) {
  typename Controller::Services list;
  list.database = s.database;
  list.showLoading = [](const QString& message) { ViewUtilLoading::acquire(message); };
  list.releaseLoading = [] { ViewUtilLoading::release(); };
  return list;
}

template <class Tool>
ProjectPaneLook look(const Tool& tool) {
  return {tool.prefix, tool.title, tool.subtitle, QSize(kProjectCardSize, kProjectCardSize)};
}

}  // namespace photo_list_pane_detail

// The base is initialized first, so look() reads `tool` before it is moved into tool_. From then
// on only tool_ and services_ may be used.
template <class Controller, class Services>
PhotoListProjectPane<Controller, Services>::PhotoListProjectPane(Tool tool, Services services, QWidget* parent)
    : ProjectPaneOf<Controller>(photo_list_pane_detail::look(tool), parent),
      tool_(std::move(tool)),
      services_(std::move(services)) {
  // Comes before the uses of controller_ below. The pane is the controller's parent, and `this->`
  // is needed because the base depends on a template parameter.
  this->showList(new Controller(photo_list_pane_detail::listServices<Controller>(services_), this));
  this->setObjectName(named("ProjectPane"));
  if (!tool_.helpDoc.isEmpty()) this->setHelpButton(tool_.helpDoc);
  controller_->onInit();
  this->rebuild();
}

template <class Controller, class Services>
PhotoListProjectPane<Controller, Services>::~PhotoListProjectPane() {
  // The controller is a child of the pane, and Qt deletes children only after this body, so it is
  // still alive here.
  controller_->release();
}

template <class Controller, class Services>
QWidget* PhotoListProjectPane<Controller, Services>::makeCreateCard(QWidget* parent) {
  auto* card = new PrCreateProjectCard([this] { openCreateDialog(); }, parent);
  card->setObjectName(named("CreateProjectCard"));
  return card;
}

template <class Controller, class Services>
QWidget* PhotoListProjectPane<Controller, Services>::makeProjectCard(int index, QWidget* parent) {
  const Project project = controller_->projects()[index];
  // The actions capture the id and not the project. A click looks the project up again, so it
  // opens or renames the current record, and does nothing if the project has left the list
  // meanwhile.
  ProjectCardActions actions = guardedCardActions(
      this,
      [this, id = project.id] {
        if (const std::optional<Project> p = listedProject(id)) openProject(*p);
      },
      [this, id = project.id] {
        if (const std::optional<Project> p = listedProject(id)) {
          showProjectRenameDialogIn(this, controller_, *p,
                                    {named("RenameProjectBody"), named("RenameField"), named("RenameOk")},
                                    tool_.prefix + QStringLiteral(" rename project: "));
        }
      },
      [this, id = project.id] { controller_->deleteProject(id); });
  auto* card = new PrProjectCard(prCardProjectOf(project), prCardPhotosOf(*controller_, project.id), std::move(actions),
                                 parent);
  card->setObjectName(named("ProjectCard"));
  return card;
}

// Refreshes a card in place, or returns false if it can't stand for the project now at `index`.
// The card's actions are bound to the id it was made with: a card made for id 7 must not be reused
// when the index now holds id 9, or its clicks would reach the wrong project. A changed name is
// refused too; otherwise the project data and photos are replaced.
template <class Controller, class Services>
bool PhotoListProjectPane<Controller, Services>::updateProjectCard(QWidget* card, int index) {
  auto* projectCard = qobject_cast<PrProjectCard*>(card);
  const Project& project = controller_->projects()[index];
  if (!projectCard || projectCard->project().id != project.id || projectCard->project().name != project.name) {
    return false;
  }
  projectCard->setContent(prCardProjectOf(project), prCardPhotosOf(*controller_, project.id));
  return true;
}

// Scans the controller's current list and returns a copy, which stays valid if the list changes
// while it is in use.
template <class Controller, class Services>
std::optional<typename Controller::Project> PhotoListProjectPane<Controller, Services>::listedProject(qint64 projectId) const {
  for (const Project& p : controller_->projects()) {
    if (p.id == projectId) return p;
  }
  return std::nullopt;
}

template <class Controller, class Services>
void PhotoListProjectPane<Controller, Services>::openCreateDialog(const QString& initialName, const QStringList& importPaths) {
  ProjectCreateDialogSetup setup{
      .names = {named("CreateProjectBody"), named("ProjectName"), named("CreateProjectButton")},
      .initialName = initialName,
      .check = refuseBlankName({QStringLiteral("请输入项目名称"), QString()}),
      .logPrefix = tool_.prefix + QStringLiteral(" create project: ")};
  // The pane may be gone by the time the project is created; then no page is opened. The import
  // paths are copied into the callback for the same delay.
  QPointer<PhotoListProjectPane> self(this);
  bindProjectCreation<Project>(setup, controller_, [self, importPaths](const Project& project) {
    if (self) self->openProject(project, importPaths);
  });
  // The setup is moved away here, so the creation callback has to be bound before this.
  showProjectCreateDialog(this, std::move(setup));
}

template <class Controller, class Services>
void PhotoListProjectPane<Controller, Services>::openProject(const Project& project, const QStringList& importPaths) {
  // Called without a check, so each tool must set openPage.
  tool_.openPage(this, project, services_, importPaths);
}

template <class Controller, class Services>
QFuture<void> PhotoListProjectPane<Controller, Services>::onDrop(const QStringList& paths) {
  // The tool's reader is a plain function pointer and so carries no state of the pane.
  return this->proposeFromDrop(paths, tool_.readDrop, {QStringLiteral("未识别到支持的图片"), QString()});
}

}  // namespace zv
