// The retouch tools of the group-photo page and the eraser's protection
// regions, as the detail controller holds them.
#pragma once

#include <QRectF>

namespace zv::ogp {

enum class OgpRetouchTool { select, cloneStamp, eraser, blur, aiInpaint };
enum class OgpEraserProtectionShape { rect, ellipse };

// An area the eraser leaves alone; for an ellipse, its bounding rectangle.
// In the coordinates the screen hands in. Kept in memory only.
struct OgpEraserProtectionRegion {
  int id = 0;
  OgpEraserProtectionShape shape = OgpEraserProtectionShape::rect;
  QRectF rect;
  bool operator==(const OgpEraserProtectionRegion&) const = default;
};

// Brush ranges the controller keeps its settings in.
inline constexpr double kOgpBrushRadiusRelMin = 0.001;
inline constexpr double kOgpBrushRadiusRelMax = 0.12;
inline constexpr double kOgpBrushRadiusPxMin = 2;
inline constexpr double kOgpBrushRadiusPxMax = 512;
inline constexpr double kOgpBrushOpacityMin = 0.05;

}  // namespace zv::ogp
