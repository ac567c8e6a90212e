// What the rail's face-restoration and super-resolution entries open: the
// face-restoration page over the whole window, the super-resolution page in
// a modal dialog. Until those pages are built into the program, each shows
// its title and a way back, nothing more.
#pragma once

#include <QFuture>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace zv {

// A full page over the window of [context] titled "人脸超清" with a back
// button; completes when the page is left.
QFuture<std::optional<QVariant>> openFaceRestorationPage(QWidget* context);
// A modal dialog titled "图像超分" with a close button.
QFuture<std::optional<QVariant>> openSuperResolutionDialog(QWidget* context);

}  // namespace zv
