/*
 * Turns a photo and its detected faces into one blurred-or-not answer by comparing Laplacian-based
 * sharpness scores with thresholds. The sensitivity picks a Laplacian threshold, which is handed
 * down to both the measurement and the pass test. The face branch returns an optional: a value is
 * final, while an empty one sends the photo to the whole-picture measurement, which uses the same
 * test without a centre check. A region that cannot be measured is not reported as blurred.
 * Nothing is kept between calls, and the log lines do not affect the result.
 */
#include "smart_pick/blur_verdict.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "common/log/log.hpp"
#include "smart_pick/log_text.hpp"

namespace zv::smart_pick::analysis {

namespace {

constexpr float kFusedBlurred = 0.88f;
constexpr float kFusedNeverBlurred = 1.25f;
constexpr float kBoxMargin = 0.32f;
constexpr uint32_t kMinCrop = 5;
constexpr uint32_t kFacePrimary = 400, kFaceSecondary = 200;
constexpr uint32_t kPhotoPrimary = 900, kPhotoSecondary = 450;

bool info_on() { return log::enabled(log::Level::Info, kAnalysisTarget); }
void info(const std::string& line) { log::info(kAnalysisTarget, "[smart_pick_blur] " + line); }

// A quarter of the Laplacian threshold: 82, 120 and 175 give 20.5, 30 and 43.75. The blur test and
// the log label both take the floor from here, so the label names the limit that the verdict used.
float lap_floor(float th) { return std::max(std::max(th, 0.001f) * 0.25f, 1e-6f); }

// Expects a region that has already failed fails_blur_test. With fused at 0.88 or more, only lap1
// under its floor can have caused the failure, so the label names lap1 alone; below 0.88 the fused
// score was enough, and lap1 is added when it was low as well.
std::string blurred_label(const RegionSharpness& m, float th) {
  if (m.fused >= kFusedBlurred) return "糊(主lap)";
  return m.lap1 < lap_floor(th) ? "糊(融合+主lap)" : "糊(融合)";
}

std::string lap2_text(const RegionSharpness& m) {
  return m.kind == SharpnessKind::ThreeFactors ? fixed(m.lap2, 1) : "—";
}

// Saturating float → index, negatives and NaN to 0.
uint32_t to_index(double v) {
  // Written as a negated comparison because NaN compares false, so it lands here with the
  // negatives. The cap in the next line is needed since converting a double beyond the uint32_t
  // range is undefined behaviour.
  if (!(v > 0)) return 0;
  return v >= double(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max() : uint32_t(v);
}

// The primary and secondary plane sizes for a picture whose longer side is
// `longer`: the nominal sizes, but never above the picture's own pixels. An
// enlargement interpolates, and its Laplacian then falls with the square of
// the factor: a sharp face of 60 px or a photo of 400 px read as blurred.
// Measured at its own pixels, a picture meets the thresholds as a camera's
// pixels do. The secondary stays half the primary.
struct PlaneSizes {
  uint32_t primary = 0, secondary = 0;
};
PlaneSizes plane_sizes(uint32_t longer, uint32_t primary, uint32_t secondary) {
  // With the face sizes 400 and 200, a crop 1000 px long gives 400 and 200, while one 81 px long
  // stays at 81 and gets (81 * 200 + 200) / 400 = 41, half rounded to nearest. The lower bound of
  // 1 keeps the secondary size from being 0.
  const uint32_t p = std::min(longer, primary);
  return {p, std::max(1u, uint32_t((uint64_t(p) * secondary + primary / 2) / primary))};
}

// Lets a region be measured without its second scale: an unusable secondary plane becomes an empty
// optional, whereas an unusable primary ends the measurement in both callers.
std::optional<GrayPlane> usable_or_none(GrayPlane plane) {
  if (!plane.usable()) return std::nullopt;
  return plane;
}

// The index is the face's position in the detector's list, not its rank by size, so log lines can
// be matched with the input.
std::string face_head(const std::string& path, size_t index, const bridge::FaceDetection& f, double share) {
  return "path=" + path + " face[" + std::to_string(index) + "] scrfd_conf=" + fixed(f.score, 3) + " box=(" +
         fixed(f.box.x, 0) + "," + fixed(f.box.y, 0) + "," + fixed(f.box.width, 0) + "," + fixed(f.box.height, 0) +
         ") 占图" + fixed(share, 2) + "%";
}

// An unusable primary plane or an Invalid measurement counts as not blurred. One failed test is
// enough here, as no centre crop can overrule it.
bool whole_photo_verdict(const DecodedImage& photo, const std::string& path, float th) {
  const PlaneSizes size = plane_sizes(std::max(photo.width, photo.height), kPhotoPrimary, kPhotoSecondary);
  const GrayPlane primary = gray_at_target_size(photo, size.primary);
  if (!primary.usable()) {
    if (info_on()) info("path=" + path + " 全图回退失败: gray 无效");
    return false;
  }
  const std::optional<GrayPlane> secondary = usable_or_none(gray_at_target_size(photo, size.secondary));
  if (secondary && secondary->width == primary.width && secondary->height == primary.height && info_on())
    info("path=" + path + " 全图回退: 主/次灰度同尺寸 " + std::to_string(primary.width) + "x" +
         std::to_string(primary.height) + "（次尺度与主尺度重复）");
  const RegionSharpness m = region_sharpness(primary, secondary, th, size.primary, size.secondary);
  if (m.kind == SharpnessKind::Invalid) return false;
  const bool blurred = fails_blur_test(m, th);
  if (info_on())
    info("path=" + path + " 全图回退 gray=" + std::to_string(primary.width) + "x" + std::to_string(primary.height) +
         " fused_score=" + fixed(m.fused, 3) + "(n=" + std::to_string(int(m.n)) + ") lap1=" + fixed(m.lap1, 1) +
         " ten=" + fixed(m.ten, 1) + " lap2=" + lap2_text(m) + " -> " + (blurred ? blurred_label(m, th) : "清晰"));
  return blurred;
}

// Some face measured and the photo's verdict, or nothing measured.
std::optional<bool> faces_verdict(const DecodedImage& photo, const std::vector<bridge::FaceDetection>& faces,
                                  const std::string& path, float th) {
  // The caller has already turned away photos with a side under 5 px and empty face lists, so
  // neither this area nor the divisor 2n below can be 0.
  const double photo_area = double(photo.width) * double(photo.height);
  double a_max = 0;
  for (const auto& f : faces) a_max = std::max(a_max, std::max(double(f.box.width) * double(f.box.height), 0.0));
  // Half the largest area divided by the number of faces: ten faces with a largest box of 10000
  // give 500. The 1e-6 keeps the limit above 0 when every box has no area, so that those faces are
  // skipped.
  const double size_limit = std::max(a_max, 1e-6) / (2.0 * double(faces.size()));
  // Indices are sorted instead of the faces to keep the detector's numbering; the stable sort
  // leaves faces of equal area in detector order.
  std::vector<size_t> order(faces.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return double(faces[a].box.width) * faces[a].box.height > double(faces[b].box.width) * faces[b].box.height;
  });
  bool evaluated = false;
  for (size_t index : order) {
    const bridge::FaceDetection& f = faces[index];
    const bridge::FaceBox& b = f.box;
    const double area = double(std::max(b.width, 0.0f)) * double(std::max(b.height, 0.0f));
    const double share = area / photo_area * 100.0;
    if (area < size_limit) {
      if (info_on())
        info(face_head(path, index, f, share) + " box面积=" + fixed(area, 0) + " < a_max/(2n)=" +
             fixed(size_limit, 1) + "（相对本图最大脸过小，不参与模糊）");
      continue;
    }
    // The box grows by 0.32 of its own size on each side, rounded outwards and held inside the
    // photo. A box at x = 60 of width 150 covers columns 12 to 258.
    const uint32_t left = to_index(std::floor(std::max(double(b.x) - kBoxMargin * double(b.width), 0.0)));
    const uint32_t top = to_index(std::floor(std::max(double(b.y) - kBoxMargin * double(b.height), 0.0)));
    const uint32_t right = std::min(photo.width, to_index(std::ceil(double(b.x) + b.width + kBoxMargin * double(b.width))));
    const uint32_t bottom =
        std::min(photo.height, to_index(std::ceil(double(b.y) + b.height + kBoxMargin * double(b.height))));
    // The comparison comes before the subtraction because unsigned values would wrap: a box wholly
    // right of the photo has left beyond right, and must give 0 to be skipped below.
    const uint32_t rw = right > left ? right - left : 0, rh = bottom > top ? bottom - top : 0;
    if (rw < kMinCrop || rh < kMinCrop) {
      if (info_on()) info(face_head(path, index, f, share) + " crop过小跳过");
      continue;
    }
    const DecodedImage region = crop(photo, left, top, rw, rh);
    const PlaneSizes size = plane_sizes(std::max(rw, rh), kFacePrimary, kFaceSecondary);
    const GrayPlane primary = gray_at_target_size(region, size.primary);
    if (!primary.usable()) {
      if (info_on()) info(face_head(path, index, f, share) + " gray主尺度无效跳过");
      continue;
    }
    const std::optional<GrayPlane> secondary = usable_or_none(gray_at_target_size(region, size.secondary));
    if (secondary && secondary->width == primary.width && secondary->height == primary.height && info_on())
      info("path=" + path + " face[" + std::to_string(index) + "] 主/次灰度同尺寸 " + std::to_string(primary.width) +
           "x" + std::to_string(primary.height) + "（次尺度 Laplacian 与主尺度重复，融合分可能偏乐观）");
    const RegionSharpness m = region_sharpness(primary, secondary, th, size.primary, size.secondary);
    // Set before the kind is checked, so a face whose measurement is Invalid also rules out the
    // whole-photo fallback.
    evaluated = true;
    if (m.kind == SharpnessKind::Invalid) continue;
    bool blurred = false;
    std::string label = "清晰", note;
    if (fails_blur_test(m, th)) {
      blurred = true;
      // A second opinion on the middle of the same planes, which can only clear the face. If no
      // centre can be cut or its measurement is Invalid, the first failure stands.
      if (const std::optional<GrayPlane> centre = center_crop_gray(primary)) {
        std::optional<GrayPlane> centre2;
        if (secondary) centre2 = center_crop_gray(*secondary);
        const RegionSharpness c = region_sharpness(*centre, centre2, th, size.primary, size.secondary);
        if (c.kind != SharpnessKind::Invalid) {
          if (centre_confirms_blur(m.fused, c.fused)) {
            note = " 中心亦糊(score=" + fixed(c.fused, 3) + ")";
          } else {
            blurred = false;
            label = "清晰(中心否决)";
            note = " 中心否决(score=" + fixed(c.fused, 3) + " full=" + fixed(m.fused, 3) + ")";
          }
        }
      }
      if (blurred) label = blurred_label(m, th);
    }
    if (info_on())
      info(face_head(path, index, f, share) + " gray=" + std::to_string(primary.width) + "x" +
           std::to_string(primary.height) + " fused_score=" + fixed(m.fused, 3) + "(n=" + std::to_string(int(m.n)) +
           ") lap1=" + fixed(m.lap1, 1) + " ten=" + fixed(m.ten, 1) + " lap2=" + lap2_text(m) + label + note);
    // The first blurred face settles the photo, so smaller faces after it are not measured.
    if (blurred) {
      if (info_on()) info("path=" + path + " 结论: 人脸ROI判糊（face[" + std::to_string(index) + "]）");
      return true;
    }
  }
  if (!evaluated) return std::nullopt;
  if (info_on())
    info("path=" + path + " 结论: 已评估的 SCRFD 人脸 ROI 均清晰 -> ai_blur=false（大糊脸若未进 SCRFD 列表则不会参与）");
  return false;
}

}  // namespace

float blur_lap_threshold(int32_t sensitivity) {
  if (sensitivity <= 0) return 82.0f;
  return sensitivity == 1 ? 120.0f : 175.0f;
}

bool fails_blur_test(const RegionSharpness& m, float lap_threshold) {
  return m.fused < kFusedBlurred || (m.fused < kFusedNeverBlurred && m.lap1 < lap_floor(lap_threshold));
}

// Amounts to a single limit of F + 0.1 held between 0.68 and 0.8. For F = 0.75 the limit is 0.8,
// so a centre of 0.78 confirms the blur; for F = 0.5 it is 0.68, so 0.7 clears the face.
bool centre_confirms_blur(float face_fused, float centre_fused) {
  return centre_fused < 0.8f && (centre_fused < 0.68f || centre_fused < face_fused + 0.1f);
}

bool photo_blur_verdict(const DecodedImage& photo, const std::vector<bridge::FaceDetection>& faces,
                        const std::string& path, int32_t blur_sensitivity, bool skip_if_any_face_clear,
                        float face_clear_conf) {
  const float th = blur_lap_threshold(blur_sensitivity);
  // This shortcut trusts the detector's confidence alone: it returns before any pixel is measured
  // and before the final ai_blur line is logged.
  if (skip_if_any_face_clear && !faces.empty()) {
    const float limit = std::max(face_clear_conf, 0.01f);
    float best = -std::numeric_limits<float>::infinity();
    for (const auto& f : faces) best = std::max(best, f.score);
    if (best >= limit) {
      if (info_on())
        info("path=" + path + " SCRFD人脸数=" + std::to_string(faces.size()) +
             " 跳过模糊检测: blur_skip_if_any_face_clear=true 且存在 conf>=" + fixed(limit, 2) + " 的人脸（最高 conf=" +
             fixed(best, 3) + "）");
      return false;
    }
  }
  const std::string size = std::to_string(photo.width) + "x" + std::to_string(photo.height);
  if (info_on())
    info("path=" + path + " img=" + size + " SCRFD人脸数=" + std::to_string(faces.size()) + " th_lap=" + fixed(th, 1) +
         " sens=" + std::to_string(blur_sensitivity) + "（检测器 score 下限见 face_cluster/detection）");
  // Stays empty unless the face branch reaches a decision. An empty value means "measure the whole
  // photo", which differs from a held false, meaning "faces were clear".
  std::optional<bool> verdict;
  if (photo.width < kMinCrop || photo.height < kMinCrop) {
    if (info_on()) info("path=" + path + " img=" + size + " th_lap=" + fixed(th, 1) + " 人脸分支未执行: 图尺寸过小");
  } else if (faces.empty()) {
    if (info_on())
      info("path=" + path + " img=" + size + " th_lap=" + fixed(th, 1) +
           " 人脸分支未执行: SCRFD 框数=0（大糊脸常漏检，将走全图回退）");
  } else {
    verdict = faces_verdict(photo, faces, path, th);
    if (!verdict && info_on())
      info("path=" + path + " 人脸分支无有效ROI -> 将回退全图；若 SCRFD 框过少可能是检测阈值/漏检");
  }
  // The condition tests whether a verdict is present, not whether it is true, so a false from the
  // faces is kept and does not trigger the fallback.
  const bool blurred = verdict ? *verdict : whole_photo_verdict(photo, path, th);
  if (info_on()) info("path=" + path + " 最终 ai_blur=" + (blurred ? "true" : "false"));
  return blurred;
}

}  // namespace zv::smart_pick::analysis
