#pragma once

// Dehaze by the dark-channel haze model: the airlight A is the mean
// luminance of the haziest pixels of a reduced copy; per pixel the 3×3
// mean of channel minima gives the haze share, removed (positive slider)
// or added as a veil (negative slider).

#include <cstdint>

#include "common/image/working_rgb.hpp"
#include "portrait_retouching/color_grading/color_grade_params.hpp"

namespace zv::color_grading {

// Airlight in [0.2, 1] from the image before any colour step (this applies
// calibration, white balance and exposure to its reduced copy itself);
// 1.0 for an image without pixels or a data length that does not match.
float estimate_airlight(const WorkingRgb& image, const ColorGradeParams& params);

// The same from the reduced copy, gathered from bands of rows of a frame
// too large to hold: each band hands its rows in, in any order.
class AirlightSample {
 public:
  AirlightSample(uint32_t frame_width, uint32_t frame_height);
  // Rows first_row … of the frame (the image's full width).
  void add_rows(const WorkingRgb& rows, uint32_t first_row);
  float airlight(const ColorGradeParams& params) const;

 private:
  uint32_t frame_width_, frame_height_;
  working_rgb::NearestReduction reduction_;
  WorkingRgb copy_;
};

struct DehazePrepared {
  uint32_t active = 0;  // |dehaze| > 1e-5
  float dehaze = 0.0f;
  float factor = 0.0f;  // sign(d) × min(|d|^0.88 × 1.12, 1)
  float airlight = 1.0f;
};
DehazePrepared prepare_dehaze(float dehaze, float airlight);

// One pixel: rgb after exposure, smoothed_dark the mean of the nine
// neighbours' channel minima (after exposure). The caller clamps at 0.
void dehaze_pixel(const DehazePrepared& prep, float smoothed_dark, float* rgb);

}  // namespace zv::color_grading
