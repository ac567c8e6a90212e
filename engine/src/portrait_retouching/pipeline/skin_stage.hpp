#pragma once

// Pieces of the skin stage that the export's GPU resident chain shares:
// the masks and measured values stage B needs, the CPU stage B, the
// skin-tone preset targets, and eye brightening over whichever face
// records the state holds.

#include <span>
#include <optional>
#include <utility>
#include <vector>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/preview/preview_session.hpp"
#include "portrait_retouching/skin/skin_tone_unify.hpp"

namespace zv::pipeline {

// CIELAB (a*, b*) of skin-tone preset 1..8; none for another index.
std::optional<std::pair<float, float>> skin_preset_target(int index);

// The skin preset's per-pixel steps on rows of the image, `mask` their
// skin mask: the pull toward preset `index`'s colour by `degree`, then the
// skin's white balance when temperature or tint is set. Nothing for an
// index without a preset.
void apply_preset_rows(WorkingRgb& rows, std::span<const float> mask, int index, float degree, float temperature,
                       float tint);

// The skin mask (the warped one, flattened) and the body mask with the
// unification values: with a unification degree above 0 the body mask is
// the skin mask less the reshaped faces; otherwise the skin mask itself.
struct StageBMasks {
  std::vector<float> skin;
  std::vector<float> body;
  std::optional<skin_adjustment::SkinUnifyParams> unify;
};
Result<StageBMasks> stage_b_masks(retouch_preview::RetouchState& state, const WorkingRgb& image, FloatMask skin,
                                  float unify_degree);

// Stage B on the CPU with the state's masks.
Result<WorkingRgb> stage_b_cpu(retouch_preview::RetouchState& state, const WorkingRgb& image,
                               const bridge::PortraitRetouchParams& params);

// Eye brightening with the face records of a preview or of an export.
WorkingRgb brighten_state_eyes(const retouch_preview::RetouchState& state, WorkingRgb image, float strength);

// Releases an export state's analysis, warp and smoothing caches (nothing
// for a preview state) and logs "[export] 调色前已释放推理/变形缓存".
void release_inference_caches(retouch_preview::RetouchState& state);

}  // namespace zv::pipeline
