/*
 * Takes a photo through enlargement, grey test, detection, candidate choice and a loop over the
 * faces, then returns the pasted picture. Detection may run at another scale, so its boxes and
 * points are brought back to working pixels before anything measures them. Crops are cut from the
 * untouched working image, while the pastes gather in a separate result image. An error at any
 * stage ends the run without a picture, whereas a face that yields no crop is merely skipped.
 */
#include "face_restoration/restoration.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/image/resample.hpp"
#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "face_cluster/detection.hpp"
#include "face_restoration/face_align_restore.hpp"
#include "face_restoration/paste_back.hpp"
#include "face_restoration/perf.hpp"

namespace zv::face_restoration {

namespace {

std::string fr_size_text(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// Unsigned subtraction would wrap to a huge number when b is larger; this stops at 0.
uint64_t fr_minus(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// Multiplies box and points in place by the same factor. Both images share the origin at the top
// left, so no offset is needed. A face without landmarks is done after its box.
void scale_face(bridge::FaceDetection& f, float k) {
  f.box.x *= k;
  f.box.y *= k;
  f.box.width *= k;
  f.box.height *= k;
  if (!f.landmarks) return;
  for (bridge::F32Pair* p : {&f.landmarks->leftEye, &f.landmarks->rightEye, &f.landmarks->nose,
                             &f.landmarks->leftMouth, &f.landmarks->rightMouth}) {
    p->first *= k;
    p->second *= k;
  }
  if (f.landmarks->densePoints) {
    for (auto& p : *f.landmarks->densePoints) {
      p.first *= k;
      p.second *= k;
    }
  }
}

}  // namespace

bool is_gray_input(const Rgb8Image& image) {
  // The shorter of the stated size and the bytes present sets the count, so a buffer smaller than
  // width × height × 3 is not read past its end.
  const size_t n = std::min(size_t(image.width) * image.height, image.data.size() / 3);
  if (n == 0) return true;
  double s[3] = {0, 0, 0}, q[3] = {0, 0, 0};
  for (size_t p = 0; p < n; ++p) {
    const double r = image.data[p * 3], g = image.data[p * 3 + 1], b = image.data[p * 3 + 2];
    const double d[3] = {r - g, g - b, b - r};
    for (int i = 0; i < 3; ++i) {
      s[i] += d[i];
      q[i] += d[i] * d[i];
    }
  }
  // Variance is the mean of the squares minus the square of the mean, averaged over the three
  // differences. Subtracting the mean lets an evenly tinted picture pass: differences of 10, 10
  // and -20 in every pixel give 0.
  double v = 0;
  for (int i = 0; i < 3; ++i) v += q[i] / double(n) - (s[i] / double(n)) * (s[i] / double(n));
  return v / 3.0 <= 10.0;
}

std::pair<uint32_t, uint32_t> working_size(uint32_t width, uint32_t height) {
  const uint32_t m = std::min(width, height);
  // A zero side returns here too, which keeps the division below from dividing by 0.
  if (m >= 512 || m == 0) return {width, height};
  // One factor serves both sides to keep the proportions: 400 × 300 gives k = 1.7067 and a size of
  // 683 × 512.
  const float k = 512.f / float(m);
  return {std::max<uint32_t>(1, uint32_t(std::round(float(width) * k))),
          std::max<uint32_t>(1, uint32_t(std::round(float(height) * k)))};
}

DetectionScale detection_scale(uint32_t width, uint32_t height) {
  DetectionScale d;
  // Works in both directions: a shorter side of 2000 gives 0.32, one of 512 gives 1.25. The inner
  // max keeps a zero side from dividing by 0.
  d.scale = 640.f / float(std::max<uint32_t>(1, std::min(width, height)));
  d.resized = std::fabs(d.scale - 1.f) > 0.000001f;
  d.width = d.resized ? std::max<uint32_t>(1, uint32_t(std::round(float(width) * d.scale))) : width;
  d.height = d.resized ? std::max<uint32_t>(1, uint32_t(std::round(float(height) * d.scale))) : height;
  return d;
}

std::vector<bridge::FaceDetection> restoration_candidates(std::vector<bridge::FaceDetection> faces, uint32_t width,
                                                          uint32_t height, bool center_face_only) {
  // The centre choice runs before the landmark filter, so if the chosen face is then dropped the
  // list ends up empty; no other face takes its place.
  if (center_face_only && faces.size() >= 2) {
    const float cx = float(width) / 2.f, cy = float(height) / 2.f;
    size_t best = 0;
    float best_d = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < faces.size(); ++i) {
      const auto& b = faces[i].box;
      const float d = std::hypot(b.x + b.width / 2.f - cx, b.y + b.height / 2.f - cy);
      // The strict comparison keeps the earlier face when distances are equal.
      if (d < best_d) {
        best_d = d;
        best = i;
      }
    }
    faces = {faces[best]};
  }
  std::erase_if(faces, [](const bridge::FaceDetection& f) {
    if (!f.landmarks) return true;
    const float dx = f.landmarks->rightEye.first - f.landmarks->leftEye.first;
    const float dy = f.landmarks->rightEye.second - f.landmarks->leftEye.second;
    // Written as a negated >= so that a NaN distance is dropped as well; a plain < 5 would keep
    // it.
    return !(std::sqrt(dx * dx + dy * dy) >= 5.0f);
  });
  return faces;
}

Result<FaceRestoreResult> restore_faces(const ModelHandle& model, Rgb8Image image, bool center_face_only,
                                        bool use_parse, float fidelity) {
  const auto total_start = FrClock::now();
  fidelity = std::clamp(fidelity, 0.f, 1.f);
  const auto prep_start = FrClock::now();
  const auto [ww, wh] = working_size(image.width, image.height);
  if (ww != image.width || wh != image.height) {
    // From here on the enlarged picture is the photo: crops, pastes and the returned image all
    // have this size, so a 400 × 300 input comes back as 683 × 512.
    image = image_utils::resize(image, ww, wh, image_utils::ResizeFilter::Triangle);
  }
  const Rgb8Image& work = image;
  const uint64_t prep = fr_ms_since(prep_start);
  const uint32_t w = work.width, h = work.height;
  ZV_LOG_INFO(kRestorationLogTarget, "[fr_perf] 开始处理 " + fr_size_text(w, h) + " upscale=1 use_parse=" +
                                         (use_parse ? "true" : "false") + " fidelity=" + shortest_number(fidelity) +
                                         " (106对齐)");
  const auto gray_start = FrClock::now();
  const bool gray_input = is_gray_input(work);
  if (gray_input) {
    ZV_LOG_INFO(kRestorationLogTarget, "[fr_perf] 灰度输入检测 " + std::to_string(fr_ms_since(gray_start)) + "ms -> true");
  }

  std::vector<bridge::FaceDetection> faces;
  uint64_t detect_ms = 0;
  {
    auto detector = model_registry::get_model_handle(face_cluster::detection::kModelId);
    // The kind is checked along with presence, because the slot is handed to the detector code
    // next and must hold a detection model.
    if (!detector || detector->kind != ModelKind::FaceDetection || !detector->slot) {
      return make_error("人脸检测模型未加载");
    }
    // The time starts before the resize and ends after the coordinates are scaled back, so
    // detect_ms covers more than the network run.
    const auto detect_start = FrClock::now();
    const DetectionScale ds = detection_scale(w, h);
    std::optional<Rgb8Image> resized;
    if (ds.resized) resized = image_utils::resize(work, ds.width, ds.height, image_utils::ResizeFilter::Triangle);
    // The detector only reads the picture: the unscaled case needs no copy.
    const Rgb8Image& copy = resized ? *resized : work;
    auto found = face_cluster::detection::detect_faces_in_shared_image(*detector->slot, copy, copy.width,
                                                                       copy.height, 0.5f);
    if (!found) return found.error();
    faces = std::move(*found);
    if (ds.resized) {
      // The inverse factor leads back to working pixels: a copy made at 0.32 has its coordinates
      // multiplied by 3.125. The 5-pixel eye limit and the picture centre are measured in those
      // pixels.
      for (auto& f : faces) scale_face(f, 1.f / ds.scale);
    }
    detect_ms = fr_ms_since(detect_start);
  }
  ZV_LOG_INFO(kRestorationLogTarget, "[fr_perf] 人脸检测(face_detection) " + std::to_string(detect_ms) + "ms -> " +
                                         std::to_string(faces.size()) +
                                         " 张 ep=" + preferred_ep_name(face_cluster::detection::kModelId));
  if (faces.empty()) return make_error("未检测到人脸");

  const std::vector<bridge::FaceDetection> candidates =
      restoration_candidates(std::move(faces), w, h, center_face_only);
  if (candidates.empty()) return make_error("未检测到符合眼距阈值的人脸");

  // The result starts as a copy of the working image, and its count is that of the candidates,
  // including faces skipped in the loop.
  FaceRestoreResult result{work, uint32_t(candidates.size())};
  uint64_t align_sum = 0, onnx_sum = 0, post_sum = 0, blend_sum = 0;
  uint32_t done = 0;
  for (uint32_t i = 0; i < candidates.size(); ++i) {
    // Reads from work and not from result.image, so a face overlapping one already pasted is still
    // cropped from original pixels. model.slot is dereferenced unchecked; the caller must pass a
    // handle that has one.
    auto crop = restore_face_codeformer(*model.slot, model.input_width, work, i, candidates[i], gray_input, fidelity);
    if (!crop) return crop.error();
    // The call succeeded but gave no face: nothing is pasted and no time is added, and the loop
    // goes on.
    if (!*crop) continue;
    // Pastes build up in result.image, so where regions overlap the later face is blended over the
    // earlier one. The buffer must keep the size w × h.
    auto blend = blend_restored_face(model.input_width, result.image.data, w, h, (*crop)->face, (*crop)->affine,
                                     use_parse, fidelity, i + 1);
    if (!blend) return blend.error();
    ZV_LOG_INFO(kRestorationLogTarget, "[fr_perf] face#" + std::to_string(i + 1) + " 完成 blend=" +
                                           std::to_string(*blend) +
                                           "ms infer_onnx=" + std::to_string((*crop)->codeformer_onnx) + "ms");
    ++done;
    align_sum += (*crop)->align_cpu;
    onnx_sum += (*crop)->codeformer_onnx;
    post_sum += (*crop)->codeformer_post;
    blend_sum += *blend;
  }
  // Reached with 0 only when every candidate was skipped; one pasted face is enough for success.
  if (done == 0) return make_error("未能成功处理任何人脸");
  const uint64_t total = fr_ms_since(total_start);
  log_fr_perf_summary("process " + fr_size_text(w, h),
                      {{"prep", prep},
                       {"detect_onnx", detect_ms},
                       {"align_cpu", align_sum},
                       {"codeformer_onnx", onnx_sum},
                       {"codeformer_post", post_sum},
                       {"blend_cpu", blend_sum},
                       {"cpu_est", fr_minus(fr_minus(total, detect_ms), onnx_sum)}},
                      total);
  return result;
}

}  // namespace zv::face_restoration
