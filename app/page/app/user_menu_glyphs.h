// The glyphs of the user menu's entries, drawn with QPainter in place of the
// Windows icon font (U+EB8E, U+E713, U+E80F, U+E946, U+F627).
#pragma once

#include <QColor>
#include <QIcon>

namespace zv {

enum class UserMenuGlyph { invite, settings, officialSite, about, logout };

// The glyph at [size] logical pixels in [color], for normal and disabled states.
QIcon userMenuIcon(UserMenuGlyph glyph, const QColor& color, int size = 16);

}  // namespace zv
