#include "page/app/restoration_pages.h"

#include "constants/theme.h"
#include "page/component/dialog/dialog_route.h"
#include "page/face_restoration/face_restoration_page.h"
#include "page/super_resolution/super_resolution_page.h"

namespace zv {

QFuture<std::optional<QVariant>> openFaceRestorationPage(QWidget* context) {
  DialogOptions options;
  options.barrierColor = theme::kBearBackground;
  options.dismissWithEsc = false;
  return showMyDialog(context, [](DialogRoute* route) { return new FaceRestorationPage(route); }, options);
}

QFuture<std::optional<QVariant>> openSuperResolutionDialog(QWidget* context) {
  return showMyDialog(context, [](DialogRoute* route) { return new SuperResolutionPage(route); });
}

}  // namespace zv
