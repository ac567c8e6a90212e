#pragma once

// What the expression networks take from an aligned face crop: the 256 × 256
// input tensor, the crop's content key for the motion and appearance caches,
// and the eye and lip opening ratios of the retargeting networks.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/onnx_session.hpp"
#include "live_portrait/math/crop_geometry.hpp"

namespace zv::live_portrait {

inline constexpr int kLpInputSide = 256;

// [1, 3, 256, 256] of R, G, B planes, byte / 255. Other sizes are resized
// (Catmull-Rom); a crop with a zero side gives zeros.
FloatTensor prepare_lp_input(const Rgb8Image& crop);

// Whether `face` is the network input enlarged to its size (bilinear, pixel
// centres) within one level everywhere: a generator that moves nothing gives
// back only what it was handed, at a quarter of the crop's pixels.
bool face_is_enlarged_input(const Rgb8Image& face, const FloatTensor& input);

// SipHash-1-3 (keys 0) over width, height (u32 LE), byte length (u64 LE)
// and the pixels: stable across runs.
std::uint64_t lp_image_key(const Rgb8Image& crop);

// SipHash-1-3 with keys 0 of any bytes.
std::uint64_t siphash13(std::span<const std::uint8_t> bytes);

// 106 photo points through the 3 × 3 photo-to-crop matrix (projective
// division when |w| > 1e-8), halved into the 256 network frame.
std::vector<Point2f> map_landmarks_106(std::span<const Point2f> points, const Mat3& m);

// Ratios of mapped 106-point sets: a's two eyes and b's first eye; a's and
// b's lips. Sets shorter than 106 points are the caller's fault (checked).
std::array<float, 3> eye_ratio_triple(std::span<const Point2f> a, std::span<const Point2f> b);
std::array<float, 2> lip_ratio_pair(std::span<const Point2f> a, std::span<const Point2f> b);

}  // namespace zv::live_portrait
