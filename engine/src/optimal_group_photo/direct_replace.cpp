/*
 * Replaces a face in a picture with a donor's, either whole or only around the eyes. Both faces
 * are cut into upright square crops of the same side, the donor is matched in colour and blended
 * over the target crop under a weight mask, and the result is pasted back through the target
 * crop's matrices. Direct replacement derives its paste rectangle from the mask weights. The
 * composite functions instead take a given rectangle and crop geometry, and cut the target crop
 * again from pixels that an earlier pass has produced. The first error ends the work and is
 * returned to the caller.
 */
#include "optimal_group_photo/direct_replace.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "live_portrait/paste/fusion_masks.hpp"
#include "optimal_group_photo/face_pose_geom/face_mesh_points.hpp"
#include "optimal_group_photo/fast_fusion/eye_region_mask.hpp"
#include "optimal_group_photo/fast_fusion/eye_similarity.hpp"
#include "optimal_group_photo/fast_fusion/face_blend_mask.hpp"
#include "optimal_group_photo/fast_fusion/row_warps.hpp"
#include "optimal_group_photo/fast_fusion/triangle_affine_warp.hpp"
#include "optimal_group_photo/fusion_landmarks.hpp"
#include "optimal_group_photo/ogp_face_composite/full_face_512.hpp"
#include "optimal_group_photo/ogp_face_composite/harmonize_face_colors.hpp"
#include "optimal_group_photo/ogp_face_composite/poisson_paste.hpp"

namespace zv::optimal_group_photo {

namespace {

using live_portrait::Mat3;
using live_portrait::PasteRoi;

constexpr float kAlignedCropFactor = 2.3f;
// Counted in picture pixels, since it is added after the weight box has been mapped out of the
// crop.
constexpr float kRectMargin = 40.0f;
constexpr uint32_t kMinRectSide = 32;
// Weights up to this value do not widen the paste rectangle, so a faint mask edge cannot blow it
// up.
constexpr float kRectWeight = 0.02f;

// floor/ceil results into u32: below 0 and NaN are 0.
uint32_t to_u32_saturating(double v) {
  // Written as a negation so that NaN fails it too. Both range checks come before the cast,
  // because converting an out-of-range double to an integer is undefined.
  if (!(v > 0.0)) return 0;
  if (v >= double(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return uint32_t(v);
}

// The side rules of one axis after the margins: at least 32 where the
// picture allows, the start inside, the span inside.
void fit_axis(uint32_t& start, uint32_t& span, uint32_t limit) {
  // `limit` must be at least 1, or the subtraction wraps around. With start 90, span 10 and limit
  // 100, the span grows to 32 and the start moves back to 68; with limit 20 the result is the
  // whole axis, start 0 and span 20.
  start = std::min(start, limit - 1);
  span = std::min(span, limit - start);
  if (span < kMinRectSide) {
    span = std::min(limit, kMinRectSide);
    if (uint64_t(start) + span > limit) start = limit - span;
    span = std::min(span, limit - start);
  }
  span = std::max<uint32_t>(span, 1);
}

// What pasting the 512 face within `rect` needs beside the pictures: the
// rows of to_crop, the mask made from the blend weights, the sharpening.
struct RectPaste {
  live_portrait::WarpRows rows;
  live_portrait::FaceMask mask;
  float amount = 0.0f;
};

Result<RectPaste> rect_paste(const Rgb8Image& mask_preview, const Mat3& to_crop, const PasteRoi& rect,
                             float sharpen) {
  // The same rows warp the mask here and the face in the later paste, which keeps the two aligned.
  const auto rows = live_portrait::warp_rows(to_crop);
  auto roi_mask = live_portrait::warp_mask_to_roi(mask_preview, rect.x, rect.y, rect.w, rect.h, rows);
  if (!roi_mask) return roi_mask.error();
  // A sharpening amount that is not finite counts as none; a clamp alone would let NaN through.
  return RectPaste{rows, std::move(*roi_mask), std::isfinite(sharpen) ? std::clamp(sharpen, 0.0f, 1.0f) : 0.0f};
}

// The 512 face pasted into `picture` within `rect`, through the mask made
// from the blend weights.
Result<Rgb8Image> paste_blended(const Rgb8Image& blended, const Rgb8Image& picture, const Rgb8Image& mask_preview,
                                const Mat3& to_crop, const PasteRoi& rect, float sharpen, bool roi_only = false) {
  auto paste = rect_paste(mask_preview, to_crop, rect, sharpen);
  if (!paste) return paste.error();
  if (roi_only)
    return ogp_face_composite::poisson_paste::paste_face_roi_only(blended, picture, paste->rows, paste->mask.view(),
                                                                  rect.x, rect.y, rect.w, rect.h, paste->amount);
  return ogp_face_composite::poisson_paste::paste_face_roi(blended, picture, paste->rows, paste->mask.view(), rect.x,
                                                           rect.y, rect.w, rect.h, paste->amount);
}

// Donor crop warped onto the target crop, colour-matched and blended under
// the full face mask.
struct FullFaceBlend {
  Rgb8Image blended;
  fast_fusion::FaceBlendMask mask;
};

// The donor is warped first, so that colour matching and blending compare pixels at the same place
// in the target crop. The mask is built from the target's landmarks for the same reason. It is
// returned with the picture because callers still need it for the paste, and direct replacement
// also reads its weights.
Result<FullFaceBlend> blend_full_face_crops(const Rgb8Image& donor_crop, const Rgb8Image& target_crop,
                                            const fast_fusion::Landmarks106& donor_lm,
                                            const fast_fusion::Landmarks106& target_lm) {
  auto warped = fast_fusion::piecewise_affine_warp(donor_crop, target_crop, donor_lm, target_lm);
  if (!warped) return warped.error();
  fast_fusion::FaceBlendMask mask = fast_fusion::face_blend_mask(target_lm, std::nullopt);
  auto harmonised = ogp_face_composite::harmonize_face_colors(*warped, target_crop, mask.weights.span());
  if (!harmonised) return harmonised.error();
  auto blended = ogp_face_composite::full_face_512::blend_full_face(target_crop, *harmonised, mask.weights.span());
  if (!blended) return blended.error();
  return FullFaceBlend{std::move(*blended), std::move(mask)};
}

}  // namespace

Status check_face_big_enough(std::span<const affine_transform::Point2f> points, const std::string& label) {
  // Starting from infinities makes an empty point list end with a side of minus infinity, which
  // fails the check below and is reported as 0 pixels. NaN coordinates lose each comparison and
  // are skipped.
  float lx = INFINITY, hx = -INFINITY, ly = INFINITY, hy = -INFINITY;
  for (const auto& p : points) lx = std::min(lx, p.x), hx = std::max(hx, p.x), ly = std::min(ly, p.y), hy = std::max(hy, p.y);
  // The longer side decides: a face 30 wide and 50 high counts as 50.
  const float side = std::max(hx - lx, hy - ly);
  if (side >= kMinReplaceFaceSide) return ok_status();
  return make_error(label + "太小（约 " + std::to_string(std::max(0, int(std::lround(std::isfinite(side) ? side : 0)))) +
                    " 像素宽），无法换脸");
}

// Donor and target go through the same factor, ratio and output side, so their faces take up a
// similar share of the crop whatever their size in the pictures. The result also carries the
// matrices in both directions that later steps rely on.
Result<live_portrait::LpAlignedCrop> aligned_face_crop(const Rgb8Image& image,
                                                       std::span<const affine_transform::Point2f> points) {
  auto rect = live_portrait::crop_rect_from_landmarks(points, kAlignedCropFactor, live_portrait::kCropVerticalRatio);
  if (!rect) return rect.error();
  return live_portrait::crop_rotated_square(image, {rect->cx, rect->cy}, rect->width, rect->roll,
                                            live_portrait::kCropSide);
}

// Applies the full 3×3 matrix. Where the divisor is nearly zero the undivided values are kept,
// which avoids infinite coordinates. Points beyond the 106th are ignored, and missing ones stay at
// the default.
fast_fusion::Landmarks106 points_into_crop(std::span<const affine_transform::Point2f> points, const Mat3& m) {
  fast_fusion::Landmarks106 out{};
  for (std::size_t i = 0; i < out.size() && i < points.size(); ++i) {
    const auto [x, y] = points[i];
    const float u = m[0] * x + m[1] * y + m[2], v = m[3] * x + m[4] * y + m[5], w = m[6] * x + m[7] * y + m[8];
    out[i] = std::fabs(w) > 1e-8f ? affine_transform::Point2f{u / w, v / w} : affine_transform::Point2f{u, v};
  }
  return out;
}

// Finds the box of noticeable weights in the crop, maps it into the picture, adds the margin and
// cuts it to the picture. For example, with scale 2, x offset 100 and columns 100 to 299, x runs
// from 300 to 700 and with margins from 260 to 740; in a picture 600 wide that leaves x 260 and
// width 340.
PasteRoi direct_paste_rect(const fast_fusion::Plane512& weights, const Mat3& from_crop, uint32_t width,
                           uint32_t height) {
  const uint32_t side = fast_fusion::kFrameSide;
  uint32_t cmin = side, cmax = 0, rmin = side, rmax = 0;
  for (uint32_t r = 0; r < side; ++r)
    for (uint32_t c = 0; c < side; ++c)
      if (weights.at(c, r) > kRectWeight) {
        cmin = std::min(cmin, c);
        cmax = std::max(cmax, c);
        rmin = std::min(rmin, r);
        rmax = std::max(rmax, r);
      }
  // `cmin` still at its start value means no weight passed the threshold, so the rectangle comes
  // from the crop's outline instead.
  if (cmin == side) return live_portrait::paste_roi_from_crop(from_crop, kRectMargin, width, height);

  double xmin = std::numeric_limits<double>::infinity(), ymin = xmin, xmax = -xmin, ymax = -xmin;
  // The + 1 takes in the far edge of the last column and row. All four corners are mapped because
  // under a rotation any of them can be the outermost.
  const std::array<std::pair<uint32_t, uint32_t>, 4> corners = {
      {{cmin, rmin}, {cmax + 1, rmin}, {cmin, rmax + 1}, {cmax + 1, rmax + 1}}};
  for (const auto& [cx, cy] : corners) {
    // Only the two upper rows are used, without a divide, so `from_crop` has to be affine.
    const double x = double(from_crop[0]) * cx + double(from_crop[1]) * cy + from_crop[2];
    const double y = double(from_crop[3]) * cx + double(from_crop[4]) * cy + from_crop[5];
    xmin = std::min(xmin, x), xmax = std::max(xmax, x), ymin = std::min(ymin, y), ymax = std::max(ymax, y);
  }
  uint32_t x0 = to_u32_saturating(std::floor(xmin - kRectMargin));
  uint32_t y0 = to_u32_saturating(std::floor(ymin - kRectMargin));
  const uint32_t x1 = std::min(to_u32_saturating(std::ceil(xmax + kRectMargin)), width);
  const uint32_t y1 = std::min(to_u32_saturating(std::ceil(ymax + kRectMargin)), height);
  uint32_t w = x1 > x0 ? x1 - x0 : 0, h = y1 > y0 ? y1 - y0 : 0;
  // Also catches a rectangle that fell wholly outside the picture and has span 0 by now. A start
  // too close to the edge is moved back later by `fit_axis`.
  if (w < kMinRectSide) w = std::min<uint32_t>(width > x0 ? width - x0 : 1, kMinRectSide);
  if (h < kMinRectSide) h = std::min<uint32_t>(height > y0 ? height - y0 : 1, kMinRectSide);
  // Has to come before `fit_axis`, which cannot take a limit of 0.
  if (width == 0 || height == 0) return {0, 0, width, height};
  fit_axis(x0, w, width);
  fit_axis(y0, h, height);
  return {x0, y0, w, h};
}

Result<ReplacedFace> direct_replace_face(const DecodedImage& base, const DecodedImage& donor,
                                         const bridge::FaceDetection& target, const bridge::OgpReplaceOp& op) {
  return direct_replace_face(to_rgb8(base), to_rgb8(donor), target, op);
}

// Landmarks are found in picture coordinates, checked for size, used to cut both crops and then
// moved into them. From there on the work happens in crop coordinates until the paste rectangle is
// computed.
Result<ReplacedFace> direct_replace_face(const Rgb8Image& base_rgb, const Rgb8Image& donor_rgb,
                                         const bridge::FaceDetection& target, const bridge::OgpReplaceOp& op,
                                         bool roi_only) {
  auto target_points = landmarks_106_for_fusion(target, "底图目标脸", base_rgb);
  if (!target_points) return target_points.error();
  auto donor_points = landmarks_106_for_fusion(op.donorFace, "目标人脸", donor_rgb);
  if (!donor_points) return donor_points.error();
  // Measured in the pictures, since the crops bring every face to the same output side and would
  // hide how few pixels it really has.
  if (Status s = check_face_big_enough(*target_points, "底图目标脸"); !s) return s.error();
  if (Status s = check_face_big_enough(*donor_points, "目标人脸"); !s) return s.error();
  auto target_crop = aligned_face_crop(base_rgb, *target_points);
  if (!target_crop) return target_crop.error();
  auto donor_crop = aligned_face_crop(donor_rgb, *donor_points);
  if (!donor_crop) return donor_crop.error();
  const auto target_lm = points_into_crop(*target_points, target_crop->to_crop);
  const auto donor_lm = points_into_crop(*donor_points, donor_crop->to_crop);

  Rgb8Image blended;
  std::optional<fast_fusion::FaceBlendMask> mask;
  if (op.replaceEyesOnly) {
    // Each mesh gets the matrix of its own crop, just like the landmarks above.
    const auto target_mesh = face_pose_geom::face_mesh_points_in_image(base_rgb, target, target_crop->to_crop);
    const auto donor_mesh = face_pose_geom::face_mesh_points_in_image(donor_rgb, op.donorFace, donor_crop->to_crop);
    const auto eyes = fast_fusion::eye_region_mask(donor_lm, target_lm, target_mesh, donor_mesh);
    mask = fast_fusion::face_blend_mask(target_lm, eyes);
    // Here the colours are matched before the warp, on the donor crop as it was cut; the full-face
    // branch warps first and matches afterwards.
    auto harmonised =
        ogp_face_composite::harmonize_face_colors(donor_crop->image, target_crop->image, mask->weights.span());
    if (!harmonised) return harmonised.error();
    // Where the eyes cannot be laid onto each other the target crop stays.
    const auto to_donor = fast_fusion::eye_corner_similarity_transform(donor_lm, target_lm);
    auto warped = fast_fusion::warp_blend_512(target_crop->image, mask->weights, to_donor, *harmonised);
    if (!warped) return warped.error();
    blended = std::move(*warped);
  } else {
    auto full = blend_full_face_crops(donor_crop->image, target_crop->image, donor_lm, target_lm);
    if (!full) return full.error();
    blended = std::move(full->blended);
    mask = std::move(full->mask);
  }
  // The weights lie in the target crop, so `to_image` carries their box out to the picture, while
  // the paste below uses `to_crop` to look up the crop position of picture pixels.
  const PasteRoi rect = direct_paste_rect(mask->weights, target_crop->to_image, base_rgb.width, base_rgb.height);
  auto pasted =
      paste_blended(blended, base_rgb, mask->preview, target_crop->to_crop, rect, op.faceSharpenAmount, roi_only);
  if (!pasted) return pasted.error();
  // The rectangle and `roi_only` travel with the pixels so that the caller can tell which form of
  // result it holds.
  return ReplacedFace{std::move(*pasted), rect, std::nullopt, roi_only};
}

namespace {

// The donor blended over the pass's own face crop, cut again out of its
// result (`source`, whose pixel (0, 0) is the picture's (ox, oy)).
Result<FullFaceBlend> blend_over_pass_crop(const Rgb8Image& source, uint32_t ox, uint32_t oy, const Rgb8Image& donor,
                                           std::span<const affine_transform::Point2f> target_points,
                                           std::span<const affine_transform::Point2f> donor_points,
                                           const live_portrait::LpAlignedCrop& base_crop) {
  // `base_crop` lends only its matrices; its own pixels are not read, as they may predate the
  // pass. The target points stay in whole-picture coordinates even when `source` is just a window,
  // because the offset is applied only in this warp.
  auto target_crop = fast_fusion::perspective_warp_512(base_crop.to_image, source, ox, oy);
  if (!target_crop) return target_crop.error();
  auto donor_crop = aligned_face_crop(donor, donor_points);
  if (!donor_crop) return donor_crop.error();
  const auto target_lm = points_into_crop(target_points, base_crop.to_crop);
  const auto donor_lm = points_into_crop(donor_points, donor_crop->to_crop);
  return blend_full_face_crops(donor_crop->image, *target_crop, donor_lm, target_lm);
}

}  // namespace

Result<Rgb8Image> composite_replaced_face(const Rgb8Image& image, const Rgb8Image& donor,
                                          std::span<const affine_transform::Point2f> target_points,
                                          std::span<const affine_transform::Point2f> donor_points,
                                          const live_portrait::LpAlignedCrop& base_crop, const PasteRoi& roi,
                                          float sharpen_amount, bool roi_only) {
  // The source is the whole picture here, hence the offset (0, 0), and the face is pasted into
  // that same picture.
  auto full = blend_over_pass_crop(image, 0, 0, donor, target_points, donor_points, base_crop);
  if (!full) return full.error();
  return paste_blended(full->blended, image, full->mask.preview, base_crop.to_crop, roi, sharpen_amount, roi_only);
}

// Gives the part of the picture that cutting the 512 crop reads, with a small border. A matrix
// that only shifts x by 100 maps 0.5 and 511.5 to 100.5 and 611.5, so in a wide enough picture x
// runs from 98 to 615. When no sensible part can be worked out, the answer is the whole picture,
// which is larger but still covers it.
PasteRoi pass_crop_footprint(const Mat3& m, uint32_t width, uint32_t height) {
  const PasteRoi whole{0, 0, width, height};
  // Corners bound the area only for an affine matrix, so any other last row gives up at once.
  if (m[6] != 0.0f || m[7] != 0.0f || m[8] != 1.0f) return whole;
  double lo_x = 1e300, lo_y = 1e300, hi_x = -1e300, hi_y = -1e300;
  for (const double u : {0.5, 511.5})
    for (const double v : {0.5, 511.5}) {
      const double px = m[0] * u + m[1] * v + m[2], py = m[3] * u + m[4] * v + m[5];
      // Keeps NaN and infinity away from the clamp and the integer cast below.
      if (!std::isfinite(px) || !std::isfinite(py)) return whole;
      lo_x = std::min(lo_x, px), hi_x = std::max(hi_x, px);
      lo_y = std::min(lo_y, py), hi_y = std::max(hi_y, py);
    }
  const auto clamp_to = [](double v, uint32_t limit) { return uint32_t(std::clamp(v, 0.0, double(limit))); };
  const uint32_t x0 = clamp_to(std::floor(lo_x) - 2, width), y0 = clamp_to(std::floor(lo_y) - 2, height);
  const uint32_t x1 = clamp_to(std::ceil(hi_x) + 3, width), y1 = clamp_to(std::ceil(hi_y) + 3, height);
  // Nothing is left after clamping when the crop lies beside the picture.
  if (x1 <= x0 || y1 <= y0) return whole;
  return {x0, y0, x1 - x0, y1 - y0};
}

// Reads the target face from `window` but pastes into `under`, so the blend needs only a part of
// the pass's result. The window must cover what the crop reads, while `roi` and the matrices of
// `base_crop` refer to the whole picture.
Result<Rgb8Image> composite_replaced_face_onto(const PictureWindow& window, Rgb8Image under, const Rgb8Image& donor,
                                               std::span<const affine_transform::Point2f> target_points,
                                               std::span<const affine_transform::Point2f> donor_points,
                                               const live_portrait::LpAlignedCrop& base_crop, const PasteRoi& roi,
                                               float sharpen_amount) {
  auto full = blend_over_pass_crop(window.pixels, window.x, window.y, donor, target_points, donor_points, base_crop);
  if (!full) return full.error();
  auto paste = rect_paste(full->mask.preview, base_crop.to_crop, roi, sharpen_amount);
  if (!paste) return paste.error();
  // `under` is handed over only here, after the blend and the mask have succeeded, and it is moved
  // to avoid copying a full picture.
  return ogp_face_composite::poisson_paste::paste_face_onto(full->blended, paste->rows, paste->mask.view(), roi.x,
                                                            roi.y, roi.w, roi.h, paste->amount, std::move(under));
}

}  // namespace zv::optimal_group_photo
