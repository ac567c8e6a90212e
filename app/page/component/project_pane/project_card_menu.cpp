/*
 * Prepares the callbacks behind a card's menu so that they can run late. guardedCardActions ties
 * each action to the life of an owner, and projectCardMenu turns rename and remove into entries,
 * sending remove through confirmProjectDeletion first.
 */
#include "page/component/project_pane/project_card_menu.h"

#include "page/component/dialog/confirm_dialog.h"

#include <QPointer>
#include <QWidget>

namespace zv {

ProjectCardActions guardedCardActions(QObject* owner, std::function<void()> open, std::function<void()> rename,
                                      std::function<void()> remove) {
  // A null owner counts as gone from the start, so none of the actions would run.
  QPointer<QObject> alive(owner);
  // The wrapper is never empty, even around an empty action, so testing it does not tell whether
  // an action was given; calling it then does nothing.
  const auto guarded = [alive](std::function<void()> action) -> std::function<void()> {
    return [alive, action] {
      if (alive && action) action();
    };
  };
  return {guarded(std::move(open)), guarded(std::move(rename)), guarded(std::move(remove))};
}

void confirmProjectDeletion(QWidget* context, const QString& projectName, std::function<void()> remove) {
  ConfirmDialogOptions options;
  options.content = QStringLiteral("确定要删除项目\"") + projectName + QStringLiteral("\"吗？");
  showConfirmDialog(
      context,
      [remove] {
        if (remove) remove();
      },
      QStringLiteral("确认删除吗？"), options);
}

QList<MenuEntry> projectCardMenu(QWidget* context, const QString& projectName, const ProjectCardActions& actions) {
  // Watched because the delete entry needs a living widget to ask over; rename uses no context
  // here.
  QPointer<QWidget> where(context);
  auto rename = actions.rename;
  auto remove = actions.remove;
  return {MenuEntry::item(QStringLiteral("重命名"),
                          [rename] {
                            if (rename) rename();
                          }),
          MenuEntry::item(QStringLiteral("删除"), [where, projectName, remove] {
            if (where) confirmProjectDeletion(where, projectName, remove);
          })};
}

}  // namespace zv
