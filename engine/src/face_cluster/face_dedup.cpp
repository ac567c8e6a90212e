/*
 * Decides when two face boxes show the same face and thins out lists accordingly. Areas and
 * overlaps go through extent, so negative or NaN sizes count as zero. merge_tile_detections sorts
 * by score and then suppresses on IoU alone, while dedup_nested_faces keeps the input order and
 * combines is_duplicate_face with duplicate_replaces_kept.
 */
#include "face_cluster/face_dedup.hpp"

#include <algorithm>
#include <cmath>

namespace zv::face_cluster::service {

namespace {

// std::max(NaN, 0) would return the NaN, hence the separate test. Clamping negatives also stops
// two negative sides from multiplying into a positive area.
float extent(float v) { return std::isnan(v) ? 0.0f : std::max(v, 0.0f); }

}  // namespace

float face_area(const FaceBox& b) { return extent(b.width) * extent(b.height); }

float face_intersection(const FaceBox& a, const FaceBox& b) {
  // std::min and std::max are not symmetric in NaN; a NaN box overlaps nothing.
  for (float v : {a.x, a.y, a.width, a.height, b.x, b.y, b.width, b.height}) {
    if (std::isnan(v)) return 0;
  }
  const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return extent(w) * extent(h);
}

float face_iou(const FaceBox& a, const FaceBox& b) {
  const float inter = face_intersection(a, b);
  // The floor on the union turns 0 / 0 into 0 for two empty boxes. Two 100 x 100 boxes 30 apart
  // give 7000 / 13000 = 0.54.
  return inter / std::max(face_area(a) + face_area(b) - inter, 1.1920929e-7f);
}

bool box_center_within(const FaceBox& a, const FaceBox& b) {
  const float cx = a.x + a.width * 0.5f, cy = a.y + a.height * 0.5f;
  const float dx = 0.08f * b.width, dy = 0.08f * b.height;
  // Comparisons with NaN are false, so a NaN anywhere answers false.
  return b.x - dx <= cx && cx <= b.x + b.width + dx && b.y - dy <= cy && cy <= b.y + b.height + dy;
}

bool is_duplicate_face(const FaceBox& a, const FaceBox& b) {
  const float inter = face_intersection(a, b);
  if (!(inter > 0)) return false;
  if (face_iou(a, b) > 0.4f) return true;
  const float area_a = face_area(a), area_b = face_area(b);
  const float m = std::min(area_a, area_b);
  if (m <= 1.0f) return false;
  // Share of the smaller box that is covered: below 0.55 is no duplicate, from 0.85 is one, and
  // between them the centres decide.
  const float r = inter / m;
  if (r < 0.55f) return false;
  if (r >= 0.85f) return true;
  // Equal areas pick a, which has no effect because their ratio of 1 fails the 1.35 test below.
  const bool a_smaller = area_a <= area_b;
  if (std::max(area_a, area_b) / m >= 1.35f &&
      box_center_within(a_smaller ? a : b, a_smaller ? b : a)) {
    return true;
  }
  const float dx = (a.x + a.width * 0.5f) - (b.x + b.width * 0.5f);
  const float dy = (a.y + a.height * 0.5f) - (b.y + b.height * 0.5f);
  // Two 100 x 100 boxes shifted by (25, 25) have cover 0.56 and centres 35.4 apart, under the
  // limit of 45, so they match.
  return std::sqrt(dx * dx + dy * dy) < 0.45f * std::sqrt(m);
}

bool duplicate_replaces_kept(const FaceDetection& newcomer, const FaceDetection& kept) {
  const float an = face_area(newcomer.box), ak = face_area(kept.box);
  // The floor of 1 avoids dividing by an empty box's area.
  const float ratio = std::max(an, ak) / std::max(std::min(an, ak), 1.0f);
  if (ratio >= 1.35f) return an >= ak;
  return newcomer.score >= kept.score;
}

std::vector<FaceDetection> merge_tile_detections(std::vector<FaceDetection> detections) {
  // Stable insertion sort: a NaN score compares equal to everything, so
  // neither it nor anything else moves past it (std::sort would need a strict
  // weak order, which NaN breaks).
  for (size_t i = 1; i < detections.size(); ++i) {
    for (size_t j = i; j > 0 && detections[j - 1].score < detections[j].score; --j) {
      std::swap(detections[j - 1], detections[j]);
    }
  }
  std::vector<FaceDetection> kept;
  for (FaceDetection& d : detections) {
    const bool suppressed = std::any_of(kept.begin(), kept.end(), [&](const FaceDetection& k) {
      return face_intersection(k.box, d.box) > 0 && face_iou(k.box, d.box) > 0.4f;
    });
    if (!suppressed) kept.push_back(std::move(d));
  }
  return kept;
}

std::vector<FaceDetection> dedup_nested_faces(std::vector<FaceDetection> faces) {
  std::vector<FaceDetection> out;
  for (FaceDetection& f : faces) {
    // The search stops at the first kept duplicate, so a newcomer is weighed against one entry
    // even if several would match.
    auto k = std::find_if(out.begin(), out.end(), [&](const FaceDetection& o) { return is_duplicate_face(f.box, o.box); });
    if (k == out.end()) {
      out.push_back(std::move(f));
    } else if (duplicate_replaces_kept(f, *k)) {
      *k = std::move(f);
    }
  }
  return out;
}

}  // namespace zv::face_cluster::service
