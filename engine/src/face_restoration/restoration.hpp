#pragma once

// Every usable face of one photo restored and pasted back: the small-input
// enlargement to a shorter side of 512, the grey test, detection on a copy
// with a shorter side of 640, the optional centre face, the eye-distance
// filter, then per face alignment, the network and the paste-back.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/model_handle.hpp"
#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::face_restoration {

struct FaceRestoreResult {
  Rgb8Image image;
  uint32_t face_count = 0;  // faces attempted
};

// Mean spread of R−G, G−B and B−R at most 10 (an empty image is grey).
bool is_gray_input(const Rgb8Image& image);

// The size a photo is enlarged to before anything else (its own when the
// shorter side is 512 or more).
std::pair<uint32_t, uint32_t> working_size(uint32_t width, uint32_t height);

// 640 / shorter side, and the detection copy's size; `resized` false when
// the copy is the working image itself.
struct DetectionScale {
  float scale = 1;
  bool resized = false;
  uint32_t width = 0, height = 0;
};
DetectionScale detection_scale(uint32_t width, uint32_t height);

// The faces to work on: with centre_only and two or more detections the one
// nearest the picture centre (the earlier on a tie), then only those with
// landmarks and eyes at least 5 pixels apart.
std::vector<bridge::FaceDetection> restoration_candidates(std::vector<bridge::FaceDetection> faces, uint32_t width,
                                                          uint32_t height, bool center_face_only);

// Errors: "人脸检测模型未加载", the detector's, "未检测到人脸",
// "未检测到符合眼距阈值的人脸", a face's model error, the paste-back's,
// "未能成功处理任何人脸".
Result<FaceRestoreResult> restore_faces(const ModelHandle& model, Rgb8Image image, bool center_face_only,
                                        bool use_parse, float fidelity);

}  // namespace zv::face_restoration
