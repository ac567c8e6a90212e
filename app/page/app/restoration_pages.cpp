#include "page/app/restoration_pages.h"

#include "constants/theme.h"
#include "page/component/dialog/common_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/face_restoration/face_restoration_page.h"

namespace zv {

QFuture<std::optional<QVariant>> openFaceRestorationPage(QWidget* context) {
  DialogOptions options;
  options.barrierColor = theme::kBearBackground;
  options.dismissWithEsc = false;
  return showMyDialog(context, [](DialogRoute* route) { return new FaceRestorationPage(route); }, options);
}

QFuture<std::optional<QVariant>> openSuperResolutionDialog(QWidget* context) {
  return showMyDialog(context, [](DialogRoute*) {
    CommonDialogConfig config;
    config.title = QStringLiteral("图像超分");
    config.maxWidth = 800;
    config.maxHeight = 600;
    auto* body = new QWidget;
    body->setMinimumSize(560, 300);
    return new CommonDialog(config, body);
  });
}

}  // namespace zv
