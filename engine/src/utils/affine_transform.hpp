#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/image/decoded_image.hpp"
#include "common/image/region_geometry.hpp"
#include "common/result.hpp"

namespace zv::affine_transform {

// Row-major (m00, m01, m02, m10, m11, m12): (x, y) -> (m00 x + m01 y + m02,
// m10 x + m11 y + m12), source to output.
using Affine = std::array<float, 6>;

struct Point2f {
  float x = 0, y = 0;
};

// Five key points in the order left eye, right eye, nose, left and right
// mouth corner; a face record without landmarks passes none.
using FivePoints = std::array<Point2f, 5>;

// The 112-pixel template scaled by 256 / 112.
inline constexpr FivePoints kFaceTemplate256 = {{{87.530525f, 118.16298f},
                                                 {168.0727f, 117.71749f},
                                                 {128.0576f, 163.96939f},
                                                 {94.96983f, 211.12115f},
                                                 {161.66833f, 210.75224f}}};

struct AlignedFace {
  Rgb8Image crop;
  Affine matrix;  // source -> crop (align_face_by_landmarks) or crop -> source (256 with inverse)
};

// Bilinear warp with integer output coordinates; pixels whose 2 x 2 source
// neighbourhood leaves the image take `fill`. Error: "无法创建投影矩阵".
Result<Rgb8Image> warp_affine_rgb8(const Rgb8Image& source, const Affine& matrix, uint32_t out_width,
                                   uint32_t out_height, std::array<uint8_t, 3> fill);

// The same warp given the output-to-source map itself (no inversion), for
// a paste-back that samples through the matrix that cut the crop.
Rgb8Image warp_rgb8_sampling(const Rgb8Image& source, const Affine& output_to_source, uint32_t out_width,
                             uint32_t out_height, std::array<uint8_t, 3> fill);

// The least-squares similarity (no reflection) from `points` to a template
// given by its mean and the offsets of its points from that mean, in
// single precision: (a, −b, tx, b, a, ty). None when the points have no
// spread (|Σ| below 1e−6).
std::optional<Affine> fit_similarity(const FivePoints& points, Point2f template_mean,
                                     const FivePoints& template_offsets);

// The source pixels the warp of a width × height source reads: the bounding
// box of every 2 × 2 neighbourhood it samples (width 0 when it samples
// none), or none when the warp fails.
std::optional<image_utils::PixelRect> warp_affine_source_rect(uint32_t width, uint32_t height, const Affine& matrix,
                                                              uint32_t out_width, uint32_t out_height);

// The same warp of a width × height source of which only `window`, placed
// at `place`, is at hand; `place` must hold warp_affine_source_rect.
Result<Rgb8Image> warp_affine_rgb8_window(const Rgb8Image& window, const image_utils::PixelRect& place,
                                          uint32_t width, uint32_t height, const Affine& matrix, uint32_t out_width,
                                          uint32_t out_height, std::array<uint8_t, 3> fill);

// Least-squares similarity from the key points to the template, then an
// n x n warp with black fill. Errors: "人脸没有关键点信息",
// "无法计算仿射变换：源点退化", the warp's.
Result<AlignedFace> align_face_by_landmarks(const Rgb8Image& source, const std::optional<FivePoints>& landmarks,
                                            const FivePoints& face_template, uint32_t size);

// Alignment to kFaceTemplate256 returning the inverse matrix (crop -> source);
// a near-singular forward matrix gives the identity with a warning.
Result<AlignedFace> align_face_256_with_inverse(const Rgb8Image& source, const std::optional<FivePoints>& landmarks);

}  // namespace zv::affine_transform
