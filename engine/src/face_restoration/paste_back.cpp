/*
 * Blends a restored square face into the photo's canvas in place, through a mask that fades out
 * towards the border of the face. The affine is inverted to find the rectangle of the photo that
 * the square covers; the face and its masks are then warped over that rectangle with one shifted
 * matrix, so they share a pixel grid. An optional parsing step narrows the mask to the shape of
 * the face. Pixels are written last, after the steps that can fail, so an error leaves the canvas
 * as it was.
 */
#include "face_restoration/paste_back.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "face_restoration/codeformer_logic.hpp"
#include "face_restoration/face_align_restore.hpp"
#include "face_restoration/perf.hpp"
#include "portrait_retouching/face_inference/face_parsing_helper.hpp"
#include "portrait_retouching/masks/mask_filters.hpp"

namespace zv::face_restoration {

namespace {

using affine_transform::Affine;

// Saturating conversions: NaN gives 0, out-of-range values the limit.
int64_t paste_sat_i64(double v) {
  if (std::isnan(v)) return 0;
  // The limit lies just under 2^63 (about 9.223e18), because casting a double beyond the integer's
  // range is undefined.
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return int64_t(v);
}
// Goes through the 64-bit conversion first, so NaN becomes 0 before the clamp to 32 bits.
int32_t paste_sat_i32(double v) {
  return int32_t(std::clamp<int64_t>(paste_sat_i64(v), std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}
// The sum is formed in 64 bits, so operands of 32-bit size, even doubled, cannot overflow before
// the clamp.
int32_t paste_add_i32(int64_t a, int64_t b) {
  return int32_t(std::clamp<int64_t>(a + b, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Inverts a 2 × 3 matrix stored by rows. A scale of 0.5 with shifts 10 and 20 becomes a scale of 2
// with shifts −20 and −40. A determinant near zero gives the identity and a warning, so the paste
// goes on with a region taken from the square's own coordinates.
Affine paste_inverse(const Affine& m) {
  const float det = m[0] * m[4] - m[1] * m[3];
  if (std::fabs(det) < 1e-10f) {
    log::warn("zorvik_ai_native::utils::affine_transform", "仿射变换矩阵接近奇异，使用单位矩阵");
    return {1, 0, 0, 0, 1, 0};
  }
  return {m[4] / det, -m[1] / det, (m[1] * m[5] - m[4] * m[2]) / det,
          -m[3] / det, m[0] / det, (m[3] * m[2] - m[0] * m[5]) / det};
}

// Runs from 1 at fidelity 1 to 2.25 at fidelity 0; 0.5 gives 1.625. It scales both the region's
// margin and the mask's erosion, so the two grow together.
float paste_factor(float fidelity) { return 1.f + 1.25f * (1.f - std::clamp(fidelity, 0.f, 1.f)); }

// Labels 1 to 13 are already in the mask when this is asked, so in practice it adds 15 and any
// label above 18.
bool is_hairless_face_label(uint8_t l) { return l != 0 && l != 14 && l != 16 && l != 17 && l != 18; }

// The 512 × 512 face shape in crop space as 8-bit weights.
Result<std::vector<uint8_t>> face_shape_mask(SessionSlot& slot, const Rgb8Image& crop) {
  auto labels = face_parsing_helper::parse_face(slot, crop);
  if (!labels) return labels.error();
  const size_t side = face_parsing_helper::kSide;
  FloatMask m(side, side), skin(side, side);
  // Both sizes bound the loop, so a short label list leaves the remaining weights untouched.
  for (size_t i = 0; i < labels->size() && i < m.values.size(); ++i) {
    const uint8_t l = (*labels)[i];
    if (l >= 1 && l <= 13) m.values[i] = 1.f;
    if (l == 1) skin.values[i] = 1.f;
  }
  // Labels outside 1 to 13 are accepted only near skin: the skin area is grown, and what it
  // reaches is tested by label.
  const FloatMask grown = mask_utils::dilate_mask(skin, 41);
  for (size_t i = 0; i < labels->size() && i < m.values.size(); ++i) {
    if (grown.values[i] > 0.f && is_hairless_face_label((*labels)[i])) m.values[i] = 1.f;
  }
  // Two Gaussian passes spread like a single one √2 times as wide, giving the shape a soft border.
  m = mask_utils::gaussian_blur(mask_utils::gaussian_blur(m, 101, 11.f), 101, 11.f);
  // The 10-pixel frame is cleared after the blur, since the blur would otherwise spread weight
  // back into it.
  for (size_t y = 0; y < side; ++y)
    for (size_t x = 0; x < side; ++x)
      if (y < 10 || y >= side - 10 || x < 10 || x >= side - 10) m.at(y, x) = 0.f;
  std::vector<uint8_t> bytes(m.values.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const float v = m.values[i];
    // NaN fails the comparison and becomes 0. The product is truncated, so 0.5 gives 127.
    bytes[i] = uint8_t(std::trunc((v >= 0.f ? std::min(v, 1.f) : 0.f) * 255.f));
  }
  return bytes;
}

}  // namespace

// Maps the four corners of the square into the photo, takes their bounding box and widens it by a
// margin for the soft mask. With a scale of 0.5 and S = 512 the box is 1024 wide; at fidelity 1,
// r_est is round(2 · 51.2) = 102 and the margin 10 + 204 = 214. W and H must be at least 1, as the
// clamps below need a valid range.
PasteRegion paste_region(uint32_t S, const Affine& m, uint32_t W, uint32_t H, float fidelity) {
  const Affine inv = paste_inverse(m);
  const float s = float(S);
  const float corners[4][2] = {{0, 0}, {s, 0}, {0, s}, {s, s}};
  float min_x = std::numeric_limits<float>::infinity(), min_y = min_x, max_x = -min_x, max_y = -min_x;
  for (const auto& c : corners) {
    const float x = inv[0] * c[0] + inv[1] * c[1] + inv[2];
    const float y = inv[3] * c[0] + inv[4] * c[1] + inv[5];
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  const float ex = max_x - min_x, ey = max_y - min_y;
  // std::max(ex, ey) keeps ex when ey is NaN, so only a NaN in ex needs a test of its own.
  const float side = std::isnan(ex) ? ey : std::max(ex, ey);
  const float factor = paste_factor(fidelity);
  PasteRegion r;
  r.r_est = std::max(paste_sat_i32(std::round(2.f * factor * std::max(std::max(side, 1.f) / 20.f, 1.f))), 1);
  r.margin = paste_add_i32(10, 2 * int64_t(r.r_est));
  if (r.margin < 9) r.margin = 8;
  const double margin = r.margin;
  const int64_t x0 = std::clamp<int64_t>(paste_sat_i64(std::floor(double(min_x) - margin)), 0, int64_t(W) - 1);
  const int64_t y0 = std::clamp<int64_t>(paste_sat_i64(std::floor(double(min_y) - margin)), 0, int64_t(H) - 1);
  // The end is held at least one past the start, so a face wholly outside the photo still gives a
  // region of one pixel or more.
  const int64_t x1 = std::max(std::min(paste_sat_i64(std::ceil(double(max_x) + margin)), int64_t(W)), x0 + 1);
  const int64_t y1 = std::max(std::min(paste_sat_i64(std::ceil(double(max_y) + margin)), int64_t(H)), y0 + 1);
  r.x0 = uint32_t(std::max<int64_t>(x0, 0));
  r.y0 = uint32_t(std::max<int64_t>(y0, 0));
  r.w = uint32_t(x1 - int64_t(r.x0));
  r.h = uint32_t(y1 - int64_t(r.y0));
  const float fx0 = float(r.x0), fy0 = float(r.y0);
  // Moves the origin to the region's corner, which changes the shifts alone: a scale of 0.5 with
  // shifts 10 and 20 and a corner at (100, 40) gives shifts 60 and 40.
  r.region_to_crop = {m[0], m[1], m[0] * fx0 + m[1] * fy0 + m[2], m[3], m[4], m[3] * fx0 + m[4] * fy0 + m[5]};
  return r;
}

// Sizes the fade from the covered area. An area of 90000 has root 300 and w_int 15; at fidelity 1
// this gives erode 30, blur 31 and pad 65, at fidelity 0.5 erode 49, blur 51 and pad 104.
SoftMaskSizes soft_mask_sizes(double area, float fidelity) {
  const int64_t root = std::max<int64_t>(paste_sat_i64(std::trunc(std::sqrt(area))), 1);
  const int64_t w_int = root / 20;
  const float factor = paste_factor(fidelity);
  SoftMaskSizes s;
  s.erode = std::max(paste_sat_i32(std::round(2.0 * std::max(double(factor) * double(w_int), 1.0))), 1);
  // Setting the lowest bit keeps the blur size odd, so its window has a centre pixel.
  s.blur = (s.erode + 1) | 1;
  s.pad = paste_add_i32(int64_t(s.erode) + s.blur, 4);
  return s;
}

Result<uint64_t> blend_restored_face(uint32_t S, std::span<uint8_t> canvas, uint32_t W, uint32_t H,
                                     const Rgb8Image& crop, const Affine& affine, bool use_parse, float fidelity,
                                     uint32_t face_number) {
  const auto total_start = FrClock::now();
  // An empty photo or a canvas too small for W × H RGB is left alone and reported as 0 ms, not as
  // an error.
  if (W == 0 || H == 0 || canvas.size() < size_t(W) * H * 3) return uint64_t(0);
  const std::string tag = face_number == 0 ? "" : "face#" + std::to_string(face_number) + " ";
  const PasteRegion reg = paste_region(S, affine, W, H, fidelity);
  const uint32_t w = reg.w, h = reg.h;

  const auto warp_start = FrClock::now();
  const Rgb8Image warped = affine_transform::warp_rgb8_sampling(crop, reg.region_to_crop, w, h, kRestoreFillRgb);
  const uint64_t warp_ms = fr_ms_since(warp_start);

  const auto mask_start = FrClock::now();
  const std::vector<uint8_t> square(size_t(S) * S, 255);
  // A fully white square sent through the face's own warp shows where the face covers the region;
  // the small erosion trims the border, where the warp mixes in fill colour.
  const FloatMask edge = codeformer_logic::erode_mask(
      codeformer_logic::warp_gray_mask(square, S, S, reg.region_to_crop, w, h), 2);
  FloatMask soft(h, w);
  double area = 0;
  // The bounds start inverted, so if no pixel counts, min_row stays above max_row and the block
  // below is skipped.
  size_t min_row = h, max_row = 0, min_col = w, max_col = 0;
  for (size_t y = 0; y < h; ++y) {
    const float* row = edge.row(y);
    for (size_t x = 0; x < w; ++x) {
      // Written as a negation so that NaN is skipped too and cannot spoil the area.
      if (!(row[x] > 1e-6f)) continue;
      area += row[x];
      min_row = std::min(min_row, y);
      max_row = std::max(max_row, y);
      min_col = std::min(min_col, x);
      max_col = std::max(max_col, x);
    }
  }
  if (min_row <= max_row && min_col <= max_col) {
    const SoftMaskSizes sizes = soft_mask_sizes(area, fidelity);
    const size_t pad = size_t(std::max(sizes.pad, 0));
    // The padding gives erosion and blur room around the covered box without filtering the whole
    // region. The comparison comes before the subtraction because the values are unsigned: row 40
    // with pad 65 must give 0, not wrap.
    const size_t r0 = min_row > pad ? min_row - pad : 0, r1 = std::min(max_row + pad + 1, size_t(h));
    const size_t c0 = min_col > pad ? min_col - pad : 0, c1 = std::min(max_col + pad + 1, size_t(w));
    // A view into edge, not a copy: rows stay w apart, and edge must outlive it.
    const FloatMaskView box{edge.values.data() + r0 * w + c0, r1 - r0, c1 - c0, std::ptrdiff_t(w), 1};
    // Erosion comes first because the blur spreads outwards again; in the other order the fade
    // would be cut back after it was made.
    const FloatMask core = mask_utils::gaussian_blur(codeformer_logic::erode_mask(box, uint32_t(sizes.erode)),
                                                     uint32_t(sizes.blur), 0.f);
    for (size_t y = 0; y < core.rows; ++y) std::copy(core.row(y), core.row(y) + core.cols, soft.row(r0 + y) + c0);
  }
  const uint64_t mask_ms = fr_ms_since(mask_start);

  uint64_t parse_ms = 0, merge_ms = 0;
  if (use_parse) {
    auto parser = model_registry::get_model_handle(face_parsing_helper::kModelId);
    if (!parser || parser->kind != ModelKind::PlainSession || !parser->slot) return make_error(kFaceParsingMissingText);
    const auto parse_start = FrClock::now();
    auto shape = face_shape_mask(*parser->slot, crop);
    if (!shape) return shape.error();
    parse_ms = fr_ms_since(parse_start);
    ZV_LOG_INFO(kRestorationLogTarget, "[fr_perf] face#" + std::to_string(face_number) + " face_parsing onnx " +
                                           std::to_string(parse_ms) +
                                           "ms ep=" + preferred_ep_name(face_parsing_helper::kModelId));
    const auto merge_start = FrClock::now();
    const FloatMask shape_here = codeformer_logic::warp_gray_mask(*shape, face_parsing_helper::kSide,
                                                                  face_parsing_helper::kSide, reg.region_to_crop, w, h);
    for (size_t i = 0; i < soft.values.size(); ++i) {
      const float v = shape_here.values[i];
      // The smaller weight wins, so parsing can only narrow the mask: 0.8 against 0.3 gives 0.3. A
      // NaN leaves the weight as it was.
      if (!std::isnan(v)) soft.values[i] = std::min(soft.values[i], v);
    }
    merge_ms = fr_ms_since(merge_start);
  }

  // paste_region keeps x0 below W and y0 below H, so these unsigned differences do not wrap.
  const uint32_t bw = std::min({warped.width, uint32_t(soft.cols), W - reg.x0});
  const uint32_t bh = std::min({warped.height, uint32_t(soft.rows), H - reg.y0});
  const std::string roi = std::to_string(w) + "x" + std::to_string(h) + "@(" + std::to_string(reg.x0) + "," +
                          std::to_string(reg.y0) + ")";
  if (bw == 0 || bh == 0) {
    log::warn(kRestorationLogTarget, "[fr_perf] " + tag + "blend 跳过：roi@(" + std::to_string(reg.x0) + "," +
                                         std::to_string(reg.y0) + ") " + std::to_string(w) + "x" +
                                         std::to_string(h) + " 超出画布 " + std::to_string(W) + "x" +
                                         std::to_string(H));
    return fr_ms_since(total_start);
  }
  double edge_sum = 0;
  for (size_t i = 0; i < size_t(bw) * bh; ++i) edge_sum += edge.values[i];
  // A nearly empty mask is only logged; the pixel loop still runs.
  if (edge_sum < 0.001) {
    char sum[32];
    std::snprintf(sum, sizeof sum, "%.4f", edge_sum);
    log::warn(kRestorationLogTarget, "[fr_perf] " + tag + "blend mask 近乎全零 edge_sum=" + sum + " roi@(" +
                                         std::to_string(reg.x0) + "," + std::to_string(reg.y0) + ") " +
                                         std::to_string(w) + "x" + std::to_string(h));
  }

  const auto pixel_start = FrClock::now();
  // Each task writes its own canvas rows and merely reads the masks and the warped face, so no
  // locking is needed.
  parallel_rows(bh, [&](size_t first, size_t end) {
    for (size_t j = first; j < end; ++j) {
      uint8_t* dst = canvas.data() + ((size_t(reg.y0) + j) * W + reg.x0) * 3;
      const uint8_t* face = warped.data.data() + j * size_t(warped.width) * 3;
      for (size_t i = 0; i < bw; ++i) {
        const float e = edge.values[j * w + i];
        // Without this skip, a pixel the face does not cover but the blurred mask still reaches
        // would be darkened by the (1 − f) factor.
        if (!(e > 0.f)) continue;
        const float f = soft.values[j * w + i];
        for (size_t c = 0; c < 3; ++c) {
          // With face 200, e = 1, f = 0.25 and canvas 100 the result is 50 + 75 = 125.
          const float v = std::round(float(face[i * 3 + c]) * e * f + float(dst[i * 3 + c]) * (1.f - f));
          dst[i * 3 + c] = uint8_t(std::clamp(v, 0.f, 255.f));
        }
      }
    }
  });
  const uint64_t pixel_ms = fr_ms_since(pixel_start);
  const uint64_t total = fr_ms_since(total_start);
  ZV_LOG_INFO(kRestorationLogTarget, "[fr_perf] " + tag + "blend_cpu total=" + std::to_string(total) +
                                         "ms warp=" + std::to_string(warp_ms) + "ms mask=" + std::to_string(mask_ms) +
                                         "ms parse_onnx=" + std::to_string(parse_ms) +
                                         "ms parse_merge=" + std::to_string(merge_ms) +
                                         "ms pixels=" + std::to_string(pixel_ms) + "ms canvas=" + std::to_string(W) +
                                         "x" + std::to_string(H) + " roi=" + roi);
  return total;
}

}  // namespace zv::face_restoration
