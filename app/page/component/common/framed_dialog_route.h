// A dialog body in the common frame (title bar, close button, sizes), shown
// as a modal route: the body gets the one way to close it.
//
//   showFramedDialog(context, frame, [&](std::function<void()> close) {
//     return new PrSavePresetDialog(onSave, std::move(close));
//   });
#pragma once

#include <QWidget>

#include <functional>
#include <utility>

#include "page/component/dialog/common_dialog.h"

namespace zv {

class DialogRoute;

// A callback that pops [route] while it is open; once the route is popped
// or gone it does nothing.
std::function<void()> routeCloser(DialogRoute* route);

// Shows over [context]'s window the body [makeBody] builds, in [frame].
// The close callback handed to [makeBody] pops the route; once it is gone,
// the callback does nothing. Returns the route (null without a context).
DialogRoute* showFramedDialog(QWidget* context, const CommonDialogConfig& frame,
                              const std::function<QWidget*(std::function<void()> close)>& makeBody);

// The same for a [Body] made from a [Config] whose `close` member the frame
// fills before the body is built.
template <class Body, class Config>
DialogRoute* showFramedDialogOf(QWidget* context, const CommonDialogConfig& frame, Config config) {
  auto makeBody = [config = std::move(config)](std::function<void()> close) mutable -> QWidget* {
    config.close = std::move(close);
    return new Body(std::move(config));
  };
  return showFramedDialog(context, frame, makeBody);
}

}  // namespace zv
