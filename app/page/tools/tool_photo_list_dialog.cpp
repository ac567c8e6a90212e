/*
 * Hands out the image file picker that useSystemPhotoToolPickers fills into a local set.
 */
#include "page/tools/tool_photo_list_dialog.h"

#include "page/component/photo_tool/photo_tool_pickers.h"

namespace zv {

std::function<QStringList(QWidget* parent)> toolPhotoPicker() {
  PhotoToolPickers system;
  useSystemPhotoToolPickers(system);
  return system.pickImageFiles;
}

}  // namespace zv
