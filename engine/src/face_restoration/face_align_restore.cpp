/*
 * Turns one detected face of a photo into a restored square, together with the matrix that maps
 * the photo onto that square. Five key points feed a similarity fit, the fit drives the warp, the
 * warped face goes through the network, and for grey input the result is then matched to the
 * warped face. Trouble before the network runs (no points, a degenerate fit, a failed warp) skips
 * the face with a success that holds no crop; trouble from the network onwards is returned as an
 * error.
 */
#include "face_restoration/face_align_restore.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/image/crops/face_crop_1024.hpp"
#include "common/image/resample.hpp"
#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "face_cluster/landmark.hpp"
#include "face_restoration/codeformer_logic.hpp"
#include "face_restoration/codeformer_run.hpp"
#include "face_restoration/perf.hpp"

namespace zv::face_restoration {

namespace {

using affine_transform::FivePoints;
using affine_transform::Point2f;

affine_transform::Point2f point_of(const bridge::F32Pair& p) { return {p.first, p.second}; }

// A missing model, a failed crop or a short answer gives nullopt, not an error, so
// restoration_points can fall back on the detector's own landmarks.
std::optional<FivePoints> refined_points(const Rgb8Image& photo, const bridge::FaceDetection& face) {
  auto handle = model_registry::get_model_handle(face_cluster::landmark::kModelId);
  if (!handle || handle->kind != ModelKind::Landmark106 || !handle->slot) return std::nullopt;
  auto roi = image_utils::crop_face_square_1024(photo, face.box);
  if (!roi) return std::nullopt;
  // The landmark model looks at the crop, so the face's coordinates must be moved into the crop's
  // frame before the call.
  const bridge::FaceDetection in_roi = image_utils::map_face_to_roi_1024(face, roi->x, roi->y, roi->side);
  auto points = face_cluster::landmark::detect_106_for_face(*handle, roi->image, in_roi);
  // at() indexes the points unchecked, so a shorter answer is refused here.
  if (!points || points->size() < 106) return std::nullopt;
  // Scales from the 1024 crop back to photo pixels: with a side of 512 and x = 100, a point at 300
  // in the crop lies at 300 · 0.5 + 100 = 250 in the photo.
  const float k = float(roi->side) * (1.0f / 1024.0f);
  const auto at = [&](size_t i) {
    return Point2f{(*points)[i].first * k + float(roi->x), (*points)[i].second * k + float(roi->y)};
  };
  const auto mean4 = [&](size_t a, size_t b, size_t c, size_t d) {
    const Point2f pa = at(a), pb = at(b), pc = at(c), pd = at(d);
    return Point2f{(pa.x + pb.x + pc.x + pd.x) * 0.25f, (pa.y + pb.y + pc.y + pd.y) * 0.25f};
  };
  // The order must be that of the template and of the detector fallback: left eye, right eye,
  // nose, left mouth corner, right mouth corner. Each eye is the mean of four points, which evens
  // out the error of a single one.
  return FivePoints{{mean4(33, 35, 40, 39), mean4(87, 89, 94, 93), at(86), at(52), at(61)}};
}

}  // namespace

RestorationPoints restoration_points(const Rgb8Image& photo, const bridge::FaceDetection& face) {
  const auto start = FrClock::now();
  // The time is reported for a refinement that succeeded; after a failed attempt refine_ms is 0,
  // though the caller's alignment time still includes it.
  if (auto refined = refined_points(photo, face)) return {refined, true, fr_ms_since(start)};
  if (!face.landmarks) return {};
  const bridge::FaceLandmark& l = *face.landmarks;
  return {FivePoints{{point_of(l.leftEye), point_of(l.rightEye), point_of(l.nose), point_of(l.leftMouth),
                      point_of(l.rightMouth)}},
          false, 0};
}

Result<affine_transform::Affine> restoration_affine(const FivePoints& points) {
  auto m = affine_transform::fit_similarity(points, kFaceTemplate512Mean, kFaceTemplate512Offsets);
  if (!m) return make_error("无法计算仿射变换：源点退化");
  return *m;
}

// Works in two passes: the restored colours are reduced to luma, then each channel is shifted and
// scaled to the statistics of the same channel in `aligned`. The channels can therefore differ
// again afterwards, which carries over a tint of the input.
Result<Rgb8Image> match_grey_to_aligned(const Rgb8Image& restored, const Rgb8Image& aligned) {
  if (restored.width != aligned.width || restored.height != aligned.height) {
    return make_error("人脸修复输出尺寸 " + std::to_string(restored.width) + "x" + std::to_string(restored.height) +
                      " 与对齐人脸 " + std::to_string(aligned.width) + "x" + std::to_string(aligned.height) +
                      " 不一致");
  }
  Rgb8Image grey{restored.width, restored.height, std::vector<uint8_t>(restored.data.size())};
  for (size_t p = 0; p + 2 < restored.data.size(); p += 3) {
    // The weights add up to 0.9999, so white comes to 254.97 and rounding brings it back to 255;
    // pure red gives 76.
    const float g = std::round(((float(restored.data[p]) * 0.2989f) + (float(restored.data[p + 1]) * 0.587f)) +
                               (float(restored.data[p + 2]) * 0.114f));
    grey.data[p] = grey.data[p + 1] = grey.data[p + 2] = uint8_t(std::clamp(g, 0.f, 255.f));
  }
  const codeformer_logic::ChannelStats a = codeformer_logic::channel_mean_std(grey);
  const codeformer_logic::ChannelStats b = codeformer_logic::channel_mean_std(aligned);
  Rgb8Image out{grey.width, grey.height, std::vector<uint8_t>(grey.data.size())};
  for (size_t p = 0; p < grey.data.size(); ++p) {
    const size_t c = p % 3;
    // With grey 100, mean 120 and deviation 40 against a target mean of 130 and deviation 50, the
    // result is −20 / 40 · 50 + 130 = 105. Values pushed outside the byte range are clamped before
    // the cast.
    const float v = std::round((float(grey.data[p]) - a.mean[c]) / a.std[c] * b.std[c] + b.mean[c]);
    out.data[p] = uint8_t(std::clamp(v, 0.f, 255.f));
  }
  return out;
}

Result<std::optional<RestoredFaceCrop>> restore_face_codeformer(SessionSlot& slot, uint32_t face_size,
                                                                const Rgb8Image& photo, uint32_t face_index,
                                                                const bridge::FaceDetection& face, bool gray_input,
                                                                float fidelity) {
  // The index counts from 0, the face numbers in the log from 1.
  const std::string n = std::to_string(face_index + 1);
  const auto fn_start = FrClock::now();
  ZV_LOG_INFO(kRestorationLogTarget, "[fr_perf] --- 人脸 #" + n + " ---");
  const auto align_start = FrClock::now();
  // Returns a success without a crop, which the caller must tell apart from an error: it drops
  // this face and lets the others go on.
  const auto skipped = [&](const std::string& why) -> Result<std::optional<RestoredFaceCrop>> {
    log::warn(kRestorationLogTarget, "[fr_perf] 人脸 #" + n + " 对齐失败: " + why);
    return std::optional<RestoredFaceCrop>{};
  };
  const RestorationPoints points = restoration_points(photo, face);
  if (points.refined) {
    ZV_LOG_INFO(kRestorationLogTarget, "[fr_perf] 对齐使用 106 点精修五点 " + std::to_string(points.refine_ms) + "ms");
  }
  if (!points.points) return skipped("人脸没有关键点信息");
  auto affine = restoration_affine(*points.points);
  if (!affine) return skipped(affine.message());
  auto aligned = affine_transform::warp_affine_rgb8(photo, *affine, face_size, face_size, kRestoreFillRgb);
  if (!aligned) return skipped(aligned.message());
  const uint64_t align = fr_ms_since(align_start);
  ZV_LOG_INFO(kRestorationLogTarget, "[fr_perf] face#" + n + " align_cpu " + std::to_string(align) + "ms");

  const auto prep_start = FrClock::now();
  // The network input must be exactly face_size a side; the resize runs just when the warp gave
  // another size.
  std::vector<float> input = codeformer_input(
      aligned->width == face_size && aligned->height == face_size
          ? *aligned
          : image_utils::resize(*aligned, face_size, face_size, image_utils::ResizeFilter::Triangle));
  const uint64_t prep = fr_ms_since(prep_start);
  ZV_LOG_INFO(kRestorationLogTarget, "[fr_perf] face#" + n + " preprocess_cpu " + std::to_string(prep) + "ms");

  const double weight = double(std::clamp(fidelity, 0.f, 1.f));
  const auto run_start = FrClock::now();
  auto out = run_codeformer(slot, input, face_size, weight);
  if (!out) return out.error();
  // Swapping with an empty vector frees the input's memory at once, where clear() would keep the
  // capacity until the function returns.
  std::vector<float>().swap(input);
  ZV_LOG_INFO(kRestorationLogTarget, "[fr_perf] face#" + n + " codeformer pack=" + std::to_string(out->pack_ms) +
                                         "ms onnx_run=" + std::to_string(out->onnx_run_ms) +
                                         "ms post=" + std::to_string(out->post_ms) +
                                         "ms total=" + std::to_string(fr_ms_since(run_start)) +
                                         "ms ep=" + preferred_ep_name(kRestorationModelId) +
                                         " weight=" + shortest_number(weight));
  // The paste-back lays the face over the S × S square: any other size
  // would leave part of the square as fill colour in the photo.
  if (out->image.width != face_size || out->image.height != face_size) {
    return make_error("人脸修复输出尺寸 " + std::to_string(out->image.width) + "x" +
                      std::to_string(out->image.height) + "，期望 " + std::to_string(face_size) + "x" +
                      std::to_string(face_size));
  }

  const auto colour_start = FrClock::now();
  RestoredFaceCrop crop;
  if (gray_input) {
    // The target is the warped face itself, not the resized input, so a size that differs from the
    // network's output ends in an error here.
    auto matched = match_grey_to_aligned(out->image, *aligned);
    if (!matched) return matched.error();
    crop.face = std::move(*matched);
  } else {
    crop.face = std::move(out->image);
  }
  const uint64_t adain = fr_ms_since(colour_start);
  // Stays 0 when no colour match ran or when it took less than a millisecond, and the line is then
  // left out of the log.
  if (adain != 0) {
    ZV_LOG_INFO(kRestorationLogTarget, "[fr_perf] face#" + n + " adain_cpu " + std::to_string(adain) + "ms");
  }
  ZV_LOG_INFO(kRestorationLogTarget, "[fr_perf] face#" + n + " infer阶段 " + std::to_string(fr_ms_since(fn_start)) +
                                         "ms (align=" + std::to_string(align) + " prep=" + std::to_string(prep) +
                                         " codeformer_onnx=" + std::to_string(out->onnx_run_ms) +
                                         " codeformer_post=" + std::to_string(out->post_ms) +
                                         " adain=" + std::to_string(adain) + ")");
  crop.affine = *affine;
  // Sums the time outside the network: alignment with its landmark refinement, input preparation
  // and colour match.
  crop.align_cpu = align + prep + adain;
  crop.codeformer_onnx = out->onnx_run_ms;
  crop.codeformer_post = out->post_ms;
  return std::optional<RestoredFaceCrop>(std::move(crop));
}

}  // namespace zv::face_restoration
