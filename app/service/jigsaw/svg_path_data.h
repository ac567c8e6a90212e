#pragma once

// SVG path data ("M10 10 h20 a5 5 0 0 1 5 5 z" and the rest of the
// grammar, absolute and relative, arcs as cubic curves) into a path.

#include <QPainterPath>
#include <QString>

#include <optional>

namespace zv::jigsaw {

// None when the data is malformed.
std::optional<QPainterPath> parseSvgPathData(const QString& data);

}  // namespace zv::jigsaw
