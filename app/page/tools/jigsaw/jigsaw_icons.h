// The jigsaw dialog's small line icons, drawn here so they show the same
// whatever fonts a machine has.
#pragma once

#include <QColor>
#include <QIcon>

namespace zv::jigsaw {

enum class JigsawGlyph { hand, fullView, replace, remove, rename, lockClosed, lockOpen };

QIcon jigsawIcon(JigsawGlyph glyph, const QColor& color, int size);

}  // namespace zv::jigsaw
