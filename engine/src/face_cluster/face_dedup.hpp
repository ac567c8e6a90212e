#pragma once

// Turning lists of faces found more than once (by overlapping tiles, by a
// whole-image pass and a close look, or nested boxes) into lists without
// duplicates. Pure functions; every other field travels with its face.

#include <vector>

#include "face_cluster/face_points.hpp"

namespace zv::face_cluster::service {

float face_area(const FaceBox& b);
float face_intersection(const FaceBox& a, const FaceBox& b);
float face_iou(const FaceBox& a, const FaceBox& b);

// The centre of `a` inside `b` grown by 8 % of its size on every side.
bool box_center_within(const FaceBox& a, const FaceBox& b);

// Whether two boxes show the same face: strong overlap, a small face mostly
// covered by a larger one around its centre, or nearly the same centre.
bool is_duplicate_face(const FaceBox& a, const FaceBox& b);
// Of a duplicate pair, the newcomer wins when clearly larger (area ratio
// 1.35 and up) or else when scored at least as high; ties go to it.
bool duplicate_replaces_kept(const FaceDetection& newcomer, const FaceDetection& kept);

// Greedy suppression in score order (stable; NaN scores do not move):
// a detection goes when a kept one overlaps it with IoU above 0.4.
std::vector<FaceDetection> merge_tile_detections(std::vector<FaceDetection> detections);
// Order-preserving removal of duplicates; the winner takes the position of
// the face it replaces.
std::vector<FaceDetection> dedup_nested_faces(std::vector<FaceDetection> faces);

}  // namespace zv::face_cluster::service
