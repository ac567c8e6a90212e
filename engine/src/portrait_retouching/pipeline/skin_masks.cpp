/*
 * Builds the skin and face-protect masks at image size and hands them out warped by the current
 * reshaping. A call first fills the unwarped cache if it is empty, then derives the result from
 * it, so the state is modified even though callers just ask for a mask. The skin steps reach these
 * functions through callbacks bundled into one input struct.
 */
#include "portrait_retouching/pipeline/skin_masks.hpp"

#include <utility>
#include <vector>

#include "portrait_retouching/masks/face_protect_mask.hpp"
#include "portrait_retouching/masks/mask_reduce.hpp"

namespace zv::pipeline {

Result<FloatMask> skin_seg_to_image_size(const FloatTensor& skin_seg, uint32_t width, uint32_t height) {
  return mask_utils::mask_to_image_size(mask_utils::model_array(skin_seg), width, height);
}

Result<mask_utils::ImageSizeMaskRows> skin_seg_rows(const FloatTensor& skin_seg, uint32_t width, uint32_t height) {
  return mask_utils::ImageSizeMaskRows::make(mask_utils::model_array(skin_seg), width, height);
}

Result<FloatMask> warped_skin_mask(std::optional<FloatMask>& cache, const std::optional<FloatTensor>& skin_seg,
                                   const MaskReshaping& reshaping, uint32_t width, uint32_t height) {
  // A filled cache is served without looking at the width, height or segmentation passed, so it
  // has to be reset before a mask of another size is wanted.
  if (!cache) {
    if (!skin_seg) return make_error("无 skin_mask");
    auto mask = skin_seg_to_image_size(*skin_seg, width, height);
    if (!mask) return mask.error();
    cache = std::move(*mask);
  }
  if (reshaping.empty()) return *cache;
  return reshaping.apply(*cache);
}

Result<FloatMask> warped_skin_mask(retouch_preview::RetouchState& state, uint32_t width, uint32_t height) {
  return warped_skin_mask(state.skin_mask, state.inference.precompute.skin_seg, state.reshaping, width, height);
}

std::optional<FloatMask> warped_face_protect_mask(retouch_preview::RetouchState& state, uint32_t width,
                                                  uint32_t height) {
  if (!state.face_protect_mask)
    state.face_protect_mask = mask_utils::face_protect_mask(state.inference.faces, width, height);
  // An absent mask leaves the cache empty, so the next call tries to build it again.
  if (!state.face_protect_mask) return std::nullopt;
  return state.reshaping.apply(*state.face_protect_mask);
}

skin_adjustment::SkinStageInputs skin_inputs(retouch_preview::RetouchState& state) {
  skin_adjustment::SkinStageInputs in;
  // The callbacks hold a reference to the state, so they see reshaping set after this call.
  in.warped_skin_mask = [&state](uint32_t w, uint32_t h) { return warped_skin_mask(state, w, h); };
  in.warped_face_protect_mask = [&state](uint32_t w, uint32_t h) { return warped_face_protect_mask(state, w, h); };
  in.faces = state.inference.faces;
  if (!state.reshaping.empty())
    in.warp_face_mask = [&state](std::size_t i, FloatMask m) { return state.reshaping.apply_face(i, std::move(m)); };
  return in;
}

}  // namespace zv::pipeline
