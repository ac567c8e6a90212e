#pragma once

// 106 facial landmarks of one face: the model runs on a crop aligned by the
// five key points and the points are mapped back into the photo.

#include <array>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/model_handle.hpp"
#include "common/result.hpp"
#include "face_cluster/face_points.hpp"

namespace zv::face_cluster::landmark {

inline constexpr const char* kModelId = "landmark_106";

// Points in crop pixels; the crop must be side x side of the handle.
Result<std::vector<PointF>> detect_landmarks_106(const ModelHandle& model, const Rgb8Image& crop);
// Points in photo pixels; needs the face's five key points.
Result<std::vector<PointF>> detect_106_for_face(const ModelHandle& model, const Rgb8Image& photo,
                                                const FaceDetection& face);

// The five key points the 106 layout holds, in five_points order: the
// pupils (each the mean of its eye's ring), the nose tip and the mouth
// corners. `points` must hold 106.
std::array<PointF, 5> five_points_of_106(const std::vector<PointF>& points);

// Inverse of a row-major 2 x 3 affine matrix; a nearly singular one gives the
// identity with a warning.
std::array<float, 6> invert_affine_2x3(const std::array<float, 6>& m);

}  // namespace zv::face_cluster::landmark
