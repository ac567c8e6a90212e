/*
 * Refines a face's 106 landmarks to 203 by warping an upright square crop out of the photo,
 * running the landmark network on it and mapping the points back through the inverse transform.
 * The 106 points are stored in the result first, and each failure returns that result early with a
 * log line, so callers get usable points either way. The crop geometry depends on the points
 * alone, while the network run goes through the shared session slot with its provider fallback.
 * After a success the crop boxes of both point sets are compared, for the log only.
 */
#include "live_portrait/chain/lp_landmark.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "common/log/elapsed.hpp"
#include "common/log/log.hpp"
#include "live_portrait/chain/lp_session.hpp"

namespace zv::live_portrait {

namespace {

constexpr const char* kOgpTarget = "zorvik_ai_native::optimal_group_photo";
// Shared by all calls in the process, so the runtime line appears at most once.
std::atomic<bool> g_runtime_logged{false};

Point2f mean_of(std::span<const Point2f> p, std::initializer_list<int> idx) {
  Point2f m;
  for (int i : idx) {
    m.x += p[i].x;
    m.y += p[i].y;
  }
  return {m.x / float(idx.size()), m.y / float(idx.size())};
}

std::string two(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

affine_transform::Affine invert(const affine_transform::Affine& m) {
  const float det = m[0] * m[4] - m[1] * m[3];
  // A matrix that is almost singular gives the identity instead of a division by nearly zero.
  if (std::fabs(det) < 1e-12f) return {1, 0, 0, 0, 1, 0};
  const float a = m[4] / det, b = -m[1] / det, d = -m[3] / det, e = m[0] / det;
  // The translation is the inverse linear part applied to the old offset, negated, so that mapping
  // there and back returns the same point.
  return {a, b, -(a * m[2] + b * m[5]), d, e, -(d * m[2] + e * m[5])};
}

// The crop must already be 224 × 224: the loop reads that many pixels without looking at its size,
// which the caller checks.
Result<std::vector<float>> run_landmark_net(SessionSlot& slot, const Rgb8Image& crop) {
  const std::size_t plane = std::size_t(kLandmarkInputSide) * kLandmarkInputSide;
  FloatTensor input{{1, 3, kLandmarkInputSide, kLandmarkInputSide}, std::vector<float>(3 * plane)};
  for (std::size_t i = 0; i < plane; ++i) {
    for (std::size_t c = 0; c < 3; ++c) input.data[c * plane + i] = float(crop.data[i * 3 + c]) / 255.0f;
  }
  return infer_with_ep_fallback(slot, [&](OnnxSession& s) -> Result<std::vector<float>> {
    auto out = run_named(s, {{"input", &input}});
    if (!out.ok()) return out.error();
    for (auto& t : *out) {
      // Takes the first output long enough for 203 x, y pairs, so shorter outputs ahead of it are
      // passed over. Having none is an error inside the guarded run and is reported like a failed
      // inference.
      if (t.data.size() >= kLandmarkMinValues) return std::move(t.data);
    }
    return make_error("landmark.onnx 无有效输出（期望 ≥" + std::to_string(kLandmarkMinValues) + " 维）");
  });
}

void log_comparison(std::string_view label, std::span<const Point2f> lm106, std::span<const Point2f> lp203) {
  auto r106 = crop_rect_from_landmarks(lm106, kDefaultCropFactor, kCropVerticalRatio);
  auto r203 = crop_rect_from_landmarks(lp203, kDefaultCropFactor, kCropVerticalRatio);
  // Without both boxes there is nothing to compare; the refined points are kept all the same.
  if (!r106.ok() || !r203.ok()) return;
  const double shift = std::hypot(r203->cx - r106->cx, r203->cy - r106->cy);
  // The floor of 1 on the width keeps the percentage finite for a tiny box.
  const double size = std::fabs(r203->width - r106->width) / std::max(r106->width, 1.0f) * 100.0;
  const double angle = std::fabs(r106->roll - r203->roll) * 57.29578;
  const bool close = crop_boxes_nearly_equal(shift, size, angle);
  log::info(kOgpTarget, "[ogp][lp_landmark] " + std::string(label) + " 106→203 裁切框差异: center_shift_px=" +
                            two(shift) + " size_delta_pct=" + two(size) + " angle_delta_deg=" + two(angle) +
                            (close ? " (与106几乎重合，正脸时观感可能无差别)" : ""));
}

}  // namespace

bool crop_boxes_nearly_equal(double center_shift_px, double size_delta_pct, double angle_delta_deg) {
  return angle_delta_deg < 0.5 && size_delta_pct < 1 && center_shift_px < 1;
}

// Needs at least 106 points, since the fixed indices and first(106) are not checked here.
LandmarkCropGeometry landmark_crop_geometry(std::span<const Point2f> p) {
  const Point2f e1 = mean_of(p, {33, 35, 39, 40});
  const Point2f e2 = mean_of(p, {87, 89, 93, 94});
  const Point2f mo = mean_of(p, {52, 61});
  // v points from the middle between the two eye means to the mouth, so it runs down the face;
  // without a usable length the face counts as upright.
  Point2f v{mo.x - (e1.x + e2.x) / 2, mo.y - (e1.y + e2.y) / 2};
  const float len = std::hypot(v.x, v.y);
  v = len > 0.001f ? Point2f{v.x / len, v.y / len} : Point2f{0, 1};
  // acos gives only the size of the angle, so the sign comes from v.x. For v = (0.6, 0.8) the
  // result is -0.6435, and the matrix below then turns v to (0, 1). The clamp stops rounding just
  // past 1 from giving NaN.
  float theta = std::acos(std::clamp(v.y, -1.0f, 1.0f));
  if (v.x > 0) theta = -theta;
  Point2f c;
  for (const auto& q : p.first(106)) {
    c.x += q.x / 106.0f;
    c.y += q.y / 106.0f;
  }
  // The box is measured along the face's own axes, v and its perpendicular, so it turns with the
  // head instead of growing as an upright box would.
  const Point2f side_dir{v.y, -v.x};
  float umin = INFINITY, umax = -INFINITY, wmin = INFINITY, wmax = -INFINITY;
  for (const auto& q : p.first(106)) {
    const float dx = q.x - c.x, dy = q.y - c.y;
    const float u = dx * v.x + dy * v.y, w = dx * side_dir.x + dy * side_dir.y;
    umin = std::min(umin, u), umax = std::max(umax, u), wmin = std::min(wmin, w), wmax = std::max(wmax, w);
  }
  // Extents of 80 and 100 give a side of 150, a scale of 224 / 150 ≈ 1.49 and a centre moved 15
  // pixels against v, towards the eyes.
  const float s = 1.5f * std::max(umax - umin, wmax - wmin);
  const float bu = (umin + umax) / 2, bw = (wmin + wmax) / 2;
  const Point2f centre{c.x + bu * v.x + bw * side_dir.x - 0.1f * s * v.x,
                       c.y + bu * v.y + bw * side_dir.y - 0.1f * s * v.y};
  const float k = float(kLandmarkInputSide) / s;
  const float co = std::cos(theta), si = std::sin(theta);
  const float half = float(kLandmarkInputSide) / 2;
  // The offsets are chosen so that centre lands on (112, 112) after rotation and scaling.
  return {{k * co, k * si, half - k * (co * centre.x + si * centre.y), -k * si, k * co,
           half - k * (-si * centre.x + co * centre.y)},
          theta};
}

optimal_group_photo::LpLandmarks refine_crop_landmarks(std::vector<Point2f> lm106, std::string_view label,
                                                       const Rgb8Image& image) {
  optimal_group_photo::LpLandmarks out;
  out.points_106 = std::move(lm106);
  const std::string name(label);
  auto set = lp_model_set("");
  if (!set.ok()) {
    log::warn(kOgpTarget, "[ogp][lp_landmark] " + name + " 裁切点数=106 (LivePortrait 未加载)");
    return out;
  }
  SessionSlot* slot = set->landmark();
  // Reached only with a loaded set, so earlier calls without one do not use up this line.
  if (!g_runtime_logged.exchange(true) && log::enabled(log::Level::Info, kOgpTarget)) {
    log::info(kOgpTarget, std::string("[ogp][lp_landmark] 运行时: landmark.onnx=") +
                              (slot ? "已加载" : "未加载(仅用106裁切)"));
  }
  if (!slot) {
    log::info(kOgpTarget, "[ogp][lp_landmark] " + name + " 裁切点数=106 (模型目录无 landmark.onnx)");
    return out;
  }
  const auto start = std::chrono::steady_clock::now();
  // Returns a copy of out as it stands, so it may be used only before points_203 is filled.
  const auto fail = [&](const std::string& error) {
    log::warn(kOgpTarget, "[ogp][lp_landmark] " + name + " 精修失败 infer_ms=" + ms_since(start) + " 回退106: " + error);
    return out;
  };
  // Must come before the geometry, which relies on 106 points being there.
  if (out.points_106.size() < 106) return fail("关键点不足 106 个");
  const auto geometry = landmark_crop_geometry(out.points_106);
  auto crop = affine_transform::warp_affine_rgb8(image, geometry.to_crop, kLandmarkInputSide, kLandmarkInputSide, {0, 0, 0});
  if (!crop.ok()) return fail(crop.message());
  if (crop->width != kLandmarkInputSide || crop->height != kLandmarkInputSide) {
    return fail("landmark 输入须 224×224，当前 " + std::to_string(crop->width) + "×" + std::to_string(crop->height));
  }
  const auto inverse = invert(geometry.to_crop);
  const auto run_start = std::chrono::steady_clock::now();
  auto values = run_landmark_net(*slot, *crop);
  if (!values.ok()) return fail(values.message());
  log::debug("zorvik_ai_native::live_portrait::lp_landmark", "[ogp][lp_landmark] onnx 输出 dim=" +
                                                                 std::to_string(values->size()) +
                                                                 " 耗时_ms=" + ms_since(run_start));
  out.points_203.resize(203);
  for (std::size_t i = 0; i < 203; ++i) {
    // The network gives x, y pairs as fractions of the crop side: 0.5 becomes pixel 112, which the
    // inverse then carries into the photo. The pairs end at value 405; anything beyond is ignored.
    const float x = 224.0f * (*values)[2 * i], y = 224.0f * (*values)[2 * i + 1];
    out.points_203[i] = {inverse[0] * x + inverse[1] * y + inverse[2], inverse[3] * x + inverse[4] * y + inverse[5]};
  }
  out.has_203 = true;
  // Taken before the comparison, so the logged time leaves that work out.
  const std::string infer_ms = ms_since(start);
  log_comparison(label, out.points_106, out.points_203);
  log::info(kOgpTarget, "[ogp][lp_landmark] " + name + " 精修成功 infer_ms=" + infer_ms + " 裁切点数=203");
  return out;
}

}  // namespace zv::live_portrait
