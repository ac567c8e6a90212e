#pragma once

// The steps expression editing and the smart replacement share: the 512
// aligned crop with its network input and key, the driving keypoints of a
// posed face, and the generated face pasted back into a copy of the photo.

#include <cstdint>
#include <span>

#include "common/image/decoded_image.hpp"
#include "common/inference/onnx_session.hpp"
#include "common/result.hpp"
#include "live_portrait/chain/lp_session.hpp"
#include "live_portrait/math/crop_geometry.hpp"
#include "live_portrait/math/keypoint_math.hpp"
#include "live_portrait/paste/face_mask.hpp"
#include "live_portrait/paste/paste_back.hpp"

namespace zv::live_portrait {

struct PreparedCrop {
  LpAlignedCrop crop;  // 512 × 512
  FloatTensor input;   // [1, 3, 256, 256]
  std::uint64_t key = 0;
};

// The crop of a square with the given centre and side, turned by `roll`;
// input and key are filled by add_network_input.
Result<PreparedCrop> cut_crop(const Rgb8Image& image, const LpCropRect& rect, float roll);
void add_network_input(PreparedCrop& crop);
// Both steps.
Result<PreparedCrop> prepare_crop(const Rgb8Image& image, const LpCropRect& rect, float roll);

// s × (X · R) + t per keypoint of X [1, K, 3]; t's missing values are 0.
FloatTensor posed_keypoints(const FloatTensor& x, const Rotation3& r, float scale, std::span<const float> t);

struct PastedFace {
  Rgb8Image composite;
  FaceMask paste_mask;
  // The generated face and how it went in: enough to make the region again.
  FacePaste paste;
  PasteRoi paste_roi;
  PasteRoi tight_roi;
  uint32_t face_width = 0, face_height = 0;
  // The generator gave back its input crop (face_is_enlarged_input): the
  // composite is the photo's own face after a trip through 256 pixels.
  bool face_unchanged = false;
};

// Whole milliseconds of the three steps, for the pass's trace.
struct RenderTimes {
  long long stitching_ms = 0, generator_ms = 0, paste_ms = 0;
};

// Stitches the driving keypoints, generates the face from the crop's
// features and pastes it into a copy of `image` through the crop's region
// (margin 2), sharpened by `sharpen` (not finite as 0). With region_only
// the composite is the paste region alone (paste_roi.w × paste_roi.h).
// Takes the features (8 MiB) to let them go once the face is generated,
// before the paste's own buffers are made.
Result<PastedFace> stitch_generate_paste(const LpModelSet& set, const PreparedCrop& crop, FloatTensor feature,
                                         const FloatTensor& kp_source, FloatTensor kp_driving, const Rgb8Image& image,
                                         float sharpen, RenderTimes* times = nullptr, bool region_only = false);

}  // namespace zv::live_portrait
