#pragma once

// Brow thickness: every pixel near a brow takes its colour from a point
// whose distance from the brow's centre line is divided by a factor between
// 0.58 and 1.62. Works in place on the warp stage's current image.

#include <span>

#include "common/image/working_rgb.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::pipeline {

// Faces without parsing maps, either brow class, 106 landmarks or a brow
// frame are left alone. Parsing class 3 (the brow over the eye of
// landmarks 33 … 42, which eyeSizeLeft moves) pairs with `left`, class 2
// with `right`.
void brow_thickness_warp(WorkingRgb& image, std::span<const bridge::FaceDetection> faces, float left, float right);

}  // namespace zv::pipeline
