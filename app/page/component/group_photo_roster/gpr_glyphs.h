// The small line glyphs of the roster screens (the icon set has none of
// them): a magnifier, a cross, a person, a bin, a plus and a chevron,
// drawn at any size.
#pragma once

#include <QColor>
#include <QPushButton>
#include <QRectF>

class QPainter;

namespace zv {

enum class GprGlyph { search, close, person, bin, add, chevronDown };

// [glyph] centred in [box], stroked in [colour] about a twelfth of its side.
void paintGprGlyph(QPainter& painter, GprGlyph glyph, const QRectF& box, const QColor& colour);

// A flat button that shows one glyph over its own style sheet's background.
class GprGlyphButton : public QPushButton {
  Q_OBJECT
 public:
  GprGlyphButton(GprGlyph glyph, double glyphSide, QWidget* parent = nullptr);
  void setGlyphColour(const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  GprGlyph glyph_;
  double side_;
  QColor colour_{255, 255, 255};
};

}  // namespace zv
