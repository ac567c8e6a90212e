/*
 * Turns one decoded photo into a list of faces in photo pixels and passes it, with the photo, to
 * run_face_stages. process_photo_faces checks the task and the model, converts the pixels to RGB
 * and calls detect_photo_faces, which picks the whole-photo pass, the tiles, or the first followed
 * by the second. Both passes end in keep_large_enough, and tile results are shifted and merged
 * before that. Detection reports progress on its own scale of 0 to 1, which process_photo_faces
 * maps into the photo's share of the import.
 */
#include "optimal_group_photo/photo_face_detection.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/face_dedup.hpp"
#include "face_cluster/task_registry.hpp"
#include "optimal_group_photo/progress_ticker.hpp"

namespace zv::optimal_group_photo {

namespace detection = face_cluster::detection;
using face_cluster::service::is_task_cancelled;

namespace {

constexpr const char* kCancelled = "任务已取消";
constexpr const char* kTileLogTarget = "zorvik_ai_native::face_cluster::service";

// The decoded photo as 8-bit RGB; RGB bytes move instead of being copied.
Rgb8Image rgb8_of(DecodedImage&& photo) {
  if (photo.layout == PixelLayout::Rgb8) {
    Rgb8Image out;
    out.width = photo.width;
    out.height = photo.height;
    // The move takes the pixels out of `photo`, so its buffer must not be read after this call.
    out.data = std::move(photo.bytes);
    return out;
  }
  return to_rgb8(photo);
}

// Copies the window row by row. There is no bounds check: the window must lie inside the photo, as
// those from detection_tiles do.
Rgb8Image cut_tile(const Rgb8Image& photo, const TileWindow& t) {
  Rgb8Image tile;
  tile.width = t.width;
  tile.height = t.height;
  tile.data.resize(size_t(t.width) * t.height * 3);
  const size_t row = size_t(t.width) * 3;
  for (uint32_t r = 0; r < t.height; ++r) {
    // Computed in size_t, since byte offsets in a huge photo can pass 32 bits. For a tile at x
    // 3953 of a photo 6001 wide, row 1 starts at (6001 + 3953) * 3 = 29862.
    const uint8_t* src = photo.data.data() + (size_t(t.y + r) * photo.width + t.x) * 3;
    std::copy(src, src + row, tile.data.data() + size_t(r) * row);
  }
  return tile;
}

// Moves a face from tile to photo coordinates; its size is unchanged. A face at x 507 in the tile
// starting at 3953 ends up at 4460. The box is moved even when there are no landmarks.
void shift_face(FaceDetection& f, uint32_t x, uint32_t y) {
  f.box.x += float(x);
  f.box.y += float(y);
  if (!f.landmarks) return;
  for (auto* p : {&f.landmarks->leftEye, &f.landmarks->rightEye, &f.landmarks->nose, &f.landmarks->leftMouth,
                  &f.landmarks->rightMouth}) {
    p->first += float(x);
    p->second += float(y);
  }
}

Result<std::vector<FaceDetection>> detect_whole(SessionSlot& detector, const Rgb8Image& rgb,
                                                const DetectReport& report) {
  report(0.19, "正在找出每张人脸");
  // A placeholder, overwritten before it is read; it lets the result outlive the ticker's block.
  Result<std::vector<FaceDetection>> found = make_error("");
  {
    // The detector call gives no progress of its own, so the ticker reports between 0.19 and 0.81
    // meanwhile. The block destroys it before 1.0 is reported.
    ProgressTicker ticker([&](double f) { report(f, "正在找出每张人脸"); }, 0.19, 0.81);
    found = detection::detect_faces_in_shared_image(detector, rgb, rgb.width, rgb.height, kDetectThreshold);
  }
  report(1.0, "正在找出每张人脸");
  if (!found.ok()) return found.error();
  std::vector<FaceDetection> kept = keep_large_enough(std::move(*found));
  report(1.0, "正在筛选人脸");
  return kept;
}

// `raw`: faces already found on the whole photo, merged with the tiles'.
Result<std::vector<FaceDetection>> detect_tiled(SessionSlot& detector, const Rgb8Image& rgb,
                                                const DetectReport& report, std::vector<FaceDetection> raw = {}) {
  report(0, "正在找出每张人脸");
  const auto xs = detection::window_starts(rgb.width), ys = detection::window_starts(rgb.height);
  const std::vector<TileWindow> tiles = detection_tiles(rgb.width, rgb.height);
  log::info(kTileLogTarget, "超大图改走分块检测: 原图 " + std::to_string(rgb.width) + "x" +
                                std::to_string(rgb.height) + ", 横向 " + std::to_string(xs.size()) + " 块, 纵向 " +
                                std::to_string(ys.size()) + " 块, 共 " + std::to_string(tiles.size()) +
                                " 块, 步长 " + std::to_string(detection::kWindowStep));
  size_t done = 0;
  for (const TileWindow& t : tiles) {
    // The tile's pixels are freed when the lambda returns, so one tile copy at a time is held
    // beside the full photo.
    auto found = [&] {
      const Rgb8Image tile = cut_tile(rgb, t);
      return detection::scrfd_detect_rgb8(detector, tile, t.width, t.height, kDetectThreshold);
    }();
    // One failing tile fails the whole pass; faces from earlier tiles and from `raw` are dropped.
    if (!found.ok()) return found.error();
    for (FaceDetection& f : *found) {
      // Must come before the merge: a face seen by two overlapping tiles has matching boxes only
      // in photo coordinates.
      shift_face(f, t.x, t.y);
      raw.push_back(std::move(f));
    }
    ++done;
    report(std::min(1.0, double(done) / double(tiles.size())), "正在找出每张人脸");
  }
  // Counted before the move for the log below; it includes the faces passed in from the
  // whole-photo pass.
  const size_t raw_count = raw.size();
  std::vector<FaceDetection> merged = face_cluster::service::merge_tile_detections(std::move(raw));
  const size_t merged_count = merged.size();
  std::vector<FaceDetection> nested = face_cluster::service::dedup_nested_faces(std::move(merged));
  if (nested.size() < merged_count) {
    log::info(kTileLogTarget, "[large_face_diag] nested_suppress removed=" +
                                  std::to_string(merged_count - nested.size()) + " (nms_to=" +
                                  std::to_string(merged_count) + " -> kept=" + std::to_string(nested.size()) + ")");
  }
  log::info(kTileLogTarget, "[large_face_diag] tiled_detect image=" + std::to_string(rgb.width) + "x" +
                                std::to_string(rgb.height) + " raw=" + std::to_string(raw_count) +
                                " nms_to=" + std::to_string(merged_count) +
                                " nested_to=" + std::to_string(nested.size()) + " (iou=0.4)");
  log::info(kTileLogTarget, "超大图分块检测完成: 合并后 " + std::to_string(nested.size()) + " 张人脸");
  report(1.0, "正在整理检测结果");
  // The size filter comes last, so it judges the merged boxes and not each tile's separate finds.
  return keep_large_enough(std::move(nested));
}

// The result for a photo without usable faces. It still carries the path, scale and detection
// time, so the photo can be identified; everything else keeps its default.
PhotoFaceResult empty_photo_result(const std::string& path, float scale, bool tiled, double detect_ms) {
  PhotoFaceResult r;
  r.eye_batch.path = path;
  r.detector_scale = scale;
  r.tiled = tiled;
  r.detect = detect_ms;
  return r;
}

}  // namespace

// Both limits must be passed: 6001x3000 (ratio about 2.0) is tiled, 7000x4000 (1.75) is not, and
// an exact 16:9 photo stays whole because the comparison is strict. A short side of 0 counts as 1
// to avoid dividing by zero.
bool takes_tiled_path(uint32_t width, uint32_t height) {
  const uint32_t lng = std::max(width, height), shrt = std::min(width, height);
  return lng >= 6001 && float(lng) / float(std::max(shrt, 1u)) > 1.7777778f;
}

std::vector<TileWindow> detection_tiles(uint32_t width, uint32_t height) {
  std::vector<TileWindow> tiles;
  for (uint32_t y : detection::window_starts(height)) {
    for (uint32_t x : detection::window_starts(width)) {
      // The min shortens a window when the photo's side is below 2048: a photo 1000 high gets
      // tiles 1000 high.
      tiles.push_back(
          {x, y, std::min(detection::kWindowSide, width - x), std::min(detection::kWindowSide, height - y)});
    }
  }
  return tiles;
}

std::vector<FaceDetection> keep_large_enough(std::vector<FaceDetection> faces) {
  std::erase_if(faces, [](const FaceDetection& f) {
    const float w = f.box.width, h = f.box.height;
    float side;
    // NaN is sorted out by hand because std::max(NaN, 50) would return NaN and lose a usable side.
    // With one side missing the other decides; with both missing the face is dropped.
    if (std::isnan(w) && std::isnan(h)) return true;
    if (std::isnan(w)) side = h;
    else if (std::isnan(h)) side = w;
    else side = std::max(w, h);
    // The limit itself passes: 48x10 stays, 47x47 goes.
    return !(side >= kMinFaceSide);
  });
  return faces;
}

// Compares the median larger side, scaled to the detector's input, with the limit. On a 4000x3000
// photo the scale is 0.16, so a median of 120 px gives 19.2 and asks for tiles, while 160 px gives
// 25.6 and does not. The median keeps one big face in front from hiding many small ones.
bool faces_come_out_small(const std::vector<FaceDetection>& faces, uint32_t width, uint32_t height) {
  // Also keeps the median below from being read out of an empty list.
  if (faces.size() < kSmallFaceCount) return false;
  std::vector<float> sides;
  sides.reserve(faces.size());
  for (const FaceDetection& f : faces) sides.push_back(std::max(f.box.width, f.box.height));
  // For an even count this is the upper of the two middle values, such as the third smallest of
  // four.
  const auto middle = sides.begin() + std::ptrdiff_t(sides.size() / 2);
  std::nth_element(sides.begin(), middle, sides.end());
  return *middle * detector_scale_for(width, height, false) < kSmallFaceSideAt640;
}

Result<PhotoDetection> detect_photo_faces(SessionSlot& detector, const Rgb8Image& rgb, const DetectReport& report) {
  if (takes_tiled_path(rgb.width, rgb.height)) {
    auto faces = detect_tiled(detector, rgb, report);
    if (!faces.ok()) return faces.error();
    return PhotoDetection{std::move(*faces), true};
  }
  auto whole = detect_whole(detector, rgb, report);
  if (!whole.ok()) return whole.error();
  // The faces counted here have already passed the 48 px filter, so smaller finds do not help to
  // trigger the second pass.
  if (!faces_come_out_small(*whole, rgb.width, rgb.height)) return PhotoDetection{std::move(*whole), false};
  log::info(kTileLogTarget, "人脸在整图检测中过小: " + std::to_string(whole->size()) + " 张, 再分块检测");
  // The whole pass has already reported its end; the tiles' share is held there.
  const DetectReport held = [&](double, std::string_view) { report(1.0, "正在分块找出小人脸"); };
  // The whole-photo faces go in as the starting list, so a face too large for one tile is still in
  // the merge. If a tile fails, they are lost with it and the error is returned.
  auto faces = detect_tiled(detector, rgb, held, std::move(*whole));
  if (!faces.ok()) return faces.error();
  return PhotoDetection{std::move(*faces), true};
}

// Factor from photo pixels to detector input pixels: 640 / 2048 = 0.3125 for tiles, 640 / 4000 =
// 0.16 for a whole 4000x3000 photo. An empty size counts as 1.
float detector_scale_for(uint32_t width, uint32_t height, bool tiled) {
  if (tiled) return 640.0f / float(detection::kWindowSide);
  return 640.0f / float(std::max(std::max(width, height), 1u));
}

// Accepts both separators on every platform; a path without any is returned unchanged.
std::string file_name_of(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

Result<PhotoFaceResult> process_photo_faces(PhotoFacesInput in) {
  // Cancellation is checked here and again after detection; a detector call that is already
  // running is not interrupted from this function.
  if (is_task_cancelled(in.task_id)) return make_error(kCancelled);
  const auto start = std::chrono::steady_clock::now();
  const ProgressRange range = in.range;
  const PhotoReporter reporter = in.reporter;
  const DetectReport report = [&](double local, std::string_view message) {
    // Maps local progress into the photo's range: with base 0.08 and detect_span 0.12, a local 0.5
    // becomes 0.14. The clamp keeps detection from reporting outside its share.
    if (reporter) reporter("faces", message, range.base + range.detect_span * std::clamp(local, 0.0, 1.0));
  };
  // Checked before any progress is reported or pixels are converted, so a missing model fails at
  // once.
  auto handle = model_registry::get_model_handle(detection::kModelId);
  if (!handle || handle->kind != ModelKind::FaceDetection || !handle->slot) return make_error("人脸检测模型未加载");

  // Kept aside because the photo is moved away below, and the scale is computed from these after
  // that.
  const uint32_t width = in.photo.width, height = in.photo.height;
  Rgb8Image rgb;
  // The tiled pass starts its own progress at 0, so the conversion reports nothing here; otherwise
  // the progress would jump back from 0.19.
  if (takes_tiled_path(width, height)) {
    rgb = rgb8_of(std::move(in.photo));
  } else {
    report(0, "正在准备分析");
    {
      ProgressTicker ticker([&](double f) { report(f, "正在准备分析"); }, 0, 0.19);
      rgb = rgb8_of(std::move(in.photo));
    }
    report(0.19, "正在准备分析");
  }
  auto detected = detect_photo_faces(*handle->slot, rgb, report);
  if (!detected.ok()) return detected.error();
  const bool tiled = detected->tiled;
  std::vector<FaceDetection>* faces = &detected->faces;
  if (is_task_cancelled(in.task_id)) return make_error(kCancelled);
  const double detect_ms = ms_since(start);
  const float scale = detector_scale_for(width, height, tiled);
  const double detected_at = range.base + range.detect_span;
  if (reporter) reporter("faces", "正在整理检测结果", detected_at);
  if (faces->empty()) {
    // Without faces the later stages do not run, so this report closes the "enrich" stage for
    // callers that asked for closed-eye detection.
    if (in.detect_closed_eyes && reporter) reporter("enrich", "未发现人脸", detected_at);
    return empty_photo_result(in.path, scale, tiled, detect_ms);
  }
  log::info(kImportTarget, "[ogp 导入] " + file_name_of(in.path) + " 检测 " + std::to_string(faces->size()) +
                               " 张脸，启动逐脸流水线");
  FaceStagesInput stages;
  stages.faces = std::move(*faces);
  // The stages share one read-only photo. `rgb` is empty from here on.
  stages.photo = std::make_shared<const Rgb8Image>(std::move(rgb));
  stages.path = in.path;
  stages.reporter = reporter;
  stages.range = range;
  stages.min_face_quality = in.min_face_quality;
  stages.detect_closed_eyes = in.detect_closed_eyes;
  stages.closed_eye_threshold = in.closed_eye_threshold;
  stages.task_id = in.task_id;
  stages.detector_scale = scale;
  stages.tiled = tiled;
  stages.detect_ms = detect_ms;
  return run_face_stages(std::move(stages));
}

}  // namespace zv::optimal_group_photo
