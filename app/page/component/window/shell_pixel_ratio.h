#pragma once

namespace zv {

// Device pixel ratio of the shell window's screen; 1 before the shell exists.
double shellPixelRatio();

}  // namespace zv
