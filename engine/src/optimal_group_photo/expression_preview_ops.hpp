#pragma once

// The expression editor's before and after crops (JPEG, the face's paste
// region of its aligned crop, at most 640 pixels long) and the warm-ups the
// group-photo screens call while the photographer chooses: a face's
// landmarks and a photo's preview base.

#include <string>
#include <vector>

#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

// Operation 79. crop_factor not finite → 2.3, else 1.5..2.8.
Result<std::vector<uint8_t>> expression_edit_source_crop_preview(const std::string& path,
                                                                 const bridge::FaceDetection& face, float crop_factor);

// Operation 78: operation 79's bytes at controls.cropFactor when none of the
// thirteen edits is set (NaN counts as set), else the edited region.
Result<std::vector<uint8_t>> expression_edit_crop_preview(const std::string& path, const bridge::FaceDetection& face,
                                                          const bridge::OgpExpressionControls& controls, float sharpen);

// True when any of the thirteen edit controls is not exactly 0.
bool expression_controls_edit(const bridge::OgpExpressionControls& controls);

// Operation 90's replies: the landmarks are cached, and the loaded
// expression set can change faces (or none is loaded yet), or it gives every
// face back as it was, so expression editing, 表情跟随 and the eye and lip
// enhancement leave the photo as it is.
inline constexpr const char* kWarmOk = "ok";
inline constexpr const char* kWarmKeepsPixels = "keep_pixels";

// The loaded expression set keeps every face's pixels
// (live_portrait::chain_keeps_pixels); false without a set or when its
// probe fails (logged).
bool expression_set_keeps_pixels();

// Operation 90: target faces at preview scale, donor faces at full size;
// kWarmOk or kWarmKeepsPixels. Errors: "图像不存在: <path>" (also for a
// folder), the decoders' and the landmarks'.
Result<std::string> warm_lp_landmarks(const std::string& path, const bridge::FaceDetection& face,
                                      bool use_preview_base);

// Operation 91. Errors: "底图不存在: <path>", decode_ogp_preview's.
Result<std::string> warm_preview_base(const std::string& path);

}  // namespace zv::optimal_group_photo
