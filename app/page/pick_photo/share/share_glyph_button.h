// The small drawn glyphs of the share controls (share, link, copy), drawn
// rather than taken from a font, which may lack the symbols.
#pragma once

#include <QPushButton>

namespace zv {

class ShareGlyphButton : public QPushButton {
  Q_OBJECT
 public:
  enum class Glyph { share, link, copy };
  ShareGlyphButton(Glyph glyph, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Glyph glyph_;
};

}  // namespace zv
