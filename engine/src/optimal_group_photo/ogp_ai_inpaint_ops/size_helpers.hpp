#pragma once

// Sizes of what goes to an outside AI image service and of what comes back:
// crops and pads to exact sizes, multiples of 16, the 4K limit, exact
// resizes that avoid resampling for whole ratios, and the upload-size
// search. Every helper returns a new picture and leaves its input alone.

#include <cstdint>

#include "common/image/decoded_image.hpp"

namespace zv::optimal_group_photo::ogp_ai_inpaint_ops {

inline constexpr const char* kAiInpaintLogTarget = "zorvik_ai_native::optimal_group_photo::ogp_ai_inpaint_ops";

// Pixel (x, y) of the result is the source's (min(x, w − 1), min(y, h − 1)).
// The source must not be empty.
Rgb8Image crop_or_pad_to(const Rgb8Image& image, uint32_t width, uint32_t height);

// Each side down to a multiple of 16 (16 for sides 16..31), centred; sides
// below 16 stay.
Rgb8Image center_crop_multiple_of_16(const Rgb8Image& image);

// Longer side at most 3840 and area at most 8,294,400 (Lanczos3, each side
// at least 16); factors of 0.999 and more leave the picture as it is.
Rgb8Image limit_to_4k(const Rgb8Image& image);

// Whole-ratio reductions average k × k blocks, whole-ratio enlargements
// repeat pixels, anything else is Lanczos3.
Rgb8Image resize_rgb_exact(const Rgb8Image& image, uint32_t width, uint32_t height);

// Exactly max(width, 1) × max(height, 1): the picture fitted inside keeping
// its aspect, top-left, its last row and column repeated over the rest.
Rgb8Image fit_into(const Rgb8Image& image, uint32_t width, uint32_t height);

enum class UploadKind : uint8_t { Source = 0, Enlarged = 1, Reduced = 2, None = 3 };

struct UploadSize {
  uint32_t width = 0, height = 0;
  UploadKind kind = UploadKind::None;
  friend bool operator==(const UploadSize&, const UploadSize&) = default;
};

// Sides multiples of 16 in 16..3840, aspect at most 3.000000001, area in
// 655,360..8,294,400: first exact ratios l/u (1..64), then an approximation.
UploadSize choose_upload_size(uint32_t width, uint32_t height);

// Whether a size obeys the upload rules above.
bool upload_size_admissible(uint64_t width, uint64_t height);

}  // namespace zv::optimal_group_photo::ogp_ai_inpaint_ops
