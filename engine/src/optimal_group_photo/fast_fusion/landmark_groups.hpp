#pragma once

// The 512 frame of a face crop and the groups of the 106-point landmark
// model that direct face replacement draws and warps with. Pixel (x, y) of
// the frame has its centre at (x + 0.5, y + 0.5).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "utils/affine_transform.hpp"

namespace zv::optimal_group_photo::fast_fusion {

using Point2f = affine_transform::Point2f;
using PointList = std::vector<Point2f>;
using Landmarks106 = std::array<Point2f, 106>;
// Row-major 3 × 3, last row (0, 0, 1) unless a caller says otherwise.
using Mat3 = std::array<float, 9>;

inline constexpr uint32_t kFrameSide = 512;
inline constexpr std::size_t kPlaneSize = std::size_t(kFrameSide) * kFrameSide;

template <std::size_t N>
constexpr std::array<uint8_t, N> index_run(uint8_t first) {
  std::array<uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = uint8_t(first + i);
  return out;
}

inline constexpr auto kContour = index_run<33>(0);
inline constexpr auto kBrow1 = index_run<9>(43);
inline constexpr auto kBrow2 = index_run<9>(97);
inline constexpr auto kEye1 = index_run<10>(33);
inline constexpr auto kEye2 = index_run<10>(87);
inline constexpr auto kNose = index_run<15>(72);
inline constexpr auto kMouth = index_run<20>(52);
inline constexpr std::array<uint8_t, 4> kEyeCentre1 = {33, 35, 39, 40};
inline constexpr std::array<uint8_t, 4> kEyeCentre2 = {87, 89, 93, 94};
inline constexpr std::array<uint8_t, 2> kEyeCorners1 = {35, 39};
inline constexpr std::array<uint8_t, 2> kEyeCorners2 = {89, 93};
// The contour as one open chain from landmark 1 to landmark 17; the face
// region closes it over the forehead.
inline constexpr std::array<uint8_t, 33> kContourOrder = {1,  9,  10, 11, 12, 13, 14, 15, 16, 2,  3,
                                                          4,  5,  6,  7,  8,  0,  24, 23, 22, 21, 20,
                                                          19, 18, 32, 31, 30, 29, 28, 27, 26, 25, 17};

// The listed points in list order; every index must be at most 105.
PointList select_landmarks(const Landmarks106& landmarks, std::span<const uint8_t> indices);

// Plain mean of the listed points; (0, 0) for none.
Point2f mean_point(std::span<const Point2f> points);

}  // namespace zv::optimal_group_photo::fast_fusion
