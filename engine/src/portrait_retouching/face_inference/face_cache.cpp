#include "portrait_retouching/face_inference/face_cache.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "face_cluster/detection.hpp"
#include "portrait_retouching/face_inference/entry_line.hpp"
#include "portrait_retouching/face_inference/face_geometry.hpp"
#include "portrait_retouching/skin/face_flaw_skin.hpp"
#include "portrait_retouching/skin/flaw_rim.hpp"
#include "utils/affine_transform.hpp"
#include "common/log/elapsed.hpp"

namespace zv::face_inference {

namespace {

using eye_segmentation::ImagePoint;


Rgb8Image copy_region(const Rgb8Image& rgb, const CropRect& r) {
  Rgb8Image out{r.width, r.height, std::vector<uint8_t>(std::size_t(r.width) * r.height * 3)};
  for (uint32_t y = 0; y < r.height; ++y) {
    const auto* src = rgb.data.data() + (std::size_t(r.top + y) * rgb.width + r.left) * 3;
    std::copy(src, src + std::size_t(r.width) * 3, out.data.data() + std::size_t(y) * r.width * 3);
  }
  return out;
}

void add_face_mesh(const Rgb8Image& rgb, const bridge::FaceDetection& face, FaceCacheEntry& entry) {
  auto handle = model_registry::get_model_handle(eye_segmentation::kModelId);
  if (!handle || handle->kind != ModelKind::FaceMesh) return;
  auto aligned = affine_transform::align_face_256_with_inverse(rgb, five_points_of(face));
  if (!aligned.ok()) {
    log::warn(kSessionLogTarget, "FaceMesh裁剪失败: " + aligned.message());
    return;
  }
  Result<std::vector<eye_segmentation::MeshPoint>> mesh =
      handle->slot ? eye_segmentation::run_face_mesh(*handle->slot, aligned->crop) : make_error("模型未加载");
  if (!mesh.ok()) {
    log::warn(kSessionLogTarget, "眼睛分割失败: " + mesh.message());
    return;
  }
  const auto& m = aligned->matrix;  // crop → photo
  std::vector<ImagePoint> points(mesh->size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto& p = (*mesh)[i];
    points[i] = {m[0] * p.x + m[1] * p.y + m[2], m[3] * p.x + m[4] * p.y + m[5]};
  }
  auto eye = [&](const auto& ear_points, const auto& contour, const auto& iris) {
    const float ear = eye_segmentation::eye_aspect_ratio(points, ear_points);
    return eye_segmentation::build_eye_masks(rgb.width, rgb.height, points, contour, iris, ear,
                                             ear >= eye_segmentation::kEyeOpenThreshold,
                                             eye_segmentation::eye_openness(ear));
  };
  entry.eye_first = eye(eye_segmentation::kEyeFirstEarPoints, eye_segmentation::kEyeFirstContour,
                        eye_segmentation::kEyeFirstIris);
  entry.eye_second = eye(eye_segmentation::kEyeSecondEarPoints, eye_segmentation::kEyeSecondContour,
                         eye_segmentation::kEyeSecondIris);
  entry.mesh_points = std::move(points);
}

}  // namespace

CropRect face_crop_rect(const bridge::FaceBox& box, uint32_t width, uint32_t height) {
  const float cx = box.x + 0.5f * box.width, cy = box.y + 0.5f * box.height;
  const uint32_t side = saturating_u32(kCropSideFactor * std::max(box.width, box.height));
  const float half = float(side) * 0.5f;
  const uint32_t left = std::min(width, saturating_u32(std::max(cx - half, 0.0f)));
  const uint32_t top = std::min(height, saturating_u32(std::max(cy - half, 0.0f)));
  const uint32_t right = saturating_u32(std::min(cx + half, float(width)));
  const uint32_t bottom = saturating_u32(std::min(cy + half, float(height)));
  auto diff = [](uint32_t a, uint32_t b) { return a > b ? a - b : 0u; };
  return {left, top, std::min(width - left, diff(right, left)), std::min(height - top, diff(bottom, top))};
}

FaceCacheEntry build_face_entry(const Rgb8Image& rgb, const bridge::FaceDetection& face,
                                const OtherAnalyses& other) {
  FaceCacheEntry entry;
  const CropRect r = face_crop_rect(face.box, rgb.width, rgb.height);
  entry.crop = copy_region(rgb, r);
  entry.crop_top = r.top;
  entry.crop_left = r.left;
  entry.crop_width = r.width;
  entry.crop_height = r.height;

  const SlotPtr detection = model_registry::plain_session_slot("flaw_detection");
  const SlotPtr inpainting = model_registry::plain_session_slot("flaw_inpainting");
  if (detection && inpainting && other.find_flaws) {
    flaw_removal::FillPlan plan;
    plan.in_flight = flaw_removal::kTilesInFlight;
    plan.barred = flaw_removal::feature_pixels(face, {r.left, r.top, r.width, r.height});
    plan.lift = flaw_removal::face_skin_lift(entry.crop, {r.left, r.top, r.width, r.height}, face);
    plan.split_at_cores = true;
    auto found = other.find_flaws(entry.crop, *detection, *inpainting, plan);
    if (!found.ok()) {
      log::warn(kSessionLogTarget, "祛瑕疵预计算失败: " + found.message());
    } else if (!found->empty() && !face.faceParsing) {
      log::info(kSessionLogTarget, "人脸无解析，不知其皮肤所在，不祛瑕疵");
    } else if (!found->empty()) {
      Rgb8Image cleaned = entry.crop;
      found->apply(cleaned);
      const std::size_t kept = flaw_removal::keep_on_face_skin(
          cleaned, entry.crop, {r.left, r.top, r.width, r.height}, face);
      log::info(kSessionLogTarget, "人脸祛瑕疵像素: " + std::to_string(kept) + "（皮肤外 " +
                                       std::to_string(found->pixels() - std::min(found->pixels(), kept)) + " 个不动）");
      if (kept > 0) {
        // The detector's mask stops short of a spot's soft rim, and its
        // fill left a ring: the kept spots are filled again with their rims.
        plan.holes = flaw_removal::holes_with_rims(cleaned, entry.crop, plan.barred,
                                                   int(flaw_removal::kLongestBlemish));
        if (!plan.holes.empty()) {
          auto refill = other.find_flaws(entry.crop, *detection, *inpainting, plan);
          if (refill.ok()) flaw_removal::take_refill(cleaned, *refill, plan.holes);
          else log::warn(kSessionLogTarget, "祛瑕疵边缘补填失败，保留首次填补: " + refill.message());
        }
        entry.flaw_free_crop = std::move(cleaned);
      }
    }
  }
  add_face_mesh(rgb, face, entry);
  return entry;
}

Result<FaceInferenceCache> cache_face_inference(const PrecomputeModels& models, const Rgb8Image& rgb,
                                                const OtherAnalyses& installed, const std::function<bool()>& stopped,
                                                bool skin_after_faces, bool hair_later) {
  const auto start = std::chrono::steady_clock::now();
  auto detector = model_registry::get_model_handle(face_cluster::detection::kModelId);
  if (!detector || detector->kind != ModelKind::FaceDetection || !detector->slot)
    return make_error("人脸检测模型未加载");
  auto faces = face_cluster::detection::detect_faces_in_shared_image(*detector->slot, rgb, rgb.width, rgb.height,
                                                                     kDetectionThreshold);
  if (!faces.ok()) return faces.error();
  log::info(kSessionLogTarget, "[cache] 人脸检测: " + std::to_string(faces->size()) + " 个, " +
                                   ms_since(start) + " ms");

  FaceInferenceCache cache;
  cache.faces = std::move(*faces);
  cache.face_entries.resize(cache.faces.size());
  OtherAnalyses other = installed;
  if (stopped && other.find_flaws) {
    other.find_flaws = [find = std::move(other.find_flaws), &stopped](
                           const Rgb8Image& image, SessionSlot& detection, SessionSlot& inpainting,
                           const flaw_removal::FillPlan& plan) -> Result<flaw_removal::FlawPixels> {
      if (stopped()) return flaw_removal::FlawPixels(image.width, image.height);
      return find(image, detection, inpainting, plan);
    };
  }
  // A face's entry needs that face's parsing only, not the other faces',
  // the skin segmentation nor the body's blemishes: each is built as soon
  // as its face is parsed, on the line's threads, while the next faces are
  // parsed and those still run.
  const auto entries_start = std::chrono::steady_clock::now();
  // A photo opened ahead, which nobody waits for, builds one entry at a
  // time: two blemish searches at once hold some 100 MiB more. For the
  // photo shown, the thread that parsed the faces takes the entries still
  // queued once it is done, instead of waiting for the line: the last
  // face's search started up to 700 ms after its parsing.
  EntryLine line(
      std::min(skin_after_faces ? 1 : kFacesInFlight, cache.faces.size()),
      [&](std::size_t i) {
        if (stopped && stopped()) return;
        const auto face_start = std::chrono::steady_clock::now();
        cache.face_entries[i] = build_face_entry(rgb, cache.faces[i], other);
        log::info(kSessionLogTarget,
                  "[cache] 人脸 " + std::to_string(i + 1) + " 推理缓存: " + ms_since(face_start) + " ms");
      },
      /*finisher_helps=*/!skin_after_faces);
  const auto build_entry = [&](std::size_t i) { line.push(i); };
  const auto entries_done = [&] {
    line.finish();
    log::info(kSessionLogTarget, "[cache] 人脸推理缓存: " + ms_since(entries_start) + " ms");
  };
  InferenceNeeds needs = InferenceNeeds::every();
  // Parsed last, after every face's own analysis, the hair held the photo
  // shown about half a second; most looks never read it.
  const bool hair_pending = hair_later && models.face_parsing && !cache.faces.empty();
  if (hair_pending) needs[params::Need::HairParsing] = false;
  auto pre = precompute_session_inference(models, rgb, cache.faces, needs, other, entries_done, build_entry, stopped,
                                          skin_after_faces);
  if (!pre.ok()) return pre.error();
  cache.precompute = std::move(*pre);
  cache.hair_pending = hair_pending;
  return cache;
}

std::vector<FaceCacheEntry> build_face_entries(const Rgb8Image& rgb, const std::vector<bridge::FaceDetection>& faces,
                                               const OtherAnalyses& installed) {
  // An export's faces search their blemishes one at a time, the rest of
  // their entries side by side: two searches at once held 150 MiB more
  // than the export's memory plan counts.
  std::mutex searching;
  OtherAnalyses other = installed;
  if (installed.find_flaws)
    other.find_flaws = [&searching, find = installed.find_flaws](
                           const Rgb8Image& image, SessionSlot& detection, SessionSlot& inpainting,
                           const flaw_removal::FillPlan& plan) -> Result<flaw_removal::FlawPixels> {
      const std::lock_guard lock(searching);
      return find(image, detection, inpainting, plan);
    };
  std::vector<FaceCacheEntry> entries(faces.size());
  std::atomic<std::size_t> next{0};
  // A fault on a helper thread reaches the caller as it would have here.
  std::mutex fault_mu;
  std::exception_ptr fault;
  const auto work = [&] {
    try {
      for (std::size_t i = next++; i < faces.size(); i = next++) {
        const auto face_start = std::chrono::steady_clock::now();
        entries[i] = build_face_entry(rgb, faces[i], other);
        log::info(kSessionLogTarget, "[cache] 人脸 " + std::to_string(i + 1) + " 推理缓存: " + ms_since(face_start) +
                                         " ms");
      }
    } catch (...) {
      next = faces.size();
      const std::lock_guard lock(fault_mu);
      if (!fault) fault = std::current_exception();
    }
  };
  std::vector<std::jthread> beside;
  for (std::size_t k = 1; k < std::min<std::size_t>(kFacesInFlight, faces.size()); ++k) {
    try {
      beside.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the faces left run on this thread
    }
  }
  work();
  beside.clear();  // joins them
  if (fault) std::rethrow_exception(fault);
  return entries;
}

}  // namespace zv::face_inference
