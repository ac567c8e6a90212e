#pragma once

#include <QFuture>
#include <QString>

namespace zv {

// The modal notice "尺寸不符合要求" for a size problem of a region edit,
// over the application's window; completes at once when there is none.
QFuture<void> showAiImageSizeConstraintDialog(const QString& message);

}  // namespace zv
