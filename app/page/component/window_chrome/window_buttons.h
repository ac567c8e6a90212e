// Minimise, maximise or restore, and close: the buttons of every custom title
// bar. Dialog style shows only close, which closes the current page or dialog.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <functional>

#include "page/component/common/hover_repaint.h"
#include "page/component/window_chrome/window_glyph.h"

namespace zv {

// One 32 x 30 glyph button, fully opaque while hovered and at half opacity otherwise.
class WindowGlyphButton : public HoverRepaint<QAbstractButton> {
  Q_OBJECT
 public:
  WindowGlyphButton(WindowGlyph glyph, QWidget* parent = nullptr);
  void setGlyph(WindowGlyph glyph);
  WindowGlyph glyph() const { return glyph_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  WindowGlyph glyph_;
};

class WindowButtons : public QWidget {
  Q_OBJECT
 public:
  WindowButtons(bool dialogStyle, bool showMaximize, std::function<void()> onClose = {}, QWidget* parent = nullptr);

  WindowGlyphButton* minimizeButton() const { return minimize_; }
  WindowGlyphButton* maximizeButton() const { return maximize_; }
  WindowGlyphButton* closeButton() const { return close_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void syncMaximizeGlyph();
  void onClose();

  bool dialogStyle_;
  std::function<void()> onClose_;
  WindowGlyphButton* minimize_ = nullptr;
  WindowGlyphButton* maximize_ = nullptr;
  WindowGlyphButton* close_ = nullptr;
  QPointer<QWidget> watchedWindow_;
};

}  // namespace zv
