/*
 * Works out the rectangles and cropped mask values for the teeth and eye passes. teeth_job builds
 * its mask and cuts it at once, while eye_jobs only computes rectangles and leaves the cutting to
 * eye_roi_masks, one job at a time. An EyeJob points into the face entries of the RetouchState it
 * came from, so that state must outlive the jobs and keep its entries in place.
 */
#include "portrait_retouching/export/post_pass_jobs.hpp"

#include <algorithm>

#include "portrait_retouching/face_inference/eye_brightening.hpp"
#include "portrait_retouching/skin/teeth_whitening.hpp"

namespace zv::retouch_export {

namespace {

using eye_segmentation::BoxedMask;

struct Rect {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive; empty when x1 < x0 or y1 < y0
};

// A mask at left 10 with 5 columns spans x 10 to 14. Empty masks are answered first, since 0
// columns at left 0 would wrap the unsigned subtraction.
Rect extent(const BoxedMask& m) {
  if (m.empty()) return {1, 1, 0, 0};
  return {m.left, m.top, m.left + uint32_t(m.values.cols) - 1, m.top + uint32_t(m.values.rows) - 1};
}

bool empty(const Rect& r) { return r.x1 < r.x0 || r.y1 < r.y0; }

// Empty inputs must not reach the min and max: {1, 1, 0, 0} with {50, 60, 80, 90} would give {1,
// 1, 80, 90}.
Rect unite(const Rect& a, const Rect& b) {
  if (empty(a)) return b;
  if (empty(b)) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Disjoint inputs need no special case: x 0 to 10 with x 20 to 30 gives x0 = 20 and x1 = 10, which
// empty() recognises.
Rect intersect(const Rect& a, const Rect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// The window is given as first row, first column, row count, column count; the + 1 is there
// because both ends are inclusive.
std::vector<float> cut(const BoxedMask& m, const gpu::ops::RoiPostParams& r) {
  return m.window(r.roi_y0, r.roi_x0, r.roi_y1 - r.roi_y0 + 1, r.roi_x1 - r.roi_x0 + 1).values;
}

}  // namespace

std::optional<TeethJob> teeth_job(std::span<const bridge::FaceDetection> faces, const WorkingRgb& image,
                                  float strength) {
  // Written as a negated comparison so that a NaN strength is turned away too.
  if (!(strength > 0) || faces.empty()) return std::nullopt;
  auto built = teeth_adjustment::build_teeth_mask(faces, image);
  if (!built || !*built) return std::nullopt;
  const teeth_adjustment::MaskBox& box = (*built)->core;
  TeethJob job;
  job.roi = {image.width,          image.height,        uint32_t(box.first_col), uint32_t(box.first_row),
             uint32_t(box.last_col), uint32_t(box.last_row), strength};
  job.mask = gpu::ops::cut_to_roi((*built)->mask.values, job.roi);
  return job;
}

std::vector<EyeJob> eye_jobs(const retouch_preview::RetouchState& r, float brightening, uint32_t width,
                             uint32_t height) {
  std::vector<EyeJob> jobs;
  if (!(brightening > 0) || width == 0 || height == 0) return jobs;
  for (std::size_t i = 0; i < r.inference.faces.size(); ++i) {
    // Entries pair with faces by index; a face past the end of the list, or without a record,
    // keeps a null entry and is skipped.
    const face_inference::FaceCacheEntry* entry = nullptr;
    if (r.export_mode) {
      if (i < r.export_face_records.size() && r.export_face_records[i]) entry = &*r.export_face_records[i];
    } else if (i < r.inference.face_entries.size()) {
      entry = &r.inference.face_entries[i];
    }
    if (!entry || !entry->eye_first) continue;
    const MaskSearchRect face = face_inference::eye_face_box(r.inference.faces[i].box, width, height);
    const Rect face_rect{face.first_col, face.first_row, face.last_col, face.last_row};
    for (const auto* eye : {&entry->eye_first, &entry->eye_second}) {
      if (!*eye || !(*eye)->open) continue;
      const float strength = brightening * (*eye)->openness;
      if (!(0.35f * strength > 0) && !(0.175f * strength > 0)) continue;
      const Rect masks = unite(unite(extent((*eye)->white_mask), extent((*eye)->iris_mask)), extent((*eye)->opening_mask));
      const Rect roi = intersect(face_rect, masks);
      if (empty(masks) || empty(roi)) continue;  // no mask value inside the face: nothing would change
      // The roi's last field, where teeth_job puts its strength, stays 0 here; the eye's strength
      // travels in the job itself.
      jobs.push_back({&**eye, {width, height, roi.x0, roi.y0, roi.x1, roi.y1, 0}, strength});
    }
  }
  return jobs;
}

// One rectangle for all three cuts, so the same index means the same pixel in each.
EyeRoiMasks eye_roi_masks(const EyeJob& job) {
  return {cut(job.eye->white_mask, job.roi), cut(job.eye->iris_mask, job.roi), cut(job.eye->opening_mask, job.roi)};
}

}  // namespace zv::retouch_export
