#pragma once

// Face detection: the single SCRFD pass on a 640 x 640 letterbox, and the
// entry points that cut huge, strongly elongated pictures into overlapping
// 2048-pixel windows and merge their faces.

#include <cstdint>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/session_slot.hpp"
#include "common/result.hpp"
#include "face_cluster/face_points.hpp"

namespace zv::face_cluster::detection {

inline constexpr const char* kLogTarget = "zorvik_ai_native::face_cluster::detection";
inline constexpr const char* kModelId = "face_detection";
inline constexpr uint32_t kWindowSide = 2048;
inline constexpr uint32_t kWindowStep = 1536;
inline constexpr uint32_t kWindowLongSide = 6000;  // windows from one pixel above
inline constexpr float kWindowAspect = 16.0f / 9.0f;

struct Letterbox {
  float scale = 1;
  uint32_t width = 0, height = 0;  // resized picture
  float pad_x = 0, pad_y = 0;
};

Letterbox letterbox_geometry(uint32_t width, uint32_t height);
// The 640 x 640 RGBA canvas (grey 0.5 around the picture).
Rgba32fImage letterbox_canvas(const Rgb8Image& picture, const Letterbox& geometry);
Rgba32fImage letterbox_canvas(const Rgba32fImage& picture, const Letterbox& geometry);
// Planar R, G, B of the canvas as (v - 0.5) x 2.
FloatTensor canvas_tensor(const Rgba32fImage& canvas);

// One pass; faces in descending score order, clamped to width x height.
Result<std::vector<FaceDetection>> scrfd_detect_rgb8(SessionSlot& detector, const Rgb8Image& picture, uint32_t width,
                                                     uint32_t height, float threshold);
Result<std::vector<FaceDetection>> scrfd_detect_rgba32f(SessionSlot& detector, const Rgba32fImage& picture,
                                                        uint32_t width, uint32_t height, float threshold);

// Whole pictures, windowed when huge and elongated.
Result<std::vector<FaceDetection>> detect_faces(SessionSlot& detector, const Rgba32fImage& picture, uint32_t width,
                                                uint32_t height, float threshold);
Result<std::vector<FaceDetection>> detect_faces_in_shared_image(SessionSlot& detector, const Rgb8Image& picture,
                                                                uint32_t width, uint32_t height, float threshold);

bool uses_windows(uint32_t width, uint32_t height);
std::vector<uint32_t> window_starts(uint32_t side);
// Greedy merge at IoU 0.4 on plain boxes; descending score order.
std::vector<FaceDetection> nms_faces(std::vector<FaceDetection> faces);

}  // namespace zv::face_cluster::detection
