#pragma once

// The types every face-shape and hair warp shares: the backward displacement
// field over a rectangle of the image, a face's parsing classes at image
// size, the 106 landmarks as points and the face measures the contour pushes
// are sized from.
//
// Sampling rule of a field: the warped image at (x0 + c, y0 + r) takes the
// source at that point plus (dx, dy) of row r, column c; content therefore
// moves by minus the stored displacement. Fields of one kind are added.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "portrait_retouching/masks/float_mask.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::face_slimming {

struct FaceDisplacementField {
  std::vector<float> dx;  // height × width, row-major
  std::vector<float> dy;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  // The pixels of the largest frame it was computed over (its parsing
  // planes and the assembly's held them all at once); 0 when not known.
  std::uint64_t frame_pixels = 0;

  friend bool operator==(const FaceDisplacementField&, const FaceDisplacementField&) = default;
};

// Class id → image-size mask (rows = image height). A map of another shape
// counts as missing wherever a class is read (see parsing_class).
using FaceParsingMasks = std::map<std::uint64_t, FloatMask>;

// The masks of a batch rendering (models::expand_mask_batch) keyed by class.
FaceParsingMasks to_parsing_masks(std::vector<std::pair<std::uint64_t, FloatMask>>&& batch);

// The class mask when present with exactly height rows and width columns.
const FloatMask* parsing_class(const FaceParsingMasks* masks, std::uint64_t class_id, std::uint32_t width,
                               std::uint32_t height);

struct Vec2 {
  float x = 0;
  float y = 0;
};

inline constexpr std::size_t kLandmarkCount = 106;
inline constexpr std::size_t kMeshPointCount = 478;

std::vector<Vec2> to_points(std::span<const bridge::F32Pair> pairs);

// Any list of points with x and y members (FaceMesh points) as Vec2.
template <typename Point>
std::vector<Vec2> mesh_points(std::span<const Point> points) {
  std::vector<Vec2> out;
  out.reserve(points.size());
  for (const Point& p : points) out.push_back({p.x, p.y});
  return out;
}

// Scale-free measures of one face, all lengths in image pixels.
struct FaceMeasures {
  float half_width = 0;   // H
  float eye_span = 0;     // E
  float base = 0;         // B
  float push_radius = 0;  // R = 0.4 B
  float shift = 0;        // S = 0.03 B
  float unit = 0;         // U = 0.05 B
  float tolerance = 0;    // T = 0.1 B
  Vec2 centre;            // C, mean of 35, 93, 80
  Vec2 eye_mid;           // M, mean of 35, 93
  Vec2 axis;              // A, unit vector chin → eyes
  float axis_length = 0;  // L
};

// The two eye centres: the weighted centroids (values above 0.02) of parsing
// class 5 (the eye of landmarks 33 … 42) and class 4 (87 … 96) when both are
// present at image size and both weigh 0.001 or more; otherwise the means of
// landmarks 33, 35, 39, 40 and of 87, 89, 93, 94.
struct EyeCentres {
  Vec2 first;   // class 5, landmarks 33 … 42
  Vec2 second;  // class 4, landmarks 87 … 96
};
EyeCentres eye_centres(const FaceParsingMasks* masks, std::uint32_t width, std::uint32_t height,
                       std::span<const Vec2> landmarks);

// None unless there are exactly 106 landmarks.
std::optional<FaceMeasures> compute_face_measures(std::span<const Vec2> landmarks);

// The sum of two optional fields over the union of their rectangles; one
// absent field gives the other unchanged, two absent fields give none.
std::optional<FaceDisplacementField> merge_displacement_fields(std::optional<FaceDisplacementField> first,
                                                               std::optional<FaceDisplacementField> second);

}  // namespace zv::face_slimming
