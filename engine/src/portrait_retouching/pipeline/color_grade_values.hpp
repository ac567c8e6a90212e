#pragma once

// The colour values of a retouch block as the grading stages read them.

#include "portrait_retouching/color_grading/color_grade_params.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::pipeline {

// Copies the colour segment's values; the flat curve lists become points.
color_grading::ColorGradeParams color_grade_values(const bridge::PortraitRetouchParams& p);

}  // namespace zv::pipeline
