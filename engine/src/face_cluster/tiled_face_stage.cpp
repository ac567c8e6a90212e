/*
 * Finds faces in a very large image by running the detector over windows of it, then turns the
 * usable faces into input tensors. Detections are moved to image coordinates, merged across tiles,
 * stripped of nested boxes and filtered by size; each survivor is then cropped, checked for
 * quality and compared with the faces already kept. The two output vectors run in parallel, so
 * entry i of one belongs to entry i of the other. Progress and timing are reported along the way
 * where the caller supplied receivers, and any failure leaves both outputs empty.
 */
#include "face_cluster/tiled_face_stage.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

#include "common/log/log.hpp"
#include "common/system/panic_text.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/face_chip.hpp"
#include "face_cluster/face_dedup.hpp"
#include "face_cluster/face_tile_refine.hpp"
#include "face_cluster/image_rgb8_f32.hpp"
#include "face_cluster/task_registry.hpp"

namespace zv::face_cluster::service {

namespace {

using Clock = std::chrono::steady_clock;

uint64_t micros_since(Clock::time_point start) {
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}


// Adds the tile's corner to the box and landmarks; sizes stay as they are. A face at (12, 30) in a
// tile starting at (600, 0) ends up at (612, 30).
void shift(FaceDetection& f, uint32_t x, uint32_t y) {
  f.box.x += float(x);
  f.box.y += float(y);
  if (!f.landmarks) return;
  for (PointF* p : {&f.landmarks->leftEye, &f.landmarks->rightEye, &f.landmarks->nose, &f.landmarks->leftMouth,
                    &f.landmarks->rightMouth}) {
    p->first += float(x);
    p->second += float(y);
  }
}

// Tiles row by row; each detection moved back into image coordinates.
Result<std::vector<FaceDetection>> detect_in_tiles(const TiledStageInputs& in, uint32_t width, uint32_t height) {
  const std::vector<uint32_t> xs = detection::window_starts(width), ys = detection::window_starts(height);
  const uint64_t total = uint64_t(xs.size()) * ys.size();
  // Kept at 1 or more because it divides the progress share below.
  const uint64_t denominator = std::max<uint64_t>(total, 1);
  log::info(kServiceTarget, "超大图改走分块检测: 原图 " + std::to_string(width) + "x" + std::to_string(height) +
                                ", 横向 " + std::to_string(xs.size()) + " 块, 纵向 " + std::to_string(ys.size()) +
                                " 块, 共 " + std::to_string(total) + " 块, 步长 " +
                                std::to_string(detection::kWindowStep));
  std::vector<FaceDetection> raw;
  uint64_t done = 0, credited = 0;
  for (uint32_t y : ys) {
    for (uint32_t x : xs) {
      // Cuts the last tile to the image edge. The subtraction is unsigned, so a window start must
      // not lie beyond the image.
      const uint32_t tw = std::min(width - x, detection::kWindowSide);
      const uint32_t th = std::min(height - y, detection::kWindowSide);
      // The lambda limits the life of the converted float pixels to one detector call, so tiles do
      // not pile up in memory.
      auto found = [&] {
        const Rgba32fImage tile = image_rgb8_f32::convert_region(*in.image, x, y, tw, th);
        return detection::detect_faces(*in.detector, tile, tw, th, in.detect_threshold);
      }();
      // One failing tile fails the whole image; faces found in earlier tiles are discarded.
      if (!found.ok()) return found.error();
      for (FaceDetection& f : *found) {
        shift(f, x, y);
        raw.push_back(std::move(f));
      }
      ++done;
      TileCounter counter{true, done, denominator};
      if (in.tiles) *in.tiles = counter;
      // The per-tile text is shown only for a run of a single image; the tile counter and the
      // units are updated in longer runs too.
      if (in.progress && in.progress->image_count == 1) {
        report_detection_progress(*in.progress,
                                  ProgressNote{"正在检测人脸位置… " + std::to_string(done) + "/" +
                                                   std::to_string(denominator) + " 分块",
                                               0, 0},
                                  counter);
      }
      // Credits the difference between running totals, so rounding loses nothing. If
      // kTileShareUnits were 100, three tiles would reach 33, 66 and 100 and add 33, 33 and 34.
      const uint64_t share = std::min(done * kTileShareUnits / denominator, kTileShareUnits);
      if (share > credited && in.units) in.units->add(share - credited, {}, counter);
      credited = std::max(credited, share);
    }
  }
  return raw;
}

// Expects both output vectors to be empty on entry, because positions in the fresh list of kept
// boxes are used as indexes into them.
Status run_stage(const TiledStageInputs& in, std::vector<FaceDetectionCore>& faces_out,
                 std::vector<FloatTensor>& chips_out) {
  const uint32_t width = in.image->width, height = in.image->height;
  const auto stage_start = Clock::now();
  auto raw = detect_in_tiles(in, width, height);
  std::vector<FaceDetection> nested;
  if (raw.ok()) {
    const size_t raw_count = raw->size();
    std::vector<FaceDetection> merged = merge_tile_detections(std::move(*raw));
    const size_t merged_count = merged.size();
    nested = dedup_nested_faces(std::move(merged));
    if (nested.size() < merged_count) {
      log::info(kServiceTarget, large_face_line("nested_suppress removed=" + std::to_string(merged_count - nested.size()) +
                                         " (nms_to=" + std::to_string(merged_count) +
                                         " -> kept=" + std::to_string(nested.size()) + ")"));
    }
    log::info(kServiceTarget, large_face_line("tiled_detect image=" + std::to_string(width) + "x" + std::to_string(height) +
                                       " raw=" + std::to_string(raw_count) + " nms_to=" + std::to_string(merged_count) +
                                       " nested_to=" + std::to_string(nested.size()) + " (iou=0.4)"));
    log::info(kServiceTarget, "超大图分块检测完成: 合并后 " + std::to_string(nested.size()) + " 张人脸");
  }
  // Booked before the error return, so a failed detection is timed as well; merging and nested-box
  // removal count as detection time.
  if (in.timing) in.timing->detect_us += micros_since(stage_start);
  if (!raw.ok()) return raw.error();

  // Size filter, then the largest face when asked.
  std::vector<FaceDetection> faces;
  if (nested.empty()) {
    log::debug(kServiceTarget, "检测器未检测到人脸: " + in.path + " (图片尺寸: " + std::to_string(width) + "x" +
                                   std::to_string(height) + ")");
  } else {
    // Measured before the filter, so that the log can tell how large the rejected faces were.
    float max_area = 0, max_side = 0;
    for (const FaceDetection& f : nested) {
      max_area = std::max(max_area, f.box.width * f.box.height);
      max_side = std::max(max_side, std::max(f.box.width, f.box.height));
    }
    for (FaceDetection& f : nested) {
      // The longer side decides: a 60x20 box stays, a 47x47 box goes. Moving faces out does not
      // shrink nested, so its size is still the original count in the log below.
      if (std::max(f.box.width, f.box.height) >= 48.0f) faces.push_back(std::move(f));
    }
    if (faces.empty()) {
      log::debug(kServiceTarget, "人脸被尺寸过滤: " + in.path + " (原始检测数: " + std::to_string(nested.size()) +
                                     ", 过滤前最大面积: " + fixed_decimals(max_area, 0) + "px² 最大边: " + fixed_decimals(max_side, 1) +
                                     "px, 需长边≥48px)");
    }
  }
  // Weighs area by score, so the biggest box need not win: 100x100 at 0.5 gives 5000 and loses to
  // 80x80 at 0.9 with 5760. On a tie the earlier face stays.
  if (in.keep_largest_face && faces.size() >= 2) {
    size_t best = 0;
    float best_value = faces[0].box.width * faces[0].box.height * faces[0].score;
    for (size_t i = 1; i < faces.size(); ++i) {
      const float v = faces[i].box.width * faces[i].box.height * faces[i].score;
      if (v > 0 && v > best_value) {
        best = i;
        best_value = v;
      }
    }
    faces = {std::move(faces[best])};
  }
  const size_t before = faces.size();
  std::vector<FaceDetection> final_faces = dedup_nested_faces(std::move(faces));
  if (final_faces.size() < before) {
    log::info(kServiceTarget, large_face_line("nested_suppress_post_filter removed=" +
                                       std::to_string(before - final_faces.size()) + " (" + std::to_string(before) +
                                       " -> " + std::to_string(final_faces.size()) + ")"));
  }

  LargeFaceDiag diag;
  const size_t n = final_faces.size();
  diag.candidates = uint32_t(n);
  // The small margin over 0.4 absorbs float rounding, so a threshold of 0.4 itself still counts as
  // exempt.
  const bool exempt = in.detect_threshold <= 0.40001f;
  const std::string file = log_file_name(in.path);
  for (size_t i = 0; i < n; ++i) {
    const auto face_start = Clock::now();
    FaceDetection& face = final_faces[i];
    auto chip = face_chip_for_face(*in.image, face, *in.detector, in.detect_threshold, diag, uint32_t(i), in.path);
    if (!chip.ok()) {
      // A failed crop costs only this face; the loop goes on and the stage still succeeds.
      ++diag.align_fail;
      log::warn(kServiceTarget, large_face_line("align_fail face#" + std::to_string(i) + " err=" + chip.message()));
      log::debug(kServiceTarget, large_face_line("align_fail face#" + std::to_string(i) + " file=" + file));
    } else if (in.quality_threshold > 0 && in.quality_model == nullptr) {
      // A quality threshold without a model cannot be checked, so the face is counted as an error
      // and dropped.
      ++diag.quality_err;
    } else if (passes_face_quality(*chip, *in.quality_model, in.quality_threshold, in.path, uint32_t(i), face.score,
                                   exempt, diag)) {
      // Built before the duplicate check, since both a new face and a replacement need it.
      FloatTensor input = recognition::chips_to_batch(*chip);
      // Finds the first kept box that this face duplicates. Its position also locates the face and
      // its tensor, so the three lists must change together.
      auto k = std::find_if(diag.kept_boxes.begin(), diag.kept_boxes.end(),
                            [&](const FaceBox& b) { return is_duplicate_face(face.box, b); });
      if (k == diag.kept_boxes.end()) {
        diag.kept_boxes.push_back(face.box);
        faces_out.push_back({face.box, face.score, face.landmarks});
        chips_out.push_back(std::move(input));
      } else {
        const size_t at = size_t(k - diag.kept_boxes.begin());
        // The comparison takes a full detection, so one is rebuilt from the stored box and score;
        // its landmarks stay unset.
        FaceDetection kept;
        kept.box = faces_out[at].box;
        kept.score = faces_out[at].score;
        const bool replace = duplicate_replaces_kept(face, kept);
        log::debug(kServiceTarget, large_face_line(std::string("kept_dedup ") + (replace ? "replace" : "skip") + " face#" +
                                            std::to_string(i) + " file=" + file + " conf=" + fixed_decimals(face.score, 3)));
        // Overwrites box, face and tensor in place, so a better duplicate takes over the old
        // position and the order of the others is unchanged. Otherwise the new face is dropped.
        if (replace) {
          *k = face.box;
          faces_out[at] = {face.box, face.score, face.landmarks};
          chips_out[at] = std::move(input);
        }
      }
    }
    // Reported for rejected and duplicate faces too, so the count reaches n.
    if (in.progress) {
      report_detection_progress(*in.progress,
                                ProgressNote{in.face_label + " " + std::to_string(i + 1) + "/" + std::to_string(n),
                                             i + 1, n});
    }
    if (in.timing) in.timing->crop_quality_us += micros_since(face_start);
  }
  log_large_face_diag(diag, in.path, width, height);
  return ok_status();
}

}  // namespace

// Turns exceptions from the stage into an error status, so callers have one way of failing to
// handle.
Status detect_faces_tiled(const TiledStageInputs& in, std::vector<FaceDetectionCore>& faces,
                          std::vector<FloatTensor>& chips) {
  try {
    auto done = run_stage(in, faces, chips);
    if (!done.ok()) {
      // Also drops whatever the caller had in the vectors.
      faces.clear();
      chips.clear();
    }
    return done;
  } catch (...) {
    // An exception can strike in the middle of the face loop, when some faces are already stored;
    // clearing keeps a partial result from getting out.
    faces.clear();
    chips.clear();
    return make_error("大图预处理异常: " + system::panic_payload_text(std::current_exception()));
  }
}

}  // namespace zv::face_cluster::service
