/*
 * Renders a donor face as a layer lying over a rectangle of the base photo. Landmarks of both
 * faces give two matrices, from base to crop and from donor to crop, into crops of the same size
 * and framing. The donor is warped into its crop, and the rectangle is then filled by sending its
 * base pixels through the base matrix into that crop. Errors from any step are handed back
 * unchanged.
 */
#include "optimal_group_photo/replace_op_layer.hpp"

#include <cmath>

#include "common/image/image_decode.hpp"
#include "live_portrait/chain/lp_landmark.hpp"
#include "live_portrait/paste/paste_back.hpp"
#include "optimal_group_photo/composition_records.hpp"
#include "optimal_group_photo/fusion_landmarks.hpp"
#include "utils/affine_transform.hpp"

namespace zv::optimal_group_photo {

namespace {

// The one fusionMode treated as direct; any other value, 0 and 2 alike, takes the refined points
// and the replaceRange factor.
constexpr int32_t kDirectMode = 1;
// Shared by both crop matrices and the warp's output size, which have to agree for a crop pixel to
// mean the same spot in both faces.
constexpr int kReferenceSide = 512;

// The points the crop of one face is cut by: 106 for direct replacement,
// else the 203-point refinement when it is valid.
Result<std::vector<affine_transform::Point2f>> reference_points(const bridge::OgpReplaceOp& op,
                                                                const bridge::FaceDetection& face,
                                                                std::string_view label, const Rgb8Image& image) {
  Result<Points106> lm106 = landmarks_106_for_fusion(face, label, image);
  if (!lm106) return lm106.error();
  if (op.fusionMode == kDirectMode) return std::move(*lm106);
  LpLandmarks lp = live_portrait::refine_crop_landmarks(std::move(*lm106), label, image);
  // A refinement without 203 valid points is no error: the 106 points moved into it come back out
  // and are used instead.
  if (lp.has_203) return std::move(lp.points_203);
  return std::move(lp.points_106);
}

Result<live_portrait::Mat3> reference_crop_matrix(std::span<const affine_transform::Point2f> points, float factor) {
  Result<live_portrait::LpCropRect> rect =
      live_portrait::crop_rect_from_landmarks(points, factor, live_portrait::kCropVerticalRatio);
  if (!rect) return rect.error();
  // Built from the rectangle's centre, width and roll, so two faces of different size and tilt end
  // up aligned in their crops.
  return live_portrait::crop_matrix(rect->cx, rect->cy, rect->width, rect->roll, kReferenceSide);
}

}  // namespace

// Depends on the operation and not on a face, so target and donor are framed alike. A replaceRange
// of 60 gives 2.28 in mode 0 and is ignored in mode 1, which gives 2.3.
float reference_crop_factor(const bridge::OgpReplaceOp& op) {
  if (op.fusionMode == kDirectMode) return live_portrait::kDefaultCropFactor;
  return live_portrait::crop_factor_with_percent(op.replaceRange);
}

Result<ReplaceOpLayer> paste_donor_crop(const Rgb8Image& donor, const live_portrait::Mat3& donor_to_crop,
                                        const live_portrait::Mat3& base_to_crop, int32_t roi_x, int32_t roi_y,
                                        uint32_t roi_width, uint32_t roi_height) {
  const double base_det = double(base_to_crop[0]) * base_to_crop[4] - double(base_to_crop[1]) * base_to_crop[3];
  // Written as a negated >= so that a NaN determinant is refused together with a zero one.
  if (!(std::fabs(base_det) >= 1e-10)) return make_error("无法创建投影矩阵");
  const affine_transform::Affine d = {donor_to_crop[0], donor_to_crop[1], donor_to_crop[2],
                                      donor_to_crop[3], donor_to_crop[4], donor_to_crop[5]};
  Result<Rgb8Image> crop = affine_transform::warp_affine_rgb8(donor, d, kReferenceSide, kReferenceSide, {0, 0, 0});
  if (!crop) return crop.error();
  // The paste reads integer rectangle pixels; a rectangle left of or above
  // the photo is shifted into the matrix.
  const live_portrait::WarpRows b = {base_to_crop[0], base_to_crop[1],
                                     base_to_crop[2] + base_to_crop[0] * float(std::min(roi_x, 0)) +
                                         base_to_crop[1] * float(std::min(roi_y, 0)),
                                     base_to_crop[3], base_to_crop[4],
                                     base_to_crop[5] + base_to_crop[3] * float(std::min(roi_x, 0)) +
                                         base_to_crop[4] * float(std::min(roi_y, 0))};
  ReplaceOpLayer layer;
  // Sized and zeroed before the call below, which marks the pixels it fills through this buffer;
  // the rest stay 0.
  layer.coverage.assign(size_t(roi_width) * roi_height, 0.0f);
  // With roi_x = -4 the origin passed is 0 and the matrix carries the -4, so patch pixel 4 reads
  // photo column 0 and pixels 0 to 3 lie outside the photo.
  Result<Rgb8Image> patch = live_portrait::warp_large_face_to_paste_roi(
      *crop, uint32_t(std::max(roi_x, 0)), uint32_t(std::max(roi_y, 0)), roi_width, roi_height, b, layer.coverage);
  if (!patch) return patch.error();
  layer.patch = std::move(*patch);
  return layer;
}

Result<ReplaceOpLayer> render_replace_op_layer(const bridge::OgpReplaceOp& op, const Rgb8Image& base, float sx,
                                               float sy, int32_t roi_x, int32_t roi_y, uint32_t roi_width,
                                               uint32_t roi_height) {
  Result<DecodedImage> decoded = image_utils::open_image(op.donorImagePath);
  if (!decoded) return decoded.error();
  const Rgb8Image donor = to_rgb8(*decoded);
  // Overwriting the result with an error frees the decoded picture; donor already holds its own
  // RGB pixels, and one copy is enough while rendering.
  decoded = make_error("");
  return render_replace_op_layer(op, donor, base, sx, sy, roi_x, roi_y, roi_width, roi_height);
}

Result<ReplaceOpLayer> render_replace_op_layer(const bridge::OgpReplaceOp& op, const Rgb8Image& donor,
                                               const Rgb8Image& base, float sx, float sy, int32_t roi_x, int32_t roi_y,
                                               uint32_t roi_width, uint32_t roi_height) {
  // The target alone is scaled, since base may be a reduced picture: with sx = 0.5, x = 3000
  // becomes 1500. The donor face already fits the donor's own pixels.
  const bridge::FaceDetection target = scale_face(op.targetFace, sx, sy);
  const float factor = reference_crop_factor(op);
  auto base_points = reference_points(op, target, "底图目标脸", base);
  if (!base_points) return base_points.error();
  auto donor_points = reference_points(op, op.donorFace, "目标人脸", donor);
  if (!donor_points) return donor_points.error();
  Result<live_portrait::Mat3> b = reference_crop_matrix(*base_points, factor);
  if (!b) return b.error();
  Result<live_portrait::Mat3> d = reference_crop_matrix(*donor_points, factor);
  if (!d) return d.error();
  return paste_donor_crop(donor, *d, *b, roi_x, roi_y, roi_width, roi_height);
}

}  // namespace zv::optimal_group_photo
