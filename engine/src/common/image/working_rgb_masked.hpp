#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "common/image/working_rgb.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv {

// Inclusive rows and columns to scan for the mask's bounding box.
struct MaskSearchRect {
  uint32_t first_row = 0, last_row = 0, first_col = 0, last_col = 0;
};

struct MaskedToneStats {
  float median_luma = 0;   // 0..255
  float mean_hue_deg = 0;  // 0..360
  uint64_t pixel_count = 0;
};

}  // namespace zv

namespace zv::working_rgb {

// Bilinear sample at (x, y) magnified by s = clamp(1 + 0.52 * strength *
// weight, 0.58, 1.62) along axis v about the centre (unchanged along u).
std::array<float, 3> sample_bilinear_scaled(const WorkingRgb& image, float x, float y, float cx, float cy, float ux,
                                            float uy, float vx, float vy, float strength, float weight);

// The white-balance transform of one working pixel for (temperature, tint);
// the colour-grading module supplies it.
using WhiteBalanceFn = std::function<std::array<float, 3>(const std::array<float, 3>&, float, float)>;

// p + min(1, m) * (wb(p) - p) where the mask is at least 5/255.
WorkingRgb white_balance_in_mask(const WorkingRgb& image, const FloatMaskView& mask, float temperature, float tint,
                                 const WhiteBalanceFn& white_balance);

// Lab contrast-and-colour boost / whitening / Laplacian sharpen inside the
// mask's bounding box (values >= 0.01), optionally limited to a search rect.
// The mask must cover the image: a smaller one returns an exact copy.
WorkingRgb boost_chroma_in_mask(const WorkingRgb& image, const FloatMaskView& mask, float strength,
                                const std::optional<MaskSearchRect>& search = std::nullopt);
WorkingRgb whiten_in_mask(const WorkingRgb& image, const FloatMaskView& mask, float strength,
                          const std::optional<MaskSearchRect>& search = std::nullopt);
WorkingRgb sharpen_in_mask(const WorkingRgb& image, const FloatMaskView& mask, float strength,
                           const std::optional<MaskSearchRect>& search = std::nullopt);

// Circular mean hue (degrees) of the pixels whose mask exceeds 20/255 and
// whose display luma (0..255) reaches min_luma; 0 when none.
float masked_mean_hue(const WorkingRgb& image, const FloatMaskView& mask, float min_luma, uint32_t width,
                      uint32_t height);

// That mean gathered a band of rows at a time, in the same order: `mask`
// the band's rows.
class MaskedHueSum {
 public:
  void add_rows(const WorkingRgb& band, const FloatMaskView& mask, float min_luma);
  float mean() const;

 private:
  double s_ = 0, c_ = 0;
  uint64_t n_ = 0;
};

// Median luma and mean hue over the mask (> 20/255); none below 100 pixels.
std::optional<MaskedToneStats> masked_tone_stats(const WorkingRgb& image, const FloatMaskView& mask);

}  // namespace zv::working_rgb
