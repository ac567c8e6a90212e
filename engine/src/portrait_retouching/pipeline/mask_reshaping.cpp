/*
 * Sends a mask through the stored displacement fields, faces before hair, each field resampling
 * the result of the one before, and passes over empty fields.
 */
#include "portrait_retouching/pipeline/mask_reshaping.hpp"

#include <utility>

namespace zv::pipeline {

namespace {

bool any(const std::vector<PlaneWarp>& fields) {
  for (const PlaneWarp& f : fields)
    if (f) return true;
  return false;
}

}  // namespace

bool MaskReshaping::empty() const { return !any(face_fields) && !any(hair_fields); }

FloatMask MaskReshaping::apply(FloatMask mask) const {
  for (const auto* list : {&face_fields, &hair_fields})
    for (const PlaneWarp& f : *list)
      if (f) mask = f(mask);
  return mask;
}

FloatMask MaskReshaping::apply_face(std::size_t index, FloatMask mask) const {
  // The two lists may differ in length; an index past the end of one counts as no field there.
  for (const auto* list : {&face_fields, &hair_fields})
    if (index < list->size() && (*list)[index]) mask = (*list)[index](mask);
  return mask;
}

void MaskReshaping::clear() {
  face_fields.clear();
  hair_fields.clear();
}

}  // namespace zv::pipeline
