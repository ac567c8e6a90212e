// The retouch tools of the group-photo page and the eraser's protection
// regions, as the detail controller holds them.
#pragma once

#include "data/optimal_group_photo/ogp_eraser_protection_region.h"

namespace zv::ogp {

enum class OgpRetouchTool { select, cloneStamp, eraser, blur, aiInpaint };

// Brush ranges the controller keeps its settings in.
inline constexpr double kOgpBrushRadiusRelMin = 0.001;
inline constexpr double kOgpBrushRadiusRelMax = 0.12;
inline constexpr double kOgpBrushRadiusPxMin = 2;
inline constexpr double kOgpBrushRadiusPxMax = 512;
inline constexpr double kOgpBrushOpacityMin = 0.05;

}  // namespace zv::ogp
