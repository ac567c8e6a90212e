// The standard framed dialog: a dark card with an optional header, an
// optional corner close button and a body, floating (and optionally
// draggable) in the middle of the window.
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <functional>
#include <optional>

#include "page/component/dialog/my_floating_dialog.h"

class QLabel;

namespace zv {

class MyTitleBar;
class WindowGlyphButton;

struct CommonDialogConfig {
  double maxWidth = 500;
  double maxHeight = 800;
  std::optional<QString> title;
  std::optional<QColor> headerColor;  // #232326 when absent
  std::optional<QColor> titleColor;   // the theme's text colour when absent
  bool expandBody = false;
  bool showHeader = true;
  std::function<void()> onClose;          // else the dialog route closes
  std::optional<QColor> backgroundColor;  // #272729 when absent
  bool border = false;
  bool showCloseButton = false;
  bool headerCloseButton = true;  // the × at the header's right
  bool draggable = false;
};

class CommonDialogSurface : public QFrame {
  Q_OBJECT
 public:
  CommonDialogSurface(const CommonDialogConfig& config, QWidget* body, QWidget* parent = nullptr);
  // Places [body] under the header; for a surface built without one.
  void setBody(QWidget* body);
  QLabel* titleLabel() const { return title_; }
  MyTitleBar* header() const { return header_; }
  WindowGlyphButton* cornerCloseButton() const { return cornerClose_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CommonDialogConfig config_;
  QLabel* title_ = nullptr;
  MyTitleBar* header_ = nullptr;
  QWidget* cornerBox_ = nullptr;
  WindowGlyphButton* cornerClose_ = nullptr;
};

class CommonDialog : public MyFloatingDialog {
  Q_OBJECT
 public:
  CommonDialog(const CommonDialogConfig& config, QWidget* body, QWidget* parent = nullptr);
  // Builds the surface inside [parent] (the dialog's route) and then the
  // body inside the surface: a tree built where it is shown has its styles,
  // fonts and sizes resolved once, not again when it is moved in.
  CommonDialog(const CommonDialogConfig& config, const std::function<QWidget*(QWidget* surface)>& buildBody,
               QWidget* parent);
  CommonDialogSurface* surface() const { return surface_; }

 private:
  CommonDialogSurface* surface_;
};

}  // namespace zv
