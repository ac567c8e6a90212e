#pragma once

#include <QColor>
#include <QSize>
#include <QString>

#include <optional>

namespace zv {

// What the window manager applies to the window once it is ready to show.
struct WindowOptions {
  std::optional<QSize> size;
  bool center = false;
  std::optional<QSize> minimumSize;
  std::optional<QSize> maximumSize;
  std::optional<bool> alwaysOnTop;
  std::optional<bool> fullScreen;
  std::optional<QColor> backgroundColor;
  bool skipTaskbar = false;
  QString title;
  bool titleBarHidden = false;
  bool windowButtonsHidden = false;
};

}  // namespace zv
