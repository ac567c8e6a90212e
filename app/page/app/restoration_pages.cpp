#include "page/app/restoration_pages.h"

#include "page/component/dialog/dialog_route.h"
#include "page/face_restoration/face_restoration_page.h"
#include "page/super_resolution/super_resolution_page.h"

namespace zv {

QFuture<std::optional<QVariant>> openFaceRestorationPage(QWidget* context) {
  return showProjectPageRoute(context, [](DialogRoute* route) { return new FaceRestorationPage(route); });
}

QFuture<std::optional<QVariant>> openSuperResolutionDialog(QWidget* context) {
  DialogOptions options;
  options.page = true;  // a tool of the rail, though it opens as a dialog
  return showMyDialog(context, [](DialogRoute* route) { return new SuperResolutionPage(route); }, options);
}

}  // namespace zv
