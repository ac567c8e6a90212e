#pragma once

// The smart replacement: the base face re-rendered in the donor face's pose
// and expression (and optionally its eye and mouth openness), keeping the
// base's own appearance, pasted into a copy of the base photo or into the
// paste region alone.

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "live_portrait/math/crop_geometry.hpp"
#include "live_portrait/paste/face_mask.hpp"
#include "live_portrait/paste/paste_back.hpp"
#include "optimal_group_photo/ogp_statics.hpp"

namespace zv::live_portrait {

inline constexpr const char* kLpPassNotLoadedText = "LivePortrait 未加载：请先进入最佳合照并完成功能模型加载";

struct LpPassWeights {
  float expression = 1.0f;  // not finite: 1, else 0..1
  float eye = 0.0f;         // not finite: 0, else 0..1 halved
  float lip = 0.0f;         // not finite: 0, else 0..1
  float sharpen = 0.0f;     // not finite: 0, else 0..1
  float crop_scale = 2.3f;  // not finite: 2.3; above 10 a percentage; 1.5..2.8
};

LpPassWeights normalise_pass_weights(const LpPassWeights& raw);

struct LpPassResult {
  Rgb8Image composite;  // W × H, or paste_roi.w × paste_roi.h from (paste_roi.x, paste_roi.y)
  LpAlignedCrop base_crop;
  LpAlignedCrop donor_crop;
  FaceMask paste_mask;
  PasteRoi paste_roi;
  float head_pose_l1_deg = 0.0f;
  // What makes the composite's paste region again from the base's pixels.
  FacePaste paste;
  // The generator gave back the base's own crop: the composite holds no
  // change, only the base face through 256 pixels (face_is_enlarged_input).
  bool face_unchanged = false;
};

// Errors: the not-loaded text, then any step's own text; no partial result.
// With region_only the composite is the paste region alone, the same
// pixels without a copy of the photo. Without keep_features the base face's
// appearance features are looked up but not kept.
Result<LpPassResult> live_portrait_onnx_pass(const Rgb8Image& base, const Rgb8Image& donor,
                                             const optimal_group_photo::LpLandmarks& base_landmarks,
                                             const optimal_group_photo::LpLandmarks& donor_landmarks,
                                             const LpPassWeights& weights, bool region_only = false,
                                             bool keep_features = true);

}  // namespace zv::live_portrait
