#pragma once

// On a turned head the landmark model draws the far cheek's contour through
// the far eye, or even inside its outer corner: the warp then carries what
// stood beside the donor's face into that corner, and the face region stops
// short of it. The contour is moved out to pass beside each eye.

#include "optimal_group_photo/fast_fusion/landmark_groups.hpp"

namespace zv::optimal_group_photo::fast_fusion {

// A copy in which every contour point level with an eye lies at least a
// third of that eye's width beyond its outer corner, along the line through
// both eyes' centres. Points level with the corner move all the way, those
// farther up or down by less, and none one and a half eye widths away.
// Faces whose contour already clears their eyes come back unchanged.
Landmarks106 contour_clear_of_eyes(const Landmarks106& landmarks);

}  // namespace zv::optimal_group_photo::fast_fusion
