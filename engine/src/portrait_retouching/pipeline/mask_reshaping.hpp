#pragma once

// The reshaping of faces and hair as it applies to masks: the warp stage
// resamples the image through one displacement field per reshaped face and
// per reshaped hair; a mask built on the unwarped photo follows the new
// outlines by going through the same fields. The fields are held as plane
// warps so that the mask code needs nothing of how a field is stored.

#include <cstddef>
#include <functional>
#include <vector>

#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::pipeline {

// A copy of the plane resampled through one displacement field.
using PlaneWarp = std::function<FloatMask(const FloatMask&)>;

struct MaskReshaping {
  // Indexed like the faces; an empty warp is a face without that field.
  std::vector<PlaneWarp> face_fields;
  std::vector<PlaneWarp> hair_fields;

  bool empty() const;
  // Through every face field, then every hair field, in list order.
  FloatMask apply(FloatMask mask) const;
  // Through face `index`'s face field, then its hair field.
  FloatMask apply_face(std::size_t index, FloatMask mask) const;
  void clear();
};

}  // namespace zv::pipeline
