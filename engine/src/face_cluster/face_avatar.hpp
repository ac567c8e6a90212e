#pragma once

// Square face avatars: the square placed around the eyes (or the face box),
// cut, resampled to the requested side and encoded as a 4:4:4 JPEG at
// quality 85; one at a time, or a batch that decodes each file once.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::face_cluster::service {

inline constexpr uint32_t kDefaultAvatarSide = 256;

// Left eye x, y, right eye x, y, nose x, y, left mouth x, y, right mouth x, y.
using AvatarLandmarks = std::array<std::optional<float>, 10>;

struct AvatarSquare {
  uint32_t left = 0, top = 0, side = 0;
};

// The square in pixels of `width` x `height`, the decoded image of a file
// whose logical size is logical_width x logical_height; the request's box
// and points are in logical pixels. Fails with "无效的人脸边界框".
Result<AvatarSquare> place_avatar_square(uint32_t width, uint32_t height, uint32_t logical_width,
                                         uint32_t logical_height, const bridge::FaceBox& box,
                                         const AvatarLandmarks& landmarks, bool upper_body);

Result<std::vector<uint8_t>> crop_square_avatar_jpeg(const Rgb8Image& image, uint32_t logical_width,
                                                     uint32_t logical_height, const bridge::FaceBox& box,
                                                     const AvatarLandmarks& landmarks, std::optional<uint32_t> size,
                                                     bool upper_body);

// TurboJPEG scale for a single avatar: 1, 2, 4 or 8, the smallest that
// brings the longer side to at most 4096 (8 when none does).
uint32_t single_avatar_denominator(uint32_t longest_side);

Result<std::vector<uint8_t>> extract_face_avatar(const std::string& path, const bridge::FaceBox& box,
                                                 const AvatarLandmarks& landmarks, std::optional<uint32_t> size);

// One JPEG per item in item order; an entry stays empty when its face or its
// whole file cannot be cut (with a warning).
std::vector<std::vector<uint8_t>> extract_face_avatars(
    const std::vector<bridge::FaceAvatarBatchItem>& items, bool upper_body,
    const std::function<void(uint32_t done, uint32_t total)>& progress);

}  // namespace zv::face_cluster::service
