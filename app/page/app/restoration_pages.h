// What the rail's face-restoration and super-resolution entries open: the
// face-restoration page over the whole window, the super-resolution page in
// a modal dialog.
#pragma once

#include <QFuture>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace zv {

// The face-restoration page over the window of [context]; completes when
// the page is left.
QFuture<std::optional<QVariant>> openFaceRestorationPage(QWidget* context);
// The super-resolution page in a modal dialog (Esc closes it).
QFuture<std::optional<QVariant>> openSuperResolutionDialog(QWidget* context);

}  // namespace zv
