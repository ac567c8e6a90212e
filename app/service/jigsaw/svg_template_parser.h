#pragma once

// Reading an SVG jigsaw template: the canvas size from the root viewBox and
// the photo slots marked by ids "slot-N", as clip paths (which win) or as
// shapes, each a path in canvas units with every ancestor's transform.

#include <QList>
#include <QString>
#include <QTransform>

#include <optional>

#include "data/jigsaw/jigsaw_template.h"

namespace zv::jigsaw {

struct SvgTemplateGeometry {
  int width = 1200;
  int height = 1200;
  QList<SvgPhotoSlot> photoSlots;  // sorted by index
};

// None when the text is not well-formed XML, declares a DTD (no entities
// are expanded) or holds malformed path data.
std::optional<SvgTemplateGeometry> parseSvgTemplate(const QString& svgText, int photoCount);

// The size a viewBox text gives (1200 for what cannot be read).
QSize svgViewBoxSize(const QString& viewBox);

// One `transform` attribute; the rightmost function acts first.
QTransform parseSvgTransform(const QString& text);

}  // namespace zv::jigsaw
