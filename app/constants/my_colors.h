// Shared colour constants that screens name directly.
#pragma once

#include <QColor>

namespace zv {

struct MyColors {
  // Secondary text everywhere: white at 50 % opacity.
  static QColor secondaryTxt() { return QColor(255, 255, 255, 128); }
};

}  // namespace zv
