#pragma once

// Direct face replacement: the donor's own face warped onto the target in
// the aligned 512 crops, colour-matched, blended under the face mask and
// pasted back; and the same paste of the donor over the face a smart
// replacement has just generated (the identity paste).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "live_portrait/math/crop_geometry.hpp"
#include "live_portrait/paste/face_mask.hpp"
#include "live_portrait/paste/paste_back.hpp"
#include "optimal_group_photo/fast_fusion/landmark_groups.hpp"
#include "optimal_group_photo/fast_fusion/plane512.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

// One replaced face: the picture with it, the rectangle that may have
// changed and, for the expression model's results, the paste's mask.
struct ReplacedFace {
  Rgb8Image image;
  live_portrait::PasteRoi roi;
  std::optional<live_portrait::FaceMask> mask;
  // `image` holds the rectangle's pixels only (roi.w × roi.h).
  bool roi_only = false;
  // Set instead of `image` and `mask` when the caller asked for the paste
  // to be made later (EditCaching::defer_paste).
  std::optional<live_portrait::FacePaste> paste;
};

// A face whose 106 points span fewer pixels than this cannot be laid into
// (or cut from) a 512 crop: it would be enlarged twentyfold.
inline constexpr float kMinReplaceFaceSide = 24.0f;
// Error label + "太小（约 N 像素宽），无法换脸" for such a face.
Status check_face_big_enough(std::span<const affine_transform::Point2f> points, const std::string& label);

// The 512 crop of a face from its 106 points at crop factor 2.3, whatever
// the operation's replace range. Errors: the geometry's and the warp's.
Result<live_portrait::LpAlignedCrop> aligned_face_crop(const Rgb8Image& image,
                                                       std::span<const affine_transform::Point2f> points);

// Points of the picture carried by `to_crop` (divided by w where |w| > 1e-8).
fast_fusion::Landmarks106 points_into_crop(std::span<const affine_transform::Point2f> points,
                                           const live_portrait::Mat3& to_crop);

// The picture rectangle of a direct replacement: the box of the weights
// above 0.02 mapped by from_crop, 40 pixels around, each side at least 32
// where the picture allows, inside the picture; the whole crop's region
// when no weight is above 0.02.
live_portrait::PasteRoi direct_paste_rect(const fast_fusion::Plane512& weights, const live_portrait::Mat3& from_crop,
                                          uint32_t width, uint32_t height);

// fusion_mode 1. `target` is scaled to `base`; the donor face is
// op.donorFace in `donor`. No mask in the result. Errors: the landmarks',
// the crops', the colour match's, the ROI mask's and the paste's.
Result<ReplacedFace> direct_replace_face(const DecodedImage& base, const DecodedImage& donor,
                                         const bridge::FaceDetection& target, const bridge::OgpReplaceOp& op);
// The same on pictures already in RGB8, without copying them; with
// roi_only the result holds the rectangle alone.
Result<ReplacedFace> direct_replace_face(const Rgb8Image& base, const Rgb8Image& donor,
                                         const bridge::FaceDetection& target, const bridge::OgpReplaceOp& op,
                                         bool roi_only = false);

// The donor pasted over the smart replacement's face inside the pass's
// rectangle; base_crop is the pass's crop of the target. A new picture of
// `image`'s size, or with roi_only the rectangle alone.
Result<Rgb8Image> composite_replaced_face(const Rgb8Image& image, const Rgb8Image& donor,
                                          std::span<const affine_transform::Point2f> target_points,
                                          std::span<const affine_transform::Point2f> donor_points,
                                          const live_portrait::LpAlignedCrop& base_crop,
                                          const live_portrait::PasteRoi& roi, float sharpen_amount,
                                          bool roi_only = false);

// Pixels of a picture from its (x, y) on.
struct PictureWindow {
  const Rgb8Image& pixels;
  uint32_t x = 0, y = 0;
};

// The picture rectangle the 512 crop of `to_image` samples, two pixels
// around, inside a width × height picture; the whole picture for a matrix
// that is not affine or not finite.
live_portrait::PasteRoi pass_crop_footprint(const live_portrait::Mat3& to_image, uint32_t width, uint32_t height);

// composite_replaced_face's rectangle for a caller that holds the smart
// replacement's result only in parts: `window` covers the pass's crop
// (what it misses samples black), `under` is the result's pixels in `roi`.
Result<Rgb8Image> composite_replaced_face_onto(const PictureWindow& window, Rgb8Image under, const Rgb8Image& donor,
                                               std::span<const affine_transform::Point2f> target_points,
                                               std::span<const affine_transform::Point2f> donor_points,
                                               const live_portrait::LpAlignedCrop& base_crop,
                                               const live_portrait::PasteRoi& roi, float sharpen_amount);

}  // namespace zv::optimal_group_photo
