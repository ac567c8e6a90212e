/*
 * Supplies the texts, object names and log prefixes with which the shared project dialogs create
 * and rename a face-clustering project. Creation is prepared as a setup, bound to the controller
 * and then shown; renaming goes through a single shared call.
 */
#include "page/face_cluster/pane/create_project_dialog.h"

#include "controller/face_cluster/fc_project_controller.h"
#include "page/component/project_pane/project_name_dialogs.h"

namespace zv::fc {

void showCreateProjectDialog(QWidget* context, FcProjectController* controller,
                             std::function<void(const Project&)> onCreated, const QString& initialName) {
  ProjectCreateDialogSetup setup{
      .names = {QStringLiteral("fcCreateProjectBody"), QStringLiteral("fcProjectName"),
                QStringLiteral("fcCreateProjectButton")},
      .initialName = initialName,
      .check = refuseBlankName({QStringLiteral("提示"), QStringLiteral("请输入项目名称")}),
      .logPrefix = QStringLiteral("fc create project: ")};
  // Binding works on the setup while it is still whole; the next line moves it away, so these two
  // calls cannot change places.
  bindProjectCreation<Project>(setup, controller, std::move(onCreated));
  showProjectCreateDialog(context, std::move(setup));
}

void showRenameProjectDialog(QWidget* context, FcProjectController* controller, const Project& project) {
  showProjectRenameDialogIn(context, controller, project,
                            {QStringLiteral("fcRenameProjectBody"), QStringLiteral("fcRenameField"),
                             QStringLiteral("fcRenameOk")},
                            QStringLiteral("fc rename project: "));
}

}  // namespace zv::fc
