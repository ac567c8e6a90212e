/*
 * Points both pickers at the system dialogs with PickerPurpose::photos; the lambdas capture
 * nothing, so the struct can be copied and kept after this call.
 */
#include "page/component/photo_tool/photo_tool_pickers.h"

#include "page/component/controls/file_pickers.h"

namespace zv {

void useSystemPhotoToolPickers(PhotoToolPickers& pickers) {
  pickers.pickImageFiles = [](QWidget* parent) {
    return pickOpenFiles(parent, PickerPurpose::photos,
                         photoPickerFilter({QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")}),
                         QStringLiteral("选择照片"));
  };
  pickers.pickFolder = [](QWidget* parent, const QString& title) {
    return zv::pickFolder(parent, PickerPurpose::photos, title);
  };
}

}  // namespace zv
