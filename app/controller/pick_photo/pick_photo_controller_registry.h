#pragma once

#include <QPointer>

#include "controller/pick_photo/pick_photo_controller.h"

namespace zv {

// The pick controller of the open pick page, at most one: the viewers,
// title bar, dialogs and settings screens find it here and hand it changes
// only while it holds their project.
class PickPhotoControllerRegistry {
 public:
  // Takes `controller` (a page that is still open reuses its own), closing
  // and releasing one registered before; runs the new one's start hook.
  void put(PickPhotoController* controller);
  PickPhotoController* find() const { return controller_.data(); }
  // The registered controller when it holds that project.
  PickPhotoController* findFor(qint64 projectId) const;
  // Closes and releases the registered controller; nothing when none.
  void remove();

 private:
  QPointer<PickPhotoController> controller_;
};

PickPhotoControllerRegistry& pickPhotoControllers();

}  // namespace zv
