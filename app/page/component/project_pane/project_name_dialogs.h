// The two dialogs of every project pane: "创建新项目", which names a new
// project and creates it, and "重命名项目". A tool gives its object names,
// its texts and its project list's operations; the form, the busy state and
// the waiting for the list are the same for all.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "page/component/feedback/info_bar_text.h"

class QLineEdit;
class QWidget;

namespace zv {

// The object names of a dialog's body, its field and its accept button.
struct ProjectDialogNames {
  QString body;
  QString field;
  QString accept;
};

// The texts of an info bar of a project pane or its dialogs.
struct ProjectBarText {
  QString title;
  QString content;  // none when empty
  InfoBarSeverity severity = InfoBarSeverity::warning;  // of a refused creation
};

// Floats the bar over the window of [context].
void showProjectBar(QWidget* context, const ProjectBarText& text, InfoBarSeverity severity);

struct ProjectCreateDialogSetup {
  ProjectDialogNames names;
  QString title = QStringLiteral("创建新项目");
  int maxHeight = 300;
  QString initialName;
  // The check of the trimmed name: a warning keeps the dialog open.
  std::function<std::optional<ProjectBarText>(const QString& trimmedName)> check;
  // The start of the log line of a failed creation.
  QString logPrefix;
  // The project list (its controller): creation stops once it is gone.
  QPointer<QObject> list;
  // Creation waits while this holds.
  std::function<bool()> listLoading;
  // A check box under the name ("自动检测闭眼"), none when empty; its state
  // is kept in [option], which [create] reads.
  QString optionLabel;
  std::shared_ptr<bool> option;
  // More fields under the name (a folder, presets), made once the name box
  // exists; [setBusy] disables them while a creation runs.
  std::function<QWidget*(QWidget* parent, QLineEdit* name)> extraFields;
  std::function<void(bool busy)> setExtraBusy;
  // Creates the project named [name]. The value is what to do once the
  // dialog has closed (open the new project), empty for nothing.
  std::function<QFuture<std::function<void()>>(const QString& name)> create;
  // More of the form under the name (a tool's settings), none when empty;
  // [validateExtra] then checks it once the name passed, and a false keeps
  // the dialog open. The dialog may grow to [maxSize].
  std::function<QWidget*(QWidget* parent)> extra;
  std::function<bool(QWidget* body)> validateExtra;
  std::optional<QSize> maxSize;
};

// A blank name is refused with [warning]; any other is accepted.
std::function<std::optional<ProjectBarText>(const QString&)> refuseBlankName(ProjectBarText warning);

// "创建新项目" over the window of [context]. The name is trimmed and checked;
// Enter and "创建" create once at a time, while the list has loaded; the
// dialog closes when the project is made, a failure keeps it open with the
// bar "创建失败".
void showProjectCreateDialog(QWidget* context, ProjectCreateDialogSetup setup);

struct ProjectRenameDialogSetup {
  ProjectDialogNames names;
  QString currentName;
  QString logPrefix;
  QPointer<QObject> list;
  std::function<QFuture<void>(const QString& name)> rename;
};

// "重命名项目" pre-filled with the current name: a new, non-blank name is
// stored before the dialog closes; the same or a blank name closes it at
// once; a failed rename keeps it open with an error bar.
void showProjectRenameDialog(QWidget* context, ProjectRenameDialogSetup setup);

// Binds the create dialog to [list], a project list controller with
// isLoading() and createProject(name) giving the new project or none;
// [opened] runs with a new project once the dialog has closed.
template <typename Project, typename List>
void bindProjectCreation(ProjectCreateDialogSetup& setup, List* list, std::function<void(const Project&)> opened) {
  QPointer<List> guarded(list);
  setup.list = list;
  setup.listLoading = [guarded] { return guarded && guarded->isLoading(); };
  setup.create = [guarded, opened](const QString& name) {
    return guarded->createProject(name).then([opened](const std::optional<Project>& made) -> std::function<void()> {
      if (!made || !opened) return {};
      return [opened, project = *made] { opened(project); };
    });
  };
}

// The rename dialog of [project] of [list], a project list controller with
// renameProject(id, name).
template <typename Project, typename List>
void showProjectRenameDialogIn(QWidget* context, List* list, const Project& project, ProjectDialogNames names,
                               QString logPrefix) {
  QPointer<List> guarded(list);
  showProjectRenameDialog(context, {std::move(names), project.name, std::move(logPrefix), list,
                                    [guarded, id = project.id](const QString& name) {
                                      return guarded->renameProject(id, name);
                                    }});
}

}  // namespace zv
