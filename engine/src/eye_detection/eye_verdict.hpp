#pragma once

// The second half of one face's eye check: from the 256 × 256 aligned face
// and its face-mesh points, a box around each eye, a square crop of each, both
// classified, and the verdict. A face counts as closed-eyed only when both
// eyes' closed probability is strictly above the threshold.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "eye_detection/eye_classifier.hpp"
#include "utils/affine_transform.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::eye_detection {

// Contour A (the subject's left eye) and B, as face-mesh point numbers; the
// corner pairs are (362, 263) and (33, 133).
inline constexpr std::array<size_t, 16> kContourA = {362, 382, 381, 380, 374, 373, 390, 249,
                                                     263, 466, 388, 387, 386, 385, 384, 398};
inline constexpr std::array<size_t, 16> kContourB = {33,  7,   163, 144, 145, 153, 154, 155,
                                                     133, 173, 157, 158, 159, 160, 161, 246};
// Mesh points needed for both contours.
inline constexpr size_t kMinMeshPoints = 467;

// (x0, y0, x1, y1) in face pixels.
struct EyeBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The box around one eye contour; none when its half width or half height
// would be below 4 pixels. `points` must hold every index of the contour.
std::optional<EyeBox> eye_box(const std::vector<affine_transform::Point2f>& points,
                              const std::array<size_t, 16>& contour, size_t corner_a, size_t corner_b);

// The square around the box's centre, cut at the image's edge and padded back
// to a square with grey 128; none when nothing of it lies in the image.
std::optional<Rgb8Image> crop_eye_square(const Rgb8Image& face, const EyeBox& box);

// Bounds (x, y, width, height) of the box's four corners mapped by `m`.
std::array<float, 4> affine_box_bounds(const EyeBox& box, const affine_transform::Affine& m);

struct EyeVerdict {
  float min_open = 0;
  bool closed = false;
  std::vector<bridge::ClosedEyeRegion> regions;  // two, A first, when closed
};

// Where the aligned face came from: face pixel -> tile pixel, the tile's
// square in the photo, and the photo's size (0: not known).
struct TilePlacement {
  affine_transform::Affine face_to_tile{1, 0, 0, 0, 1, 0};
  uint32_t left = 0, top = 0, side = 1024;
  uint32_t photo_width = 0, photo_height = 0;
};

using EyeClassify = std::function<Result<eye_classifier::EyeProbabilities>(const Rgb8Image&)>;

// None when a box, a crop or a classification fails (its error dropped). Of
// a face cut by the photo's edge, an eye whose centre lies past it is not
// judged: the face is then never closed-eyed, and its least open eye is the
// other one. Both past it, both are judged.
std::optional<EyeVerdict> judge_eyes(const Rgb8Image& face, const std::vector<affine_transform::Point2f>& mesh,
                                     const TilePlacement& placement, const EyeClassify& classify, float threshold);

}  // namespace zv::eye_detection
