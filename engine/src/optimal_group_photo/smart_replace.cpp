/*
 * Produces one replaced face for a group photo, as a patch with its rectangle, or pastes it
 * straight into a base picture. The fusion mode picks the route; the smart route takes both faces'
 * landmarks, runs the expression model's pass, and falls back to laying the donor by its 106
 * points when the pass changed nothing. The optional identity stage then looks at the pass's
 * result through a view of base plus patch, finds the face again, maps it to base coordinates and
 * composites the donor's face over it. If the face is not found or that compositing fails, the
 * pass's own result is returned instead.
 */
#include "optimal_group_photo/smart_replace.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/image/crops/face_crop_1024.hpp"
#include "common/image/resample.hpp"
#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "eye_detection/face_eye_state.hpp"
#include "face_cluster/detection.hpp"
#include "live_portrait/chain/expression_edit.hpp"
#include "live_portrait/paste/fusion_masks.hpp"
#include "optimal_group_photo/composition_records.hpp"
#include "optimal_group_photo/face_landmarks_106.hpp"
#include "optimal_group_photo/fusion_landmarks.hpp"

namespace zv::optimal_group_photo {

namespace {

// Longest side of the square given to the detector. A larger search square is shrunk to this, and
// the detections are scaled back afterwards.
constexpr uint32_t kMaxSearchSide = 2048;
constexpr float kRematchScore = 0.5f;

std::string decimals(double v, int n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", n, v);
  return buf;
}

std::string replace_box_text(const bridge::FaceBox& b) {
  return "(" + decimals(b.x, 0) + "," + decimals(b.y, 0) + "," + decimals(b.width, 0) + "," + decimals(b.height, 0) +
         ")";
}

// Converting an out-of-range or NaN double to an integer is undefined, so both ends are handled
// first. The negated comparison sends NaN to 0 together with zero and negative values.
uint32_t saturate_side(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= double(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return uint32_t(v);
}

// NaN passes through std::clamp unchanged, hence the test before it. The limit of 9.0e18 lies
// below the int64 maximum of about 9.22e18, which leaves room for callers to add a 32-bit side
// without overflow.
int64_t round_or_zero(double v) {
  if (std::isnan(v)) return 0;
  return int64_t(std::clamp(std::round(v), -9.0e18, 9.0e18));
}

// Intersection over union. Two 10x10 boxes shifted by 5 along one axis share 50 of 150, giving
// 0.333. Disjoint boxes give 0 through the clamped overlaps, and two empty boxes give 0 through
// the denominator test instead of dividing by zero.
float box_iou(const bridge::FaceBox& a, const bridge::FaceBox& b) {
  const float iw = std::max(0.0f, std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x));
  const float ih = std::max(0.0f, std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y));
  const float inter = iw * ih;
  const float denom = a.width * a.height + b.width * b.height - inter;
  return denom > 1e-6f ? inter / denom : 0.0f;
}

const char* points_word(const LpLandmarks& lm) { return lm.has_203 ? "203点(landmark)" : "106点(106)"; }

// Steps 1-4 of the smart replacement: both faces' cached landmarks, then the
// expression model's pass.
Result<live_portrait::LpPassResult> run_smart_pass(const std::string& base_path, const std::string& donor_path,
                                                   const Rgb8Image& base, const Rgb8Image& donor,
                                                   const bridge::FaceDetection& target,
                                                   const bridge::FaceDetection& donor_face,
                                                   const live_portrait::LpPassWeights& weights,
                                                   bool region_only = false, bool keep_features = true) {
  // The order decides which error a caller sees: target landmarks, donor landmarks, target size,
  // donor size. All four must succeed before the networks run.
  auto target_lm = lp_landmarks_cached(base_path, target, base, "底图目标脸");
  if (!target_lm) return target_lm.error();
  auto donor_lm = lp_landmarks_cached(donor_path, donor_face, donor, "目标人脸");
  if (!donor_lm) return donor_lm.error();
  if (Status s = check_face_big_enough(target_lm->points_106, "底图目标脸"); !s) return s.error();
  if (Status s = check_face_big_enough(donor_lm->points_106, "目标人脸"); !s) return s.error();
  log::info(kOgpLogTarget, std::string("[ogp][lp_landmark] 本次智能替换裁切: 目标=") + points_word(*target_lm) +
                               " 供体=" + points_word(*donor_lm));
  return live_portrait::live_portrait_onnx_pass(base, donor, *target_lm, *donor_lm, weights, region_only,
                                                keep_features);
}

// A pass whose networks moved nothing holds only the target's own face
// through 256 pixels: the donor's own face is laid onto the target by both
// faces' 106 points instead, as the direct replacement lays it, over the
// base's pixels. The result holds the rectangle alone.
Result<ReplacedFace> lay_donor_by_106(const Rgb8Image& base, const Rgb8Image& donor,
                                      const bridge::FaceDetection& target, const bridge::FaceDetection& donor_face,
                                      float sharpen) {
  // A fresh operation is built, so just the donor face and the sharpening carry over; the other
  // fields keep their defaults whatever the caller's own operation holds.
  bridge::OgpReplaceOp direct;
  direct.fusionMode = 1;
  direct.donorFace = donor_face;
  direct.faceSharpenAmount = sharpen;
  auto laid = direct_replace_face(base, donor, target, direct, true);
  if (!laid) return laid.error();
  log::info(kOgpLogTarget, "[ogp] 智能替换: 表情网络未改动人脸，按 106 点贴供体脸 (路径=donor_by_106)");
  return laid;
}

// The smart result without a whole copy of it: the base with the pass's
// patch over its rectangle, cut one rectangle at a time.
struct SmartResult {
  // Both pictures are held by reference: they must outlive this view, and the patch must not be
  // moved away while cuts are still taken.
  const Rgb8Image& base;
  const Rgb8Image& patch;
  live_portrait::PasteRoi roi;

  // Copies the requested part of the base, then overwrites where it meets the patch's rectangle.
  // For x=100, w=50 and a roi starting at 120 and 100 wide, x0=120 and x1=150: 30 pixels go from
  // patch column 0 to output column 20. Output rows are addressed with a stride of w, so the
  // request must lie inside the base.
  Rgb8Image cut(uint32_t x, uint32_t y, uint32_t w, uint32_t h) const {
    Rgb8Image out = crop(base, x, y, w, h);
    const uint32_t x0 = std::max(x, roi.x), y0 = std::max(y, roi.y);
    const uint32_t x1 = std::min(x + w, roi.x + roi.w), y1 = std::min(y + h, roi.y + roi.h);
    // The x0 < x1 test belongs to the loop because a rectangle that misses the patch sideways
    // would make the unsigned width x1 - x0 wrap around.
    for (uint32_t r = y0; r < y1 && x0 < x1; ++r)
      std::copy_n(&patch.data[((std::size_t(r) - roi.y) * patch.width + (x0 - roi.x)) * 3],
                  std::size_t(x1 - x0) * 3, &out.data[((std::size_t(r) - y) * w + (x0 - x)) * 3]);
    return out;
  }
  Rgb8Image whole() const { return cut(0, 0, base.width, base.height); }
};

// The face found again on the smart result with its 106 points where the
// landmark model can add them; the skip cause when it is not found.
struct FoundAgain {
  std::optional<bridge::FaceDetection> face;
  std::string skip_cause;
};

// Detects on a square around the old box, not on the whole picture, then picks the detection that
// overlaps that box best. The returned face is in full picture coordinates. A missing landmark
// model does not fail the search; the caller then has the points made another way.
FoundAgain find_face_again(const SmartResult& picture, const bridge::FaceBox& target) {
  auto detector = model_registry::get_model_handle("face_detection");
  if (!detector || detector->kind != ModelKind::FaceDetection || !detector->slot)
    return {std::nullopt, "人脸检测模型未加载"};
  const SearchSquare sq = identity_search_square(target, picture.base.width, picture.base.height);
  Rgb8Image square = picture.cut(sq.x, sq.y, sq.side, sq.side);
  float s = 1.0f;
  if (sq.side > kMaxSearchSide) {
    square = image_utils::resize(square, kMaxSearchSide, kMaxSearchSide, image_utils::ResizeFilter::Triangle);
    // Factor from the shrunken square back to the picture. A side of 3072 gives 1.5, so a
    // detection at x=1000 in a square starting at x=200 belongs at 1000 * 1.5 + 200 = 1700.
    s = float(sq.side) / float(kMaxSearchSide);
  }
  auto found = face_cluster::detection::detect_faces_in_shared_image(*detector->slot, square, square.width,
                                                                     square.height, kRematchScore);
  if (!found) return {std::nullopt, "智能替换后 SCRFD 检测失败: " + found.message()};
  const float ox = float(sq.x), oy = float(sq.y);
  // Boxes and points are mapped before the match, because the target box they are compared with is
  // in picture coordinates.
  for (auto& f : *found) {
    f.box = {f.box.x * s + ox, f.box.y * s + oy, f.box.width * s, f.box.height * s};
    if (f.landmarks) {
      auto& lm = *f.landmarks;
      for (auto* p : {&lm.leftEye, &lm.rightEye, &lm.nose, &lm.leftMouth, &lm.rightMouth})
        *p = {p->first * s + ox, p->second * s + oy};
      if (lm.densePoints)
        for (auto& p : *lm.densePoints) p = {p.first * s + ox, p.second * s + oy};
    }
  }
  const Rematch match = rematch_face(*found, target);
  if (!match.index) return {std::nullopt, match.skip_cause};
  bridge::FaceDetection face = (*found)[*match.index];
  log::debug(kOgpLogTarget, "[ogp] identity_enhance rematch ok IoU=" + decimals(match.iou, 3) +
                                " anchor=" + replace_box_text(target) + " new=" + replace_box_text(face.box));

  auto landmarks = model_registry::get_model_handle("landmark_106");
  if (!landmarks || landmarks->kind != ModelKind::Landmark106 || !landmarks->slot) {
    log::warn(kOgpLogTarget, "[ogp] identity_enhance: 106 关键点模型未加载，直接替换将尝试现算 106 点");
    return {face, {}};
  }
  // Points derived from the box stand in when the detector returned none, so the enrichment below
  // starts from a face that has landmarks.
  if (!face.landmarks) face.landmarks = eye_detection::box_key_points(face.box);
  // A failed crop or model run keeps the points the face has. The tile is
  // the one crop_face_square_1024 would cut from the whole result.
  if (auto tile = image_utils::face_tile_square(picture.base, face.box)) {
    // The cut tile already begins at the square's corner, so it is read from (0, 0), while the
    // crop record keeps fs.x and fs.y, the square's place in the picture.
    const image_utils::FaceSquare& fs = tile->square;
    if (auto pixels = image_utils::crop_square_to_1024_rgb8(
            picture.cut(fs.x, fs.y, tile->copied_side, tile->copied_side), 0, 0, tile->copied_side)) {
      const image_utils::RoiCrop1024 roi{std::move(*pixels), fs.x, fs.y, fs.side};
      // The model works on a copy, so a run that fails halfway cannot leave the face with partly
      // changed points.
      bridge::FaceDetection enriched = face;
      if (enrich_face_landmarks_106(*landmarks, roi, enriched)) face = std::move(enriched);
    }
  }
  return {face, {}};
}

}  // namespace

// Values other than 1 and 2, zero and negatives included, mean the smart replacement.
ReplaceMethod replace_method(int32_t fusion_mode) {
  if (fusion_mode == 1) return ReplaceMethod::Direct;
  if (fusion_mode == 2) return ReplaceMethod::ExpressionEdit;
  return ReplaceMethod::Smart;
}

// For a 100x100 box at (300,200) in a 1000x800 picture, the enlarged sides are 180, the margin is
// 90 and the side is 2 * (90 + 90) = 360, placed at (170,70) around the centre (350,250). The
// margin never falls below 16. Box sides that are NaN or at most 1 count as 1.
SearchSquare identity_search_square(const bridge::FaceBox& target, uint32_t width, uint32_t height) {
  const double w = target.width > 1.0f ? target.width : 1.0, h = target.height > 1.0f ? target.height : 1.0;
  const double w1 = 1.8 * w, h1 = 1.8 * h;
  const double cx = target.x + w / 2, cy = target.y + h / 2;
  const double margin = std::max(std::max(w1, h1) / 2, 16.0);
  uint32_t side = std::max<uint32_t>(saturate_side(std::ceil(2 * std::max(w1 / 2 + margin, h1 / 2 + margin))), 1);
  // The picture's limit is applied after the minimum of 48, so a picture with a shorter side below
  // 48 gets a square of that side.
  side = std::min({std::max<uint32_t>(side, 48), width, height});
  // Shifts the square inside the picture instead of shrinking it. With side 360, centre 950 and
  // limit 1000, the start of 770 would end at 1130, so it moves back to 640.
  const auto place = [&](double centre, uint32_t limit) {
    int64_t v = std::max<int64_t>(round_or_zero(centre - double(side) / 2), 0);
    if (v + int64_t(side) > int64_t(limit)) v = int64_t(limit) - int64_t(side);
    return uint32_t(std::max<int64_t>(v, 0));
  };
  const uint32_t x0 = place(cx, width), y0 = place(cy, height);
  side = std::min({side, std::max<uint32_t>(width - x0, 1), std::max<uint32_t>(height - y0, 1)});
  return {x0, y0, side};
}

Rematch rematch_face(const std::vector<bridge::FaceDetection>& detections, const bridge::FaceBox& target) {
  Rematch best;
  for (std::size_t i = 0; i < detections.size(); ++i) {
    const float iou = box_iou(detections[i].box, target);
    // The comparison is strict and starts from 0: a detection that does not touch the target never
    // gets an index, and the earlier of two equal ones stays.
    if (iou > best.iou) best.iou = iou, best.index = i;
  }
  // No index means an empty list or no detection overlapping the target; both give the same cause.
  // Below the minimum the index is cleared but the IoU stays readable; an IoU equal to the minimum
  // is accepted.
  if (!best.index) {
    best.skip_cause = "智能替换后未检测到人脸";
  } else if (best.iou < kRematchMinIou) {
    best.skip_cause = "智能替换后重匹配 IoU 过低: " + decimals(best.iou, 3) + " < " + decimals(kRematchMinIou, 3);
    best.index.reset();
  }
  return best;
}

Status paste_patch_into_base(Rgb8Image& base, const Rgb8Image& patch, uint32_t x, uint32_t y) {
  // The sums are made in 64 bits because a 32-bit one could wrap: 4294967290 + 10 would become 4
  // and pass. Every check comes before the first row is written.
  if (uint64_t(x) + patch.width > base.width || uint64_t(y) + patch.height > base.height || !patch.consistent() ||
      !base.consistent())
    return make_error("OGP 贴回失败: The Image's dimensions are either too small or too large");
  const std::size_t row = std::size_t(patch.width) * 3;
  for (uint32_t j = 0; j < patch.height; ++j) {
    std::copy_n(patch.data.data() + j * row, row, base.data.data() + ((std::size_t(y) + j) * base.width + x) * 3);
  }
  return ok_status();
}

// The base is taken by value, changed in place inside the paste rectangle and handed back, so a
// caller that moves it in pays for no second frame.
Result<Rgb8Image> smart_replace_into(const std::string& base_path, const std::string& donor_path, Rgb8Image base,
                                     DecodedImage donor, const bridge::FaceDetection& target_face,
                                     const bridge::FaceDetection& donor_face) {
  live_portrait::LpPassWeights weights;
  weights.expression = 1.0f;
  weights.eye = 0.0f;
  weights.lip = 0.0f;
  weights.sharpen = 0.2f;
  weights.crop_scale = 2.3f;
  const Rgb8Image donor_rgb = to_rgb8(std::move(donor));
  // The region-only pass returns a composite that covers just paste_roi, which is what the paste
  // at the end expects.
  auto pass = run_smart_pass(base_path, donor_path, base, donor_rgb, target_face, donor_face, weights, true);
  if (!pass) return pass.error();
  if (pass->face_unchanged) {
    auto laid = lay_donor_by_106(base, donor_rgb, target_face, donor_face, weights.sharpen);
    if (!laid) return laid.error();
    // Picture and rectangle are replaced together: the paste takes its size from the one and its
    // position from the other.
    pass->composite = std::move(laid->image);
    pass->paste_roi = laid->roi;
  }
  if (Status s = paste_patch_into_base(base, pass->composite, pass->paste_roi.x, pass->paste_roi.y); !s)
    return s.error();
  return base;
}

Result<ReplacedFace> identity_enhance(const std::string& base_path, const DecodedImage& base, const DecodedImage& donor,
                                      const bridge::FaceDetection& target, const bridge::OgpReplaceOp& op) {
  // Tested here as well as in the RGB8 overload, so that an operation without controls is refused
  // before two whole pictures are converted.
  if (replace_method(op.fusionMode) == ReplaceMethod::ExpressionEdit && !op.expressionControls)
    return make_error("表情编辑缺少 expression_controls");
  return identity_enhance(base_path, to_rgb8(base), to_rgb8(donor), target, op);
}

Result<ReplacedFace> identity_enhance(const std::string& base_path, const Rgb8Image& base_rgb,
                                      const Rgb8Image& donor_rgb, const bridge::FaceDetection& target,
                                      const bridge::OgpReplaceOp& op, const EditCaching& caching) {
  const ReplaceMethod method = replace_method(op.fusionMode);
  if (method == ReplaceMethod::Direct) return direct_replace_face(base_rgb, donor_rgb, target, op, true);
  if (method == ReplaceMethod::ExpressionEdit) {
    if (!op.expressionControls) return make_error("表情编辑缺少 expression_controls");
    auto lm = lp_landmarks_cached(base_path, target, base_rgb, "底图目标脸");
    if (!lm) return lm.error();
    // An expression edit works from the target's landmarks and the base alone; the donor picture
    // is not read on this route.
    auto edited = live_portrait::expression_edit({base_path, face_cache_key(target), caching.pixels_key}, base_rgb,
                                                 *lm, live_portrait::controls_from_bridge(*op.expressionControls),
                                                 op.faceSharpenAmount, caching.keep);
    if (!edited) return edited.error();
    std::optional<live_portrait::FaceMask> mask;
    if (!edited->paste_mask.values.empty()) mask = std::move(edited->paste_mask);
    return ReplacedFace{std::move(edited->patch), edited->paste_roi, std::move(mask), true};
  }

  live_portrait::LpPassWeights weights;
  weights.expression = op.expressionWeight;
  weights.eye = op.eyeRetargetWeight;
  weights.lip = op.lipRetargetWeight;
  weights.sharpen = op.faceSharpenAmount;
  weights.crop_scale = op.replaceRange;
  auto pass = run_smart_pass(base_path, op.donorImagePath, base_rgb, donor_rgb, target, op.donorFace, weights, true,
                             caching.keep);
  if (!pass) return pass.error();
  ReplacedFace out;
  out.roi = pass->paste_roi;
  out.roi_only = true;
  // A deferred paste makes its mask again when it is laid, so the mask (12
  // bytes a pixel of the region) is let go before the identity stage cuts
  // its parts.
  const bool defer = caching.defer_paste && !pass->paste_mask.values.empty();
  if (!defer && !pass->paste_mask.values.empty()) out.mask = std::move(pass->paste_mask);
  pass->paste_mask = {};
  // The pass's own result, as its paste when the caller defers it.
  const auto pass_result = [&] {
    if (defer) {
      out.paste = std::move(pass->paste);
    } else {
      out.image = std::move(pass->composite);
    }
    return std::move(out);
  };
  // Leaves before the identity stage, since the donor's own face has already been laid and nothing
  // from the pass is kept.
  if (pass->face_unchanged) return lay_donor_by_106(base_rgb, donor_rgb, target, op.donorFace, op.faceSharpenAmount);
  log::info(kOgpLogTarget, std::string("[ogp] 智能替换: 表情网络的结果") +
                               (op.identityEnhance ? "，随后人脸一致性增强 (路径=pass+identity)" : " (路径=pass)"));
  if (!op.identityEnhance) return pass_result();

  // The identity stage reads the smart result in parts (the search square,
  // the face's tile, the pass's crop): a whole copy of it would cost a frame
  // per face in flight.
  const SmartResult smart{base_rgb, pass->composite, out.roi};
  const FoundAgain again = find_face_again(smart, target.box);
  if (!again.face) {
    log::warn(kOgpLogTarget, "[ogp] identity_enhance: 跳过贴脸，保留智能替换结果；中间图检测失败: " + again.skip_cause);
    return pass_result();
  }
  // A face with its 106 points reads no picture; one without has them made
  // on the whole result.
  const auto& lm = again.face->landmarks;
  const bool has_106 = lm && lm->densePoints && lm->densePoints->size() == 106;
  auto target_points = has_106 ? landmarks_106_for_fusion(*again.face, "底图目标脸(LP后)", base_rgb)
                               : landmarks_106_for_fusion(*again.face, "底图目标脸(LP后)", smart.whole());
  if (!target_points) return target_points.error();
  auto donor_points = landmarks_106_for_fusion(op.donorFace, "目标人脸", donor_rgb);
  if (!donor_points) return donor_points.error();
  // Only the area that the pass's crop reaches in the picture is cut, and its origin travels with
  // it so that positions can stay in picture coordinates.
  const live_portrait::PasteRoi reach = pass_crop_footprint(pass->base_crop.to_image, base_rgb.width, base_rgb.height);
  const Rgb8Image window = smart.cut(reach.x, reach.y, reach.w, reach.h);
  auto pasted = composite_replaced_face_onto({window, reach.x, reach.y}, pass->composite, donor_rgb, *target_points,
                                             *donor_points, pass->base_crop, out.roi, op.faceSharpenAmount);
  if (pasted) {
    out.image = std::move(*pasted);
    // The composited pixels differ from the pass's own paste, so a deferring caller gets pixels
    // here too. The mask was released above and is therefore rebuilt from the paste; without
    // deferral it is already in `out`.
    if (defer) {
      auto mask = live_portrait::paste_mask_of(pass->paste);
      if (!mask) return mask.error();
      out.mask = std::move(*mask);
    }
  } else {
    log::warn(kOgpLogTarget,
              "[ogp] identity_enhance: 跳过贴脸，保留智能替换结果；mask 内直接替换失败: " + pasted.message());
    return pass_result();
  }
  return out;
}

}  // namespace zv::optimal_group_photo
