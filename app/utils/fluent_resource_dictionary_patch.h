// The colour resources a themed dialog draws its controls with, and the
// patch the colour pickers use so their controls lose the strong outline.
#pragma once

#include <QColor>
#include <QMap>
#include <QString>

namespace zv {

// Resource name to colour, as a theme hands it to a dialog.
using ColorResourceDictionary = QMap<QString, QColor>;

inline constexpr const char* kControlStrongStrokeColorDefault = "controlStrongStrokeColorDefault";

// A copy of `dictionary` whose default strong control stroke is fully
// transparent (added when missing); every other resource is unchanged.
ColorResourceDictionary resourceDictionaryWithControlStrongStrokeDefault(const ColorResourceDictionary& dictionary);

}  // namespace zv
