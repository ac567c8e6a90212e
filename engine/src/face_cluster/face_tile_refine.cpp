/*
 * Takes a second, closer look at one detected face and decides whether its chip is good enough to
 * keep. face_chip_for_face drives the work: it cuts a square tile around the face, runs the
 * detector on that tile, overwrites the caller's face with the result and cuts the chip from the
 * same tile. Faces enter and leave in picture pixels, while detection and chip cutting happen in
 * tile pixels, so each step maps between the two. The quality gate then judges the finished chip.
 * One LargeFaceDiag is passed by reference through these steps, and log_large_face_diag reports it
 * once the image's faces are done.
 */
#include "face_cluster/face_tile_refine.hpp"

#include <algorithm>
#include <cstdio>

#include "common/log/log.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/face_chip.hpp"
#include "face_cluster/face_dedup.hpp"
#include "face_cluster/image_rgb8_f32.hpp"
#include "face_cluster/log_privacy.hpp"
#include "face_cluster/quality.hpp"
#include "face_cluster/task_registry.hpp"

namespace zv::face_cluster::service {

namespace {


// The 48-pixel minimum applies to the longer side and is measured in the pixels of `img`. In a
// 1024 tile cut from a 2048-pixel square it therefore means 96 picture pixels. A 40 x 50 box
// stays, a 40 x 47 box goes.
std::vector<FaceDetection> detect_large_enough(SessionSlot& detector, const Rgba32fImage& img, float threshold) {
  auto found = detection::detect_faces(detector, img, img.width, img.height, threshold);
  if (!found.ok()) return {};  // a failed second look counts as no detection
  std::vector<FaceDetection> dets = std::move(*found);
  std::erase_if(dets, [](const FaceDetection& d) { return !(std::max(d.box.width, d.box.height) >= 48.0f); });
  return dets;
}

std::optional<face_align::FivePoints> five_of(const FaceDetection& f) {
  if (!f.landmarks) return std::nullopt;
  return five_points(*f.landmarks);
}

}  // namespace

// A path that ends in a separator has no last component and comes back whole: "a/b.jpg" gives
// "b.jpg", but "a/" stays "a/".
std::string log_file_name(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos || cut + 1 >= path.size()) return path;
  return path.substr(cut + 1);
}

Result<image_utils::RoiCrop1024> crop_square_face_tile(const Rgb8Image& image, const FaceDetection& face) {
  return image_utils::crop_face_square_1024(image, face.box);
}

// The IoU floor follows the length of the whole list, not the number of overlapping boxes, so a
// second detection elsewhere in the tile already raises it to 0.55. Both boxes must be in the same
// coordinates. With IoU 0.6 and score 0.9 (0.54) against IoU 0.7 and score 0.7 (0.49), the first
// wins although it overlaps less.
std::optional<size_t> pick_redetection(const std::vector<FaceDetection>& dets, const FaceBox& face) {
  const float min_iou = dets.size() == 1 ? 0.25f : 0.55f;
  std::optional<size_t> chosen;
  float best = 0;
  for (size_t i = 0; i < dets.size(); ++i) {
    const float iou = face_iou(dets[i].box, face);
    // The comparisons are negated so that a NaN overlap is skipped rather than accepted.
    if (!(face_intersection(dets[i].box, face) > 0) || !(iou >= min_iou)) continue;
    const float product = iou * dets[i].score;
    if (!chosen || product >= best) {
      chosen = i;
      best = product;
    }
  }
  return chosen;
}

void refine_face_in_roi(const image_utils::RoiCrop1024& tile, FaceDetection& face, SessionSlot& detector,
                        float threshold, LargeFaceDiag& diag, uint32_t face_index, const std::string& path) {
  const Rgba32fImage img = image_rgb8_f32::convert_region(tile.image, 0, 0, tile.image.width, tile.image.height);
  // The original face in tile pixels serves twice: as the reference for matching, and as the
  // source when nothing matches.
  const FaceDetection roi_face = image_utils::map_face_to_roi_1024(face, tile.x, tile.y, tile.side);
  std::vector<FaceDetection> dets = detect_large_enough(detector, img, threshold);
  if (dets.empty()) {
    // An empty first pass is retried at 0.25 when the threshold was higher, for example 0.5. A
    // threshold of 0.2 stays 0.2 and one of 0.1 would rise to 0.15; neither is lower than before,
    // so the check below skips a pointless second run.
    const float lowered = std::max(std::min(threshold, 0.25f), 0.15f);
    if (lowered < threshold - 0.000001f) dets = detect_large_enough(detector, img, lowered);
  }
  const size_t n = dets.size();
  // The best overlap of any detection, including those under the floor, is kept for the fallback
  // message to show how near the miss was.
  float max_iou = 0;
  for (const FaceDetection& d : dets) max_iou = std::max(max_iou, face_iou(d.box, roi_face.box));
  const std::optional<size_t> pick = pick_redetection(dets, roi_face.box);
  const FaceDetection* chosen = pick ? &dets[*pick] : nullptr;
  if (n >= 2) ++diag.roi_multi_det;
  if (!chosen) {
    ++diag.roi_refine_fallback;
    // The list of details is capped, but the fallback counter above goes on counting.
    if (diag.details.size() < kMaxDiagDetails) {
      diag.details.push_back("face#" + std::to_string(face_index) + " file=" + log_file_name(path) +
                             " roi_refine_fallback roi_dets=" + std::to_string(n) + " iou=" + fixed_decimals(max_iou, 2));
    }
  } else {
    ++diag.roi_refine_ok;
  }
  const FaceDetection& source = chosen ? *chosen : roi_face;
  // The factor is 1/1024, the way back from tile to picture pixels. With a tile side of 2048 at x
  // = 300, s is 2 and tile x 100 becomes 300 + 100 * 2 = 500. Widths and heights are scaled
  // without the offset.
  const float s = float(tile.side) * 0.0009765625f;
  const float ox = float(tile.x), oy = float(tile.y);
  auto back = [&](const PointF& p) { return PointF{ox + p.first * s, oy + p.second * s}; };
  FaceDetection out;
  out.box = {ox + source.box.x * s, oy + source.box.y * s, source.box.width * s, source.box.height * s};
  out.score = source.score;
  if (source.landmarks) {
    const FaceLandmark& l = *source.landmarks;
    FaceLandmark m{back(l.leftEye), back(l.rightEye), back(l.nose), back(l.leftMouth), back(l.rightMouth),
                   std::nullopt};
    if (l.densePoints) {
      m.densePoints.emplace();
      for (const PointF& p : *l.densePoints) m.densePoints->push_back(back(p));
    }
    out.landmarks = std::move(m);
  }
  // Head angles are copied unchanged, since a shift and an equal scale on both axes do not turn
  // the face.
  out.headPitchDeg = source.headPitchDeg;
  out.headYawDeg = source.headYawDeg;
  out.headRollDeg = source.headRollDeg;
  face = std::move(out);
}

// Expects `face` in picture pixels and maps it into the tile itself, so a face already in tile
// coordinates would be mapped twice.
Result<Rgba32fImage> face_chip_from_tile(const image_utils::RoiCrop1024& tile, const FaceDetection& face) {
  const Rgba32fImage img = image_rgb8_f32::convert_region(tile.image, 0, 0, tile.image.width, tile.image.height);
  const FaceDetection roi_face = image_utils::map_face_to_roi_1024(face, tile.x, tile.y, tile.side);
  // Without landmarks the chip maker receives an empty option and has the box alone to work from.
  return recognition::make_face_chip(img, roi_face.box, five_of(roi_face));
}

Result<Rgba32fImage> face_chip_for_face(const Rgb8Image& image, FaceDetection& face, SessionSlot& detector,
                                        float threshold, LargeFaceDiag& diag, uint32_t face_index,
                                        const std::string& path) {
  auto tile = crop_square_face_tile(image, face);
  if (!tile) return tile.error();
  // Refinement must come before the chip, which is cut from the updated geometry. If the chip then
  // fails, the caller's face already holds the refined values.
  refine_face_in_roi(*tile, face, detector, threshold, diag, face_index, path);
  return face_chip_from_tile(*tile, face);
}

// With threshold 0.3, a score of 0.2 passes if exempt and the confidence is 0.9, but fails at
// confidence 0.8, because both exemption limits are strict. A NaN score fails either way.
bool quality_gate(float q, float threshold, float confidence, bool exempt) {
  return q >= threshold || (exempt && q > 0.1f && confidence > 0.8f);
}

bool passes_face_quality(const Rgba32fImage& chip, SessionSlot& quality_model, float threshold,
                         const std::string& path, uint32_t face_index, float confidence, bool exempt,
                         LargeFaceDiag& diag) {
  // This early pass touches no counter, so such faces do not appear in quality_pass or the score
  // statistics.
  if (!(threshold > 0)) return true;
  const std::string who = "face#" + std::to_string(face_index) + " file=" + log_file_name(path);
  auto score = quality::assess_face_quality(quality_model, quality::drop_alpha(chip));
  if (!score.ok()) {
    // A model failure rejects the face but is counted apart from a low score. The warning
    // identifies the face by index; the file name goes to the debug line.
    ++diag.quality_err;
    log::warn(kServiceTarget, large_face_line("quality_err face#" + std::to_string(face_index) + " err=" +
                                       without_path(score.message(), path)));
    log::debug(kServiceTarget, large_face_line("quality_err " + who + " err=" + score.message()));
    return false;
  }
  const float q = *score;
  const std::string numbers = " score=" + fixed_decimals(q, 3) + " thresh=" + fixed_decimals(threshold, 2) +
                              " conf=" + fixed_decimals(confidence, 3);
  if (!quality_gate(q, threshold, confidence, exempt)) {
    ++diag.quality_reject;
    log::debug(kServiceTarget, large_face_line("quality_reject " + who + numbers));
    return false;
  }
  // Past the gate, a score below the threshold can only have come through the exemption.
  if (!(q >= threshold)) log::debug(kServiceTarget, large_face_line("quality_rescue " + who + numbers));
  ++diag.quality_pass;
  // The statistics cover accepted faces, rescued ones included, so q_min can lie below the
  // threshold.
  diag.q_sum += q;
  diag.q_min = std::min(diag.q_min, q);
  diag.q_max = std::max(diag.q_max, q);
  return true;
}

void log_large_face_diag(const LargeFaceDiag& diag, const std::string& path, uint32_t width, uint32_t height) {
  // With no accepted score, q_min and q_max still hold their extreme float start values and the
  // average would divide by zero, so zeros are printed instead.
  const bool any = diag.quality_pass > 0;
  const double q_avg = any ? diag.q_sum / diag.quality_pass : 0;
  const double q_min = any ? diag.q_min : 0, q_max = any ? diag.q_max : 0;
  // Each pair of kept boxes is visited once and tested by two independent rules, so one pair can
  // raise both counters. The counts are only reported; no box is removed here.
  size_t dup_iou = 0, dup_nested = 0;
  for (size_t i = 0; i < diag.kept_boxes.size(); ++i) {
    for (size_t j = i + 1; j < diag.kept_boxes.size(); ++j) {
      const FaceBox &a = diag.kept_boxes[i], &b = diag.kept_boxes[j];
      if (face_intersection(a, b) > 0 && face_iou(a, b) > 0.45f) ++dup_iou;
      if (is_duplicate_face(a, b)) ++dup_nested;
    }
  }
  const std::string numbers =
      " image=" + std::to_string(width) + "x" + std::to_string(height) + " candidates=" +
      std::to_string(diag.candidates) + " kept=" + std::to_string(diag.kept_boxes.size()) +
      " align_fail=" + std::to_string(diag.align_fail) + " quality_err=" + std::to_string(diag.quality_err) +
      " quality_reject=" + std::to_string(diag.quality_reject) + " quality_pass=" + std::to_string(diag.quality_pass) +
      " q_avg=" + fixed_decimals(q_avg, 3) + " q_min=" + fixed_decimals(q_min, 3) + " q_max=" + fixed_decimals(q_max, 3) +
      " roi_refine_ok=" + std::to_string(diag.roi_refine_ok) + " roi_refine_fallback=" +
      std::to_string(diag.roi_refine_fallback) + " roi_multi_det=" + std::to_string(diag.roi_multi_det) +
      " embed_fail=" + std::to_string(diag.embed_fail) + " duplicate_pairs_iou>0.45=" + std::to_string(dup_iou) +
      " duplicate_pairs_nested=" + std::to_string(dup_nested);
  // Customers' file names stay at the debug level.
  log::info(kServiceTarget, large_face_line("SUMMARY" + numbers));
  log::debug(kServiceTarget, large_face_line("SUMMARY path=" + path + numbers));
  for (const std::string& line : diag.details) log::debug(kServiceTarget, large_face_line(line));
}

// Appending instead of chaining operator+ keeps GCC 12's false overread
// report away.
std::string large_face_line(const std::string& rest) {
  std::string line(kLargeFacePrefix);
  line += ' ';
  line += rest;
  return line;
}

// Rounds as printf does, so 0.4567 with two decimals gives "0.46". Output longer than the buffer
// is cut to 63 characters.
std::string fixed_decimals(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace zv::face_cluster::service
