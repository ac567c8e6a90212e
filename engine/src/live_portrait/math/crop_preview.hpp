#pragma once

// The expression editor's source preview: the photo region a pasted-back
// face would cover, cut axis-aligned and encoded as a small JPEG.

#include <cstdint>
#include <span>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "live_portrait/math/crop_geometry.hpp"

namespace zv::live_portrait {

inline constexpr uint32_t kPreviewLongEdge = 640;
inline constexpr float kPreviewQuality = 92.0f;

// Size of the preview of a width × height region: unchanged up to 640 on
// the longer side, else scaled to 640 (each side rounded, at least 1).
std::pair<uint32_t, uint32_t> preview_size(uint32_t width, uint32_t height);

// JPEG at quality 92, 4:2:0, shrunk with the triangle filter to
// preview_size. Errors: internal for an empty or inconsistent image, the
// encoder's.
Result<std::vector<uint8_t>> encode_preview_jpeg(const Rgb8Image& image);

// The region of paste_roi_from_crop(margin 2) of the face's 512 crop
// (crop factor clamped as clamp_crop_factor, vertical ratio −0.125),
// encoded by encode_preview_jpeg. Errors: those of crop_rect_from_landmarks
// and encode_preview_jpeg.
Result<std::vector<uint8_t>> crop_aligned_face(const Rgb8Image& image, std::span<const Point2f> points,
                                               float crop_factor);

}  // namespace zv::live_portrait
