// A project pane over one tool's project list controller: the controller
// says whether the list loads and how many projects it holds, and each of
// its changes lays the pane out again.
//
//   class FooProjectPane : public ProjectPaneOf<FooProjectController> {
//     Q_OBJECT
//     ...
//   };
//   FooProjectPane::FooProjectPane(QWidget* parent) : ProjectPaneOf(look, parent) {
//     showList(new FooProjectController(this));
//     ...
//     rebuild();
//   }
//
// [Controller] has isLoading(), projects() and the signal changed(); the
// source that calls showList includes its header.
#pragma once

#include "page/component/project_pane/project_pane.h"

namespace zv {

template <class Controller>
class ProjectPaneOf : public ProjectPane {
 public:
  // None until the tool's constructor has called showList.
  Controller* controller() const { return controller_; }

 protected:
  using ProjectPane::ProjectPane;

  // The pane shows [list] from now on; it does not own it.
  void showList(Controller* list) {
    controller_ = list;
    connect(controller_, &Controller::changed, this, &ProjectPaneOf::rebuild);
  }

  bool isLoading() const override { return controller_->isLoading(); }
  int projectCount() const override { return int(controller_->projects().size()); }

  Controller* controller_ = nullptr;
};

}  // namespace zv
