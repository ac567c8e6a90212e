// The dialogs of the retouch project pane: creating a project (optionally
// named and filled by a drop) and renaming one.
#pragma once

#include <QStringList>

#include <functional>

#include "data/portrait_retouch/pr_project.h"

class QWidget;

namespace zv {

class PrProjectController;

// "创建新项目". `onCreated` runs with the new project and `importPaths` once
// the dialog has closed; closing the dialog first creates nothing more.
void showPrCreateProjectDialog(QWidget* context, PrProjectController* controller, const QString& initialName,
                               const QStringList& importPaths,
                               std::function<void(const PrProject&, const QStringList&)> onCreated);

// "重命名项目": a new, non-blank name is stored; otherwise the dialog closes.
void showPrRenameProjectDialog(QWidget* context, PrProjectController* controller, const PrProject& project);

}  // namespace zv
