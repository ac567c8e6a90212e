/*
 * Turns the faces' parsing maps into one soft mask in three stages. The plan collects the parsed
 * faces and boxes their maps into a region. The patch builder then walks that region in strips,
 * merging, dilating and blurring each with spare rows around it, and stores only the non-zero
 * runs. The dense mask is that patch pasted into a zeroed image, so both forms share one path.
 * Nothing is kept between calls.
 */
#include "portrait_retouching/masks/face_protect_mask.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "common/image/masks/face_parsing_masks.hpp"
#include "common/log/log.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"
#include "portrait_retouching/masks/face_protect_region.hpp"
#include "portrait_retouching/masks/mask_filters.hpp"

namespace zv::mask_utils {

namespace {

// 17 is the 7 pixels a 15-wide dilation reaches plus the 10 of a 21-tap blur, so beyond it the
// mask has no value to lose. Change it together with those two sizes.
constexpr int64_t kMarginBefore = 17, kMarginAfter = 18;  // 17 on both sides; the end is exclusive

// Toward zero into 32 bits: NaN 0, out-of-range values saturate.
int64_t trunc_i32(float v) {
  // The tests come before the cast because converting NaN or a value too large for the integer
  // type is undefined. 2147483647.0f rounds to 2^31, hence `>=`.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int64_t(std::trunc(v));
}

}  // namespace

std::optional<FaceProtectPlan> face_protect_plan(std::span<const bridge::FaceDetection> faces, std::uint32_t img_w,
                                                 std::uint32_t img_h) {
  FaceProtectPlan plan;
  for (const auto& f : faces)
    if (f.faceParsing) plan.parsings.push_back(*f.faceParsing);
  if (plan.parsings.empty()) return std::nullopt;

  // Starting from the image size and 0 keeps the box touching the image even when a map lies
  // outside it: a map beginning at x = 900 in a 400-wide image leaves min_x at 400, which gives
  // columns 383 to 399.
  float min_x = float(img_w), min_y = float(img_h), max_x = 0, max_y = 0;
  for (const auto& p : plan.parsings) {
    // A face skipped here adds nothing to the box or the count, but it stays in `parsings`.
    if (!models::parsing_inverse(p.affine)) continue;
    const auto& a = p.affine;
    // All four corners are needed because a turned map can have its extreme at any of them. The
    // last cell is 511, so scale 0.25 from x = 100 ends at 227.75.
    for (const auto& [u, v] : {std::pair{0.0f, 0.0f}, std::pair{511.0f, 0.0f}, std::pair{0.0f, 511.0f},
                               std::pair{511.0f, 511.0f}}) {
      const float x = a[0] * u + a[1] * v + a[2], y = a[3] * u + a[4] * v + a[5];
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
    // The box has already grown by now, so a usable face without a listed class still widens the
    // region when another face has one.
    plan.num_affines += std::uint32_t(models::present_classes(p, kFaceProtectClasses).size());
  }
  if (plan.num_affines == 0) return std::nullopt;

  // The sums are 64-bit, so a saturated coordinate plus its margin cannot overflow.
  const int64_t x0 = std::max<int64_t>(trunc_i32(min_x) - kMarginBefore, 0);
  const int64_t y0 = std::max<int64_t>(trunc_i32(min_y) - kMarginBefore, 0);
  const int64_t x1 = std::min<int64_t>(trunc_i32(max_x) + kMarginAfter, img_w);
  const int64_t y1 = std::min<int64_t>(trunc_i32(max_y) + kMarginAfter, img_h);
  // Clamped before the unsigned cast, where a negative extent would wrap to a huge one.
  plan.region = {std::uint32_t(std::min<int64_t>(x0, img_w)), std::uint32_t(std::min<int64_t>(y0, img_h)),
                 std::uint32_t(std::max<int64_t>(x1 - x0, 0)), std::uint32_t(std::max<int64_t>(y1 - y0, 0))};
  return plan;
}

std::optional<FaceProtectPatch> face_protect_patch(std::span<const bridge::FaceDetection> faces, std::uint32_t img_w,
                                                   std::uint32_t img_h, std::uint32_t strip_rows) {
  auto plan = face_protect_plan(faces, img_w, img_h);
  if (!plan) return std::nullopt;
  const gpu::ops::Region& r = plan->region;
  log::info(kMaskUtilsLogTarget, "[face_protect_mask] roi=" + std::to_string(r.width) + "×" + std::to_string(r.height) +
                            " (全图 " + std::to_string(img_w) + "×" + std::to_string(img_h) +
                            "), affines=" + std::to_string(plan->num_affines));
  // A strip's rows depend on the region's rows within the dilation's and
  // the blur's reach, which each strip is made with; the region's own edges
  // stay the filters' edges.
  constexpr std::uint32_t kReach = kFaceProtectDilate / 2 + kFaceProtectBlur / 2;
  // A step of 0 would never advance the loop.
  strip_rows = std::max<std::uint32_t>(strip_rows, 1);
  FaceProtectPatch patch{{}, img_w, img_h};
  // This answer only decides whether the CPU sources are made up front; each strip asks for the
  // GPU again. Their limits are the region's exclusive right and bottom ends, so one scan serves
  // every strip.
  const bool on_gpu = gpu::gpu_available();
  const auto sources = on_gpu ? std::vector<mask_kernels::FaceProtectSource>{}
                              : mask_kernels::face_protect_sources(plan->parsings, kFaceProtectClasses,
                                                                   r.x + r.width, r.y + r.height);
  for (std::uint32_t s0 = 0; s0 < r.height; s0 += strip_rows) {
    const std::uint32_t s1 = std::min(r.height, s0 + strip_rows);
    // With 600 region rows and strips of 512, the second strip keeps rows 512 to 599 but is made
    // from 495 to 599. The inner `min` stops the unsigned subtraction from wrapping near the top.
    const std::uint32_t a = s0 - std::min(s0, kReach), b = std::min(r.height, s1 + kReach);
    const FloatMask roi = face_protect_region(plan->parsings, kFaceProtectClasses, img_w, img_h,
                                              gpu::ops::Region{r.x, r.y + a, r.width, b - a}, on_gpu ? nullptr : &sources);
    // Dilation goes first so that the blur feathers the grown edge. A false edge at a strip's cut
    // spoils up to 7 rows, then 10 more, which is exactly the spare rows dropped below.
    const FloatMask soft = blur_mask(dilate_mask(roi, kFaceProtectDilate), kFaceProtectBlur);
    const std::span<const float> rows(soft.row(s0 - a), std::size_t(s1 - s0) * soft.cols);
    // Only what is not zero, bit for bit: the rest of the image is zero.
    patch.soft.append(PixelRuns::keep(rows, s1 - s0, r.width, 1, r.y + s0, r.x,
                                      [&rows, w = r.width](std::uint32_t y, std::uint32_t x) {
                                        // As a float, −0.0 equals 0 and would be dropped; its bits
                                        // differ, so it is kept.
                                        return std::bit_cast<std::uint32_t>(rows[std::size_t(y) * w + x]) != 0;
                                      }));
  }
  patch.soft.compact();
  log::info(kMaskUtilsLogTarget, "[face_protect_mask] 完成");
  return patch;
}

// `last` must not be below `first`, since the row count is unsigned. Pixels that no run covers
// keep the 0 the mask is created with.
FloatMask FaceProtectPatch::rows(std::uint32_t first, std::uint32_t last) const {
  FloatMask out(last - first, width);
  soft.paste(out.values, width, first, last - first);
  return out;
}

std::optional<FloatMask> face_protect_mask(std::span<const bridge::FaceDetection> faces, std::uint32_t img_w,
                                           std::uint32_t img_h) {
  auto patch = face_protect_patch(faces, img_w, img_h);
  if (!patch) return std::nullopt;
  return patch->rows(0, img_h);
}

}  // namespace zv::mask_utils
