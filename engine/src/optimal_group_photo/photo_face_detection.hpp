#pragma once

// The first half of one photo's analysis in a group-photo import: faces are
// detected on the whole photo, or in overlapping 2048-pixel tiles when the
// photo is both huge and wider than 16:9, filtered by size and handed to the
// per-face stages. A photo of many faces that the whole photo's 640 input
// shows small (a class photo) is searched in the tiles as well, and both
// passes are merged.

#include <cstdint>
#include <functional>
#include <string_view>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "optimal_group_photo/face_stages.hpp"

namespace zv::optimal_group_photo {

inline constexpr float kMinFaceSide = 48;
inline constexpr float kDetectThreshold = 0.4f;
// At least this many faces whose median larger side, at the detector's 640
// input, is under kSmallFaceSideAt640 px.
inline constexpr size_t kSmallFaceCount = 3;
inline constexpr float kSmallFaceSideAt640 = 24;

struct TileWindow {
  uint32_t x = 0, y = 0, width = 0, height = 0;
};

// Long side at least 6001 and long / short above 16:9.
bool takes_tiled_path(uint32_t width, uint32_t height);
// Row by row, left to right; every window 2048 at most, the last of a row
// or column flush with the far edge.
std::vector<TileWindow> detection_tiles(uint32_t width, uint32_t height);
// Faces whose larger box side is at least 48 px, in their order (a side that
// is not a number does not count).
std::vector<FaceDetection> keep_large_enough(std::vector<FaceDetection> faces);
// 0.3125 for tiles, else 640 / max(long side, 1).
float detector_scale_for(uint32_t width, uint32_t height, bool tiled);
// Whether the faces found on the whole photo of width x height call for the
// tiles too (see kSmallFaceCount).
bool faces_come_out_small(const std::vector<FaceDetection>& faces, uint32_t width, uint32_t height);

struct PhotoDetection {
  std::vector<FaceDetection> faces;  // in photo pixels, merged, at least kMinFaceSide
  bool tiled = false;                // the tiles were searched
};
using DetectReport = std::function<void(double local, std::string_view message)>;
// The faces of `photo` (full resolution) by the detection path above;
// `report` gets the detection's own progress, 0..1. Errors: the detector's.
Result<PhotoDetection> detect_photo_faces(SessionSlot& detector, const Rgb8Image& photo, const DetectReport& report);

struct PhotoFacesInput {
  DecodedImage photo;  // upright, as opened
  std::string path;    // the open path; log lines name its file
  PhotoReporter reporter;
  ProgressRange range;
  float min_face_quality = 0.4f;
  bool detect_closed_eyes = false;
  float closed_eye_threshold = 0.9f;
  uint64_t task_id = 0;
};

// Errors: "任务已取消", "人脸检测模型未加载", the detector's and the stages' errors.
Result<PhotoFaceResult> process_photo_faces(PhotoFacesInput input);

// The part of the path after its last "/" or "\".
std::string file_name_of(const std::string& path);

}  // namespace zv::optimal_group_photo
