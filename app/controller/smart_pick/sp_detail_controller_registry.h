// The smart-pick detail controllers of the open pages, one per tag
// ("sp-<id>"): the title bar, the grid, its cells and the dialogs find the
// controller of their page here. A new page's controller replaces a stale
// one; removal closes it, which stops its pick loop and import, and
// releases it once the loop has ended.
#pragma once

#include <QHash>
#include <QPointer>
#include <QString>

#include "controller/smart_pick/sp_project_detail_controller.h"

namespace zv {

class SpDetailControllerRegistry {
 public:
  // Takes [controller] under [tag], removing one already there; runs the
  // new controller's start hook.
  void put(const QString& tag, SpProjectDetailController* controller);
  SpProjectDetailController* find(const QString& tag) const { return controllers_.value(tag).data(); }
  void remove(const QString& tag);

 private:
  QHash<QString, QPointer<SpProjectDetailController>> controllers_;
};

SpDetailControllerRegistry& spDetailControllers();

}  // namespace zv
