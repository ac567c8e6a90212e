#pragma once

// Teeth whitening on the CPU: the visible teeth of every face (mouth
// interior minus both lips, from the face parsing, gated to bright pixels)
// made lighter and less saturated in HSV of the display values. The mask
// is built by its own call because the export's GPU chain whitens with the
// same mask (teeth_whiten_pp).

#include <cstddef>
#include <functional>
#include <optional>
#include <span>

#include "bridge/face_parsing_data.hpp"
#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::teeth_adjustment {

// Inclusive rows and columns.
struct MaskBox {
  std::size_t first_row = 0, last_row = 0, first_col = 0, last_col = 0;
  friend bool operator==(const MaskBox&, const MaskBox&) = default;
};

// The mask (height × width, 0..1) is finished only inside `core`: the box of
// the values ≥ 0.01 grown by 5 pixels and clipped to the image. Values
// outside it are leftovers of the blurs and are never used.
struct TeethMask {
  FloatMask mask;
  MaskBox core;
};

// None when no face carries a mouth-interior map (class 11) or nothing of it
// reaches 0.01 after the lips (12, 13) are taken away. Faces without parsing
// are skipped. Error: a failed blur ("牙齿蒙版模糊失败").
Result<std::optional<TeethMask>> build_teeth_mask(std::span<const bridge::FaceDetection> faces,
                                                  const WorkingRgb& image);

// The mask in the pieces an export too large to hold builds it by: the
// draft over the faces' parsing extents and their margins (`region`, 0
// outside it), its core and blur window and its first blur, none when no
// teeth show; then its finish, which reads the image's pixels inside the
// core only (`pixel(y, x)` in image coordinates); then the whitening of
// the core's pixels.
struct TeethDraft {
  FloatMask t;  // over region
  MaskBox region, core, window;
};
Result<std::optional<TeethDraft>> draft_teeth_mask(std::span<const bridge::FaceDetection> faces, std::size_t width,
                                                   std::size_t height);
Status finish_teeth_mask(TeethDraft& draft, const std::function<const float*(std::size_t, std::size_t)>& pixel);
void whiten_teeth_core(const TeethDraft& draft, float strength,
                       const std::function<float*(std::size_t, std::size_t)>& pixel);

// One display pixel (sRGB-encoded) whitened at mask value t: k = t ×
// strength × 0.72; below k = 0.01 the pixel is left as it is. Saturation ×
// (1 − 0.5k), value + (1 − value) × 0.2k, hue kept. Returns false when it
// left the pixel alone.
bool whiten_display_pixel(const float* display, float t, float strength, float* out);

// The image with the teeth whitened by `strength` (0..1), in its own
// memory. A strength ≤ 0, no faces or no teeth give it back unchanged.
// Errors: those of the mask.
Result<WorkingRgb> whiten_teeth_cpu(std::span<const bridge::FaceDetection> faces, WorkingRgb image, float strength);

}  // namespace zv::teeth_adjustment
