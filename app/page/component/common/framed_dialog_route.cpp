#include "page/component/common/framed_dialog_route.h"

#include <QPointer>

#include "page/component/dialog/dialog_route.h"

namespace zv {

std::function<void()> routeCloser(DialogRoute* route) {
  QPointer<DialogRoute> r(route);
  return [r] {
    if (r && !r->isPopped()) r->pop();
  };
}

DialogRoute* showFramedDialog(QWidget* context, const CommonDialogConfig& frame,
                              const std::function<QWidget*(std::function<void()> close)>& makeBody) {
  DialogRoute* opened = nullptr;
  showMyDialog(context, [&opened, frame, makeBody](DialogRoute* route) -> QWidget* {
    opened = route;
    return new CommonDialog(frame, makeBody(routeCloser(route)));
  });
  return opened;
}

}  // namespace zv
