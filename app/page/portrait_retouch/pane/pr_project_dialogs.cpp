/*
 * Fills in the retouch-specific names, texts and log prefixes for the shared create and rename
 * dialogs. Creation is bound to the controller first and the dialog shown afterwards, with the
 * result handed on through a callback.
 */
#include "page/portrait_retouch/pane/pr_project_dialogs.h"

#include "controller/portrait_retouch/pr_project_controller.h"
#include "page/component/project_pane/project_name_dialogs.h"

namespace zv {

void showPrCreateProjectDialog(QWidget* context, PrProjectController* controller, const QString& initialName,
                               const QStringList& importPaths,
                               std::function<void(const PrProject&, const QStringList&)> onCreated) {
  ProjectCreateDialogSetup setup{
      .names = {QStringLiteral("prCreateProjectBody"), QStringLiteral("prProjectNameField"),
                QStringLiteral("prCreateProjectButton")},
      .initialName = initialName,
      .check = refuseBlankName({QStringLiteral("请输入项目名称"), QString()}),
      .logPrefix = QStringLiteral("pr create project: ")};
  // The lambda copies onCreated and importPaths because it can run after this function has
  // returned. Binding has to precede the std::move below, which gives setup away.
  bindProjectCreation<PrProject>(setup, controller, [onCreated, importPaths](const PrProject& project) {
    // An empty onCreated is allowed; the project is then created without any follow-up.
    if (onCreated) onCreated(project, importPaths);
  });
  showProjectCreateDialog(context, std::move(setup));
}

void showPrRenameProjectDialog(QWidget* context, PrProjectController* controller, const PrProject& project) {
  showProjectRenameDialogIn(context, controller, project,
                            {QStringLiteral("prRenameProjectBody"), QStringLiteral("prRenameField"),
                             QStringLiteral("prRenameOk")},
                            QStringLiteral("pr rename project: "));
}

}  // namespace zv
