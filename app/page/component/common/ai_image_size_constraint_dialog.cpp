#include "page/component/common/ai_image_size_constraint_dialog.h"

#include "page/component/feedback/alert_dialog.h"
#include "page/component/feedback/view_util.h"

namespace zv {

QFuture<void> showAiImageSizeConstraintDialog(const QString& message) {
  QWidget* context = ViewUtil::appOverlayContext();
  if (!context || !isMounted(context)) return QtFuture::makeReadyFuture();
  return showAlertDialog(context, message);
}

}  // namespace zv
