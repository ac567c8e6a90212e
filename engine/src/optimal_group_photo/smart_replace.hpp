#pragma once

// One replace operation made into one replaced face, by its fusion mode:
// 1 direct replacement, 2 expression edit of the target itself, anything
// else the smart replacement (the expression model re-poses the donor face
// onto the target), optionally followed by the identity stage, which finds
// the new face again and pastes the donor's own face over it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "live_portrait/chain/smart_replace_pass.hpp"
#include "optimal_group_photo/direct_replace.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

enum class ReplaceMethod { Smart, Direct, ExpressionEdit };
ReplaceMethod replace_method(int32_t fusion_mode);

// `base` at the working size with `target` scaled to it; `donor` the donor
// photo at full size. Errors: "表情编辑缺少 expression_controls" (before any
// landmark work), the landmarks', the pass's, the edit's, the direct
// replacement's; a failed identity stage keeps the smart result. A smart
// pass whose networks gave the target's crop back is not used: the donor is
// laid by the 106 points as the direct replacement lays it.
Result<ReplacedFace> identity_enhance(const std::string& base_path, const DecodedImage& base, const DecodedImage& donor,
                                      const bridge::FaceDetection& target, const bridge::OgpReplaceOp& op);
// How an expression edit or a smart replacement uses the expression caches:
// `keep` the edit's result and the face's features for later calls; `pixels_key`, lp_image_key of the
// base when the caller hashed it once for all its faces.
// `defer_paste`: a smart replacement that comes out as the expression
// pass's own paste returns that paste (ReplacedFace::paste) instead of its
// pixels and mask, for a caller that holds many faces before laying them.
struct EditCaching {
  bool keep = true;
  std::optional<uint64_t> pixels_key;
  bool defer_paste = false;
};

// The same on pictures already in RGB8, without copying them. A direct
// replacement and a smart one come back as their rectangle alone (roi_only).
Result<ReplacedFace> identity_enhance(const std::string& base_path, const Rgb8Image& base, const Rgb8Image& donor,
                                      const bridge::FaceDetection& target, const bridge::OgpReplaceOp& op,
                                      const EditCaching& caching = {});

// The smart replacement at the application's default weights, without the
// identity stage, pasted into `base` itself; faces in their own pictures'
// coordinates.
Result<Rgb8Image> smart_replace_into(const std::string& base_path, const std::string& donor_path, Rgb8Image base,
                                     DecodedImage donor, const bridge::FaceDetection& target_face,
                                     const bridge::FaceDetection& donor_face);

// Copies `patch` into `base` at (x, y). Error "OGP 贴回失败: " + the
// dimension text when it does not fit; base unchanged then.
Status paste_patch_into_base(Rgb8Image& base, const Rgb8Image& patch, uint32_t x, uint32_t y);

// The face found again on the smart result: the first detection with the
// strictly largest IoU with the target box, or why there is none.
struct Rematch {
  std::optional<std::size_t> index;
  float iou = 0.0f;
  std::string skip_cause;  // set when index is empty
};
inline constexpr float kRematchMinIou = 0.2f;
Rematch rematch_face(const std::vector<bridge::FaceDetection>& detections, const bridge::FaceBox& target);

// The square searched on the smart result: the target box enlarged 1.8
// times, with its margin, at least 48 and at most the picture.
struct SearchSquare {
  uint32_t x = 0, y = 0, side = 0;
};
SearchSquare identity_search_square(const bridge::FaceBox& target, uint32_t width, uint32_t height);

}  // namespace zv::optimal_group_photo
