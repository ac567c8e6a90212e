/*
 * Moves the colour of a source face toward a reference face by one broad Lab shift. Each face is
 * reduced to a skin-weighted mean, the two means give a limited step, and harmonize_low_frequency
 * spreads that step over three planes and blurs them. apply_lab_shift_field then applies the
 * planes row by row; shift_lab_rows writes only the rows it is given, so separate ranges can share
 * one output.
 */
#include "optimal_group_photo/ogp_face_composite/lab_harmonize.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "optimal_group_photo/fast_fusion/plane_filters.hpp"

namespace zv::optimal_group_photo::ogp_face_composite {

namespace {

constexpr const char* kHarmonizeLogTarget =
    "zorvik_ai_native::optimal_group_photo::ogp_face_composite::parsing_harmonize";
constexpr uint32_t kLowFrequencyRadius = 18;

float chroma_of(const Lab& p) { return std::sqrt(p.a * p.a + p.b * p.b); }

}  // namespace

WeightedLabMean weighted_lab_mean(const Rgb8Image& image, const Plane512& mask) {
  double sl = 0, sa = 0, sb = 0, sw = 0;
  for (std::size_t i = 0; i < fast_fusion::kPlaneSize; ++i) {
    // Written as a negated comparison so that a NaN mask value is skipped too.
    if (!(mask[i] >= kFaceMaskInside)) continue;
    const Lab p = srgb8_to_lab_d50(image.data.data() + i * 3);
    const float w = mask[i] * skin_tone_weight(p.l, chroma_of(p));
    // Mask 0.5 with skin weight 0.07 gives 0.035, so that pixel is dropped.
    if (!(w >= 0.04f)) continue;
    sl += double(w) * p.l;
    sa += double(w) * p.a;
    sb += double(w) * p.b;
    sw += w;
  }
  // Also keeps the divisions below away from a zero total. The returned weight of 0 is what
  // callers test, because a mean of 0 alone would look like black.
  if (sw < kMinLabWeight) return {};
  return {float(sl / sw), float(sa / sw), float(sb / sw), float(sw)};
}

std::optional<LabShift> low_frequency_shift(const WeightedLabMean& s, const WeightedLabMean& r) {
  // Source L 50 and reference L 60 give 0.32 × 10 = 3.2; a difference of 40 would give 12.8 and
  // stops at 11.
  const LabShift shift{std::clamp(0.32f * (r.l - s.l), -11.0f, 11.0f), std::clamp(0.82f * (r.a - s.a), -20.0f, 20.0f),
                       std::clamp(0.82f * (r.b - s.b), -20.0f, 20.0f)};
  if (std::fabs(shift.dl) < 0.35f && std::fabs(shift.da) < 0.5f && std::fabs(shift.db) < 0.5f) return std::nullopt;
  return shift;
}

void shift_lab_rows(const Rgb8Image& source, const LabShiftPlanes& planes, const Plane512& mask, Rgb8Image& out,
                    std::size_t row_begin, std::size_t row_end) {
  constexpr std::size_t side = fast_fusion::kFrameSide;
  // The row's shifted pixels gathered side by side, so the conversions run
  // four at a time.
  std::array<uint32_t, side> picked;
  // Holds the gathered source pixels first and the converted result later; the input is no longer
  // needed once lab is filled.
  std::array<uint8_t, side * 3> bytes;
  std::array<Lab, side> lab;
  for (std::size_t y = row_begin; y < row_end; ++y) {
    const uint8_t* src = source.data.data() + y * side * 3;
    uint8_t* dst = out.data.data() + y * side * 3;
    // Copying the whole row first leaves unpicked pixels with their exact source bytes, without a
    // trip through Lab that could alter them.
    std::copy(src, src + side * 3, dst);
    std::size_t n = 0;
    for (uint32_t x = 0; x < side; ++x)
      if (mask[y * side + x] > 0.002f) {
        // If only columns 3 and 7 pass, their pixels become entries 0 and 1, picked starts with 3,
        // 7 and n ends at 2.
        std::copy_n(src + x * 3, 3, bytes.data() + n * 3);
        picked[n++] = x;
      }
    srgb8_to_lab_d50_row(bytes.data(), lab.data(), n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = y * side + picked[k];
      // Mask 0.25 applies 0.0625 × 2.5, about 16% of the shift, and mask 0.5 applies half.
      const float t = smoothstep01(std::min(1.0f, mask[i]));
      Lab& p = lab[k];
      p = {std::clamp(p.l + planes.dl[i] * t, 0.0f, 100.0f), std::clamp(p.a + planes.da[i] * t, -128.0f, 128.0f),
           std::clamp(p.b + planes.db[i] * t, -128.0f, 128.0f)};
    }
    lab_d50_to_srgb8_row(lab.data(), bytes.data(), n);
    for (std::size_t k = 0; k < n; ++k) std::copy_n(bytes.data() + k * 3, 3, dst + picked[k] * 3);
  }
}

Rgb8Image apply_lab_shift_field(const Rgb8Image& source, const LabShiftPlanes& planes, const Plane512& mask) {
  Rgb8Image out{source.width, source.height, std::vector<uint8_t>(source.data.size())};
  parallel_rows(fast_fusion::kFrameSide,
                [&](std::size_t b, std::size_t e) { shift_lab_rows(source, planes, mask, out, b, e); }, 8);
  return out;
}

Rgb8Image harmonize_low_frequency(const Rgb8Image& source, const Rgb8Image& reference, const Plane512& mask) {
  ZV_LOG_DEBUG(kHarmonizeLogTarget, "[ogp] BiSeNet 和谐不可用，回退 Lab 低频对齐");
  const WeightedLabMean s = weighted_lab_mean(source, mask), r = weighted_lab_mean(reference, mask);
  if (s.weight < kMinLabWeight || r.weight < kMinLabWeight) return source;
  const std::optional<LabShift> shift = low_frequency_shift(s, r);
  if (!shift) return source;
  LabShiftPlanes planes;
  for (std::size_t i = 0; i < fast_fusion::kPlaneSize; ++i) {
    if (!(mask[i] >= kFaceMaskInside)) continue;
    const Lab p = srgb8_to_lab_d50(source.data.data() + i * 3);
    const float c = chroma_of(p);
    const float k = skin_tone_weight(p.l, c);
    // Bright, nearly grey pixels (highlights) still follow the shift a little.
    const float h = p.l > 62.0f && c < 14.0f ? 0.22f + 0.45f * smoothstep01((86.0f - p.l) / 24.0f) : k;
    // For ordinary pixels h equals k and the maximum is k. For a highlight at L 74 and chroma 5, h
    // is 0.22 + 0.45 × 0.5 = 0.445, so the weight before the mask is at least 0.245.
    const float w = smoothstep01(std::min(1.0f, mask[i])) * (std::isnan(k) ? 0.55f * h : std::max(0.55f * h, k));
    // Lightness moves fully at L 54 and not at all at L 24 or below and L 84 or above; L 69 gives
    // u = 0.5 and 75% of the shift. The a and b shifts are not tapered.
    const float u = std::clamp((p.l - 54.0f) / 30.0f, -1.0f, 1.0f);
    planes.dl[i] = (1.0f - u * u) * shift->dl * w;
    planes.da[i] = shift->da * w;
    planes.db[i] = shift->db * w;
  }
  // Blurring carries shifts past the mask's edge; shift_lab_rows weighs them by the mask once
  // more, so they fade out there.
  planes.dl = fast_fusion::box_blur_512(planes.dl, kLowFrequencyRadius);
  planes.da = fast_fusion::box_blur_512(planes.da, kLowFrequencyRadius);
  planes.db = fast_fusion::box_blur_512(planes.db, kLowFrequencyRadius);
  return apply_lab_shift_field(source, planes, mask);
}

}  // namespace zv::optimal_group_photo::ogp_face_composite
