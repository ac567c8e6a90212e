// The teaching tip that points to the settings while GPU acceleration is off.
#pragma once

#include <QFrame>

#include <functional>

namespace zv {

class WindowGlyphButton;

// Title "当前未开启 GPU 加速", the text "可在设置中开启 GPU 加速。" 4 pixels
// below, and a close button that runs [onClose]. A top-level card that a
// click elsewhere leaves open.
class GpuTeachingTip : public QFrame {
  Q_OBJECT
 public:
  explicit GpuTeachingTip(std::function<void()> onClose, QWidget* parent = nullptr);
  QString title() const;
  QString text() const;
  WindowGlyphButton* closeButton() const { return close_; }

 private:
  WindowGlyphButton* close_;
};

}  // namespace zv
