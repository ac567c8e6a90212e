// The roster detail controllers of the open pages, one per tag ("id-<id>"):
// a new page's controller replaces a stale one, and deleting a project
// removes the controller of its page. Removal runs the controller's close
// hook, which stops a running pipeline.
#pragma once

#include <QHash>
#include <QPointer>
#include <QString>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"

namespace zv {

class GprDetailControllerRegistry {
 public:
  // Registers [controller] under [tag], removing one already there; runs
  // the new controller's start hook.
  void put(const QString& tag, GprProjectDetailController* controller);
  GprProjectDetailController* find(const QString& tag) const;
  bool isRegistered(const QString& tag) const { return find(tag) != nullptr; }
  // Closes the controller under [tag] and releases it once its running
  // operation has stopped; nothing when none.
  void remove(const QString& tag);

 private:
  QHash<QString, QPointer<GprProjectDetailController>> controllers_;
};

GprDetailControllerRegistry& gprDetailControllers();

}  // namespace zv
