#pragma once

// Where an AI region edit is cut from the canvas and at what size it goes
// to the service. The GPT image kind gets the selection with a margin of at
// least 16 pixels, sides multiples of 16, at a size choose_upload_size
// accepts; a canvas too small for that crop is widened by repeating its edge
// pixels. The other kind gets the selection itself, its long side brought
// down to the tier's. The mask is opaque black where the picture stays and
// transparent over the selection.

#include <cstdint>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::optimal_group_photo::ogp_ai_inpaint_ops {

struct PixelRect {
  uint32_t x = 0, y = 0, width = 1, height = 1;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The selection snapped outward to whole pixels and clipped to the canvas:
// at least 1 × 1 and always inside (a start past the last pixel moves onto
// it). Infinite or NaN values count as the nearest canvas edge.
PixelRect snap_selection(double x, double y, double width, double height, uint32_t canvas_width,
                         uint32_t canvas_height);

struct UploadPlan {
  uint32_t canvas_width = 0, canvas_height = 0;  // after padding
  uint32_t pad_x = 0, pad_y = 0;                 // source offset in the padded canvas
  PixelRect crop;                                // in padded canvas pixels
  PixelRect selection;                           // in padded canvas pixels
  uint32_t upload_width = 0, upload_height = 0;
  double upload_scale = 1.0;  // upload width ÷ crop width
};

// `selection` from snap_selection on a width × height canvas;
// `target_long_side` is read only for the other kind (clamped to 16..3840).
// Errors (GPT kind): ai_selection_size_error of the selection's size.
Result<UploadPlan> plan_upload(uint32_t width, uint32_t height, const PixelRect& selection, uint32_t target_long_side,
                               bool gpt_image);

// width × height with the picture at (pad_x, pad_y); every other pixel
// repeats the nearest picture pixel (row and column clamped apart).
Rgb8Image pad_by_edge_replication(const Rgb8Image& image, uint32_t width, uint32_t height, uint32_t pad_x,
                                  uint32_t pad_y);

// The mask's alpha over the crop: 255 outside the selection, 0 inside.
std::vector<uint8_t> upload_mask_alpha(const UploadPlan& plan);

// Nearest-neighbour, so the mask keeps exactly its two values. Same aspect:
// straight to the size; other aspects: fitted inside, then cut at the right
// and bottom or its last column and row repeated.
std::vector<uint8_t> resize_mask_nearest(const std::vector<uint8_t>& alpha, uint32_t width, uint32_t height,
                                         uint32_t to_width, uint32_t to_height);

}  // namespace zv::optimal_group_photo::ogp_ai_inpaint_ops
