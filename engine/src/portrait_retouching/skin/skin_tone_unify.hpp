#pragma once

// Body tone unification: the face skin and the body skin of a photo are
// measured, and the body is levelled toward the face's typical luminance
// and turned toward its hue. This file measures; the GPU kernel stage_b and
// the CPU twin (skin_adjust.hpp) apply.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "common/image/working_rgb.hpp"
#include "common/image/masks/face_parsing_masks.hpp"
#include "common/image/working_rgb_masked.hpp"
#include "common/result.hpp"
#include "portrait_retouching/masks/float_mask.hpp"
#include "portrait_retouching/masks/mask_window.hpp"
#include "portrait_retouching/skin/skin_stage_inputs.hpp"

namespace zv::skin_adjustment {

struct SkinUnifyParams {
  float target_y = 0;      // 0..255 display luminance to level toward
  float alpha = 0;         // levelling gain, already × unify_degree
  float gamma = 1.4f;      // exponent of the levelling curve
  float h_mean = 0;        // target hue, degrees 0..360
  float median_y = 0;      // luminance reference of the hue step (= target_y)
  float unify_degree = 0;  // skinToneUnifyBodyDegree
  bool use_face_ref = false;
};

// Median (a bin 0..255 of display luminance) and circular mean hue of the
// faces' skin, pixel-count weighted over every face measured.
struct FaceReference {
  float median = 0;
  float hue = 0;
};

// Skin (class 1) plus nose (class 10) of each face with parsing, warped by
// inputs.warp_face_mask, measured on the image (reduced to at most 1024 a
// side first when `reduced`). None when no face has 100 measured pixels.
std::optional<FaceReference> measure_face_reference(const SkinStageInputs& inputs, const WorkingRgb& image,
                                                    bool reduced);

// The same reference (full size) from each face's skin and nose only:
// `window` gives the image's pixels over a rectangle; `reshape`, when
// given, takes face `index`'s mask through that face's fields as
// warp_face_mask does on the whole image, over the window it then covers.
std::optional<FaceReference> measure_face_reference_in_windows(
    std::span<const bridge::FaceDetection> faces, std::uint32_t width, std::uint32_t height,
    const std::function<Result<WorkingRgb>(const models::ImageRect&)>& window,
    const std::function<MaskWindow(std::size_t index, MaskWindow mask)>& reshape = {});

// The reference as both roads log it.
std::string face_reference_text(const std::optional<FaceReference>& face);

// One face: its own values; several: count-weighted median and circular
// mean hue (the first face's values when the counts sum below 1).
std::optional<FaceReference> combine_face_stats(std::span<const MaskedToneStats> stats);

// 256 bins of truncated display luminance of the pixels whose mask is above
// 20/255, within the mask's box.
struct LumaHistogram {
  std::uint64_t bins[256] = {};
  std::uint64_t count = 0;
};
LumaHistogram masked_luma_histogram(const WorkingRgb& image, const FloatMaskView& mask);

// First bin whose running count reaches count / 2; 0 when none does.
float histogram_median(const LumaHistogram& histogram);

// target_y and alpha from the body histogram (count > 0) and the face
// reference: alpha = clamp(0.4 + share darker than the target, 0.4, 1.2),
// × 1.4 for a body median below 80, else × 1.2 below 100, × degree.
struct LevelTarget {
  float target_y = 0;
  float alpha = 0;
  float body_median = 0;
};
LevelTarget level_target(const LumaHistogram& body, const std::optional<FaceReference>& face, float degree);

// The unification parameters for `unify_mask` (the body skin, image size)
// measured on copies of at most 1024 pixels a side; none when the degree is
// below 0.00001 or the mask selects no pixel. Never fails.
std::optional<SkinUnifyParams> adjust_skin_tone_cpu(const SkinStageInputs& inputs, const WorkingRgb& image,
                                                    const FloatMaskView& unify_mask, float degree);

}  // namespace zv::skin_adjustment
