#pragma once

// The colour-grading view of a retouch record: the colour fields copied
// one for one into the grading stages' own struct.

#include "portrait_retouching/color_grading/color_grade_params.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::params {

// Copies every colour field (curves from their flat x, y lists; a trailing
// odd value dropped). Values are taken as given: grading sanitizes its copy.
color_grading::ColorGradeParams color_params_from_retouch(const bridge::PortraitRetouchParams& p);

}  // namespace zv::params
