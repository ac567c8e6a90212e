#pragma once

// The small shared records of the group-photo composition: a file's
// version, the text that names a face in cache keys, and face records moved
// or scaled into another picture's coordinates.

#include <string>

#include "optimal_group_photo/ogp_statics.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo {

inline constexpr const char* kOgpLogTarget = "zorvik_ai_native::optimal_group_photo";

// Follows links; a file whose metadata cannot be read is (0, 0), a
// last-write time before 1970 gives modified 0.
FileStamp file_stamp(const std::string& path);
// "(" size ", " modified ")".
std::string stamp_text(const FileStamp& stamp);

// Box and score, then the five points, then the dense points, one decimal
// each (the score three), joined as the cache keys expect.
std::string face_cache_key(const bridge::FaceDetection& face);

// Box x, width and every point's x times sx; y values times sy.
bridge::FaceDetection scale_face(const bridge::FaceDetection& face, float sx, float sy);
// Box corner and every point moved by (−ox, −oy).
bridge::FaceDetection offset_face(const bridge::FaceDetection& face, float ox, float oy);

}  // namespace zv::optimal_group_photo
