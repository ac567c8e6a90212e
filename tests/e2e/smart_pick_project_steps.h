// A walk's new smart-pick project: the rail's "AI挑图" entry, a project named
// from its pane's create tile, and the project page once it has read the
// project.
#pragma once

#include "controller/smart_pick/sp_project_detail_controller.h"
#include "page/smart_pick/sp_project_detail_page.h"
#include "page/smart_pick/sp_project_pane.h"
#include "project_pane_steps.h"
#include "window_input.h"

namespace zv::e2e {

// The page of a new project [name]; null, with a test failure, when none
// opens or it does not finish loading within a step.
inline SmartPickProjectDetailPage* newSmartPickProject(App* shell, QWidget* top, const QString& name) {
  pressRailEntry(shell, QStringLiteral("AI挑图"));
  createProjectFromPane<SmartPickProjectPane>(shell, top, QStringLiteral("spEmptyCreateTile"),
                                              QStringLiteral("spProjectName"), name,
                                              QStringLiteral("spCreateProjectButton"));
  auto* page = testing_support::awaitChild<SmartPickProjectDetailPage>(top, {}, kStepMs);
  if (!page) return nullptr;
  SpProjectDetailController* c = page->controller();
  if (!testing_support::awaitCondition([&] { return !c->isLoading(); }, "page loaded", kStepMs)) return nullptr;
  return page;
}

}  // namespace zv::e2e
