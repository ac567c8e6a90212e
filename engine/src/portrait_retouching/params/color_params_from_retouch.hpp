#pragma once

// The colour-grading view of a retouch record: the colour fields copied
// one for one into the grading stages' own struct.

#include "portrait_retouching/color_grading/color_grade_params.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::params {

// Copies every colour field (curves from their flat x, y lists; a trailing
// odd value dropped). Values are taken as given: grading sanitizes its copy.
color_grading::ColorGradeParams color_params_from_retouch(const bridge::PortraitRetouchParams& p);

// True when the record's tone curves change nothing: the four amounts below
// 1e-5 in magnitude and every point list the identity (0, 0)–(1, 1). The
// splits are not looked at.
bool curves_are_neutral(const bridge::PortraitRetouchParams& p);

}  // namespace zv::params
