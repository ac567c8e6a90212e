/*
 * Builds the picture of one rectangle in a fixed order: decode the region of the base, fuse the
 * face replacements into it, paint the strokes over that, then pack the pixels. Replacement ops
 * arrive in picture pixels and only need the region's corner subtracted, while strokes arrive in
 * preview pixels and are scaled first. The first step that fails ends the work with its error.
 */
#include "optimal_group_photo/inpaint_fusion_roi.hpp"

#include <algorithm>
#include <cmath>

#include "api/operation_registry.hpp"
#include "common/image/packed_rgba.hpp"
#include "common/image/region_decode.hpp"
#include "common/saturating_cast.hpp"
#include "optimal_group_photo/clone_stamp.hpp"
#include "optimal_group_photo/fusion_drivers.hpp"

namespace zv::optimal_group_photo {

namespace {

void shift_point(bridge::F32Pair& p, float dx, float dy) {
  p.first -= dx;
  p.second -= dy;
}

// The target face moved into region pixels; everything else unchanged.
std::vector<bridge::OgpReplaceOp> ops_in_region(std::vector<bridge::OgpReplaceOp> ops, uint32_t x0, uint32_t y0) {
  const float dx = float(x0), dy = float(y0);
  for (bridge::OgpReplaceOp& op : ops) {
    op.targetFace.box.x -= dx;
    op.targetFace.box.y -= dy;
    // Without landmarks only the box has to move; the dense points are part of the landmarks and
    // optional in turn.
    if (!op.targetFace.landmarks) continue;
    bridge::FaceLandmark& l = *op.targetFace.landmarks;
    for (bridge::F32Pair* p : {&l.leftEye, &l.rightEye, &l.nose, &l.leftMouth, &l.rightMouth}) shift_point(*p, dx, dy);
    if (l.densePoints)
      for (bridge::F32Pair& p : *l.densePoints) shift_point(p, dx, dy);
  }
  return ops;
}

// A preview side below 1 or NaN counts as 1, so the division stays defined. A work side of 96 on a
// preview of 48 gives 2.
float preview_factor(uint32_t work, float preview) {
  const float side = std::isnan(preview) ? 1.0f : std::max(1.0f, preview);
  return float(work) / side;
}

std::vector<bridge::OgpCloneStampStroke> strokes_in_region(const std::vector<bridge::OgpCloneStampStroke>& strokes,
                                                           float fx, float fy, uint32_t x0, uint32_t y0) {
  std::vector<bridge::OgpCloneStampStroke> out;
  out.reserve(strokes.size());
  for (const bridge::OgpCloneStampStroke& s : strokes) {
    bridge::OgpCloneStampStroke t = s;
    clone_stamp::map_stroke_regions(t, fx, fy, float(x0), float(y0));
    // One radius cannot follow two factors, so it takes their mean: radius 2 with factors 2 and 2
    // becomes 4. It starts from the unmapped stroke, so nothing done to the copy's radius counts
    // twice.
    t.brushRadius = s.brushRadius * (fx + fy) / 2.0f;
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

RoiRect roi_pixels(const bridge::OgpRectF& roi) {
  RoiRect r;
  r.x = saturate_u32(std::floor(roi.x));
  r.y = saturate_u32(std::floor(roi.y));
  // The lower limit is applied after saturating, so a negative or NaN size, which saturates to 0,
  // also ends as 1.
  r.width = std::max<uint32_t>(1, saturate_u32(std::ceil(roi.width)));
  r.height = std::max<uint32_t>(1, saturate_u32(std::ceil(roi.height)));
  return r;
}

Result<bridge::OgpInpaintFusionRoiResult> prepare_inpaint_fusion_roi(
    std::string base_path, std::string original_path, uint32_t work_width, uint32_t work_height, float preview_width,
    float preview_height, bridge::OgpRectF roi, std::vector<bridge::OgpReplaceOp> ops,
    std::vector<bridge::OgpCloneStampStroke> strokes) {
  const RoiRect r = roi_pixels(roi);
  Result<image_utils::InpaintRoi> region = image_utils::decode_jpeg_roi_for_inpaint(base_path, r.x, r.y, r.width, r.height);
  if (!region) return region.error();
  Rgb8Image image = std::move(region->image);

  if (!ops.empty()) {
    Result<Rgb8Image> fused = fuse_region(std::move(image), ops_in_region(std::move(ops), r.x, r.y), base_path);
    if (!fused) return fused.error();
    image = std::move(*fused);
  }

  if (!strokes.empty()) {
    std::optional<Rgb8Image> original;
    // The original is decoded only if a stroke needs it, over the same rectangle so that its
    // pixels line up with the base region.
    if (clone_stamp::needs_original(strokes)) {
      const std::string& path = original_path.empty() ? base_path : original_path;
      Result<image_utils::InpaintRoi> o = image_utils::decode_jpeg_roi_for_inpaint(path, r.x, r.y, r.width, r.height);
      if (!o) return o.error();
      original = std::move(o->image);
    }
    const float fx = preview_factor(work_width, preview_width);
    const float fy = preview_factor(work_height, preview_height);
    const float blur_scale = clone_stamp::preview_blur_scale(preview_width, preview_height, work_width, work_height);
    // Strokes come after the fusion, so they work on the replaced faces. The original is passed as
    // null when no stroke asked for it.
    clone_stamp::apply_clone_stamp_ops(image, original ? &*original : nullptr, strokes_in_region(strokes, fx, fy, r.x, r.y),
                                       blur_scale);
  }

  bridge::OgpInpaintFusionRoiResult out;
  out.originX = r.x;
  out.originY = r.y;
  // The size reported is that of the image produced, which the packed pixels match, not the size
  // requested.
  out.width = image.width;
  out.height = image.height;
  out.jpegRoi = region->from_jpeg_roi;
  out.roiPackedRgba = image_utils::pack_rgba(image);
  return out;
}

}  // namespace zv::optimal_group_photo

ZV_OPERATION_WORK(optimal_group_photo_prepare_inpaint_fusion_roi, zv::optimal_group_photo::prepare_inpaint_fusion_roi);
