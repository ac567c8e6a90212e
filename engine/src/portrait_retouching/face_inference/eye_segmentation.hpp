#pragma once

// The face_mesh model on an aligned face and the masks of one eye built from
// its points: the eye white, the iris disk and the whole eye opening.
//
// Eye masks are image masks that are zero away from the eye, so each one is
// kept as its box and the values inside it (BoxedMask): a group photo of 20
// faces at 24 megapixels would otherwise hold 120 image-size planes (about
// 11 GB). Every value equals the image-size mask at the same pixel.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::eye_segmentation {

inline constexpr const char* kModelId = "face_mesh";
inline constexpr uint32_t kMeshInputSide = 256;
inline constexpr std::size_t kMeshPoints = 478;
inline constexpr std::size_t kMeshValues = kMeshPoints * 3;  // 1434

// Mesh point numbers. The first eye lies around points 362 and 263, the
// second around 33 and 133. Ratio tables: the two corners, then two pairs of
// opposite lid points (2 with 4, 3 with 5). Iris tables: four boundary
// points, the centre last (unused).
inline constexpr std::array<std::size_t, 6> kEyeFirstEarPoints = {362, 263, 386, 387, 374, 373};
inline constexpr std::array<std::size_t, 6> kEyeSecondEarPoints = {33, 133, 159, 158, 145, 153};
inline constexpr std::array<std::size_t, 16> kEyeFirstContour = {362, 382, 381, 380, 374, 373, 390, 249,
                                                                 263, 466, 388, 387, 386, 385, 384, 398};
inline constexpr std::array<std::size_t, 16> kEyeSecondContour = {33,  7,   163, 144, 145, 153, 154, 155,
                                                                  133, 173, 157, 158, 159, 160, 161, 246};
inline constexpr std::array<std::size_t, 5> kEyeFirstIris = {474, 475, 476, 477, 473};
inline constexpr std::array<std::size_t, 5> kEyeSecondIris = {469, 470, 471, 472, 468};

// An eye is open from this ratio on; its weight ramps up to 1 at kOpenFull.
inline constexpr float kEyeOpenThreshold = 0.15f;
inline constexpr float kEyeOpenFull = 0.25f;

struct MeshPoint {
  float x = 0, y = 0, z = 0;
};
struct ImagePoint {
  float x = 0, y = 0;
};

// Inclusive rows and columns of an image.
struct PixelBox {
  uint32_t row_first = 0, row_last = 0, col_first = 0, col_last = 0;
};

// An image-size mask stored only inside its box: values.rows × values.cols
// from (top, left); every pixel outside reads 0. An empty `values` is an
// all-zero mask.
struct BoxedMask {
  uint32_t image_width = 0, image_height = 0;
  uint32_t top = 0, left = 0;
  FloatMask values;

  bool empty() const { return values.empty(); }
  float at(uint32_t y, uint32_t x) const {
    if (y < top || x < left || y - top >= values.rows || x - left >= values.cols) return 0.0f;
    return values.at(y - top, x - left);
  }
  // The image-size plane (tests, and uploads that need one).
  FloatMask to_image() const;
  // The rows × cols window of the image-size mask from (top, left).
  FloatMask window(uint32_t top, uint32_t left, uint32_t rows, uint32_t cols) const;
  std::size_t bytes() const { return values.values.size() * sizeof(float); }
};

// One eye. `open` false: the caller marked it closed and all three masks are
// zero. `openness` scales every consumer's strength.
struct EyeMasks {
  BoxedMask white_mask;    // opening minus the iris disk, blurred with radius 3
  BoxedMask iris_mask;     // the iris disk, blurred with radius 2
  BoxedMask opening_mask;  // the contour polygon, blurred with radius 3
  float aspect_ratio = 0;
  float openness = 0;
  bool open = false;

  std::size_t bytes() const { return white_mask.bytes() + iris_mask.bytes() + opening_mask.bytes(); }
};

// The [1, 256, 256, 3] input of a 256 × 256 crop: byte / 255, R, G, B.
// Error "输入图像必须是256x256，当前: {w}x{h}".
Result<std::vector<float>> face_mesh_input(const Rgb8Image& crop);

// The 478 points of the model's first output; "输出长度错误: {n} != 1434"
// for any other number of values.
Result<std::vector<MeshPoint>> mesh_points_from_output(const std::vector<float>& values);

// Runs face_mesh through the provider fallback guard. Points in crop pixels.
Result<std::vector<MeshPoint>> run_face_mesh(SessionSlot& slot, const Rgb8Image& crop);

// (|P2 − P4| + |P3 − P5|) / (2 |P0 − P1|), 0 when the corners meet (< 1e-6).
// `points` must hold every index of the table.
float eye_aspect_ratio(const std::vector<ImagePoint>& points, const std::array<std::size_t, 6>& table);

// 0 below 0.15, (ear − 0.15) / 0.1 clamped to 0..1 below 0.25, 1 above.
float eye_openness(float ear);

struct IrisCircle {
  float cx = 0, cy = 0, radius = 0;
};
// Centre of the four boundary points; the farthest of them plus
// max(2, 2σ) of their distances, so the disk always reaches 2 pixels beyond.
IrisCircle fit_iris(const std::vector<ImagePoint>& points, const std::array<std::size_t, 5>& iris);

// The three masks before blurring (opening polygon O, iris disk I, white
// max(O − I, 0)), each 0/1 inside its box. Empty when the eye is closed.
struct EyeSources {
  BoxedMask white, iris, opening;
};
EyeSources eye_source_masks(uint32_t width, uint32_t height, const std::vector<ImagePoint>& points,
                            const std::array<std::size_t, 16>& contour, const std::array<std::size_t, 5>& iris);

// Masks of one eye from image points (478 entries): the sources blurred with
// radii 3, 2 and 3. Never fails.
EyeMasks build_eye_masks(uint32_t width, uint32_t height, const std::vector<ImagePoint>& points,
                         const std::array<std::size_t, 16>& contour, const std::array<std::size_t, 5>& iris,
                         float aspect_ratio, bool open, float openness);

// Box mean of radius r over the image-clipped window, evaluated only on
// `region` grown by r; zero elsewhere. Equals a whole-plane box blur when
// the mask is zero outside `region`.
FloatMask box_blur_region(const FloatMask& mask, std::size_t radius, const PixelBox& region);

}  // namespace zv::eye_segmentation
