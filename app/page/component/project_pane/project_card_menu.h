// What a project card of a project pane does, and its menu: "重命名", and
// "删除" after the question "确认删除吗？".
#pragma once

#include <QList>
#include <QString>

#include <functional>

#include "page/component/controls/menu_entry.h"

class QObject;
class QWidget;

namespace zv {

struct ProjectCardActions {
  std::function<void()> open;
  std::function<void()> rename;
  std::function<void()> remove;  // after the confirmation
};

// The three actions, none of which runs once [owner] (the pane) is gone: a
// card's menu or question may outlive the pane that made it.
ProjectCardActions guardedCardActions(QObject* owner, std::function<void()> open, std::function<void()> rename,
                                      std::function<void()> remove);

// Asks over the window of [context] whether to delete the project named
// [projectName]; "确定" runs [remove].
void confirmProjectDeletion(QWidget* context, const QString& projectName, std::function<void()> remove);

// "重命名" and "删除"; the question is asked over the window of [context]
// when the entry is chosen, and nothing is asked once [context] is gone.
QList<MenuEntry> projectCardMenu(QWidget* context, const QString& projectName, const ProjectCardActions& actions);

}  // namespace zv
