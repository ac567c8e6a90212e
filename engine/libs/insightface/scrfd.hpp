#pragma once

// Decoding of the SCRFD face detector with five key points on its fixed
// 640 x 640 input: three strides (8, 16, 32), two anchors per grid cell,
// score, box-distance and key-point outputs per stride.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/inference/onnx_session.hpp"

namespace zv::insightface {

inline constexpr int kInputSide = 640;
inline constexpr std::array<int, 3> kStrides = {8, 16, 32};

// In 640 x 640 input pixels.
struct ScrfdCandidate {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::array<float, 10> kps{};  // five (x, y) in key-point order
  float score = 0;
};

struct Corners {
  float x1, y1, x2, y2;
};

size_t anchor_count(int stride);  // 12800, 3200, 800

// `d` points at the anchor's row of the box output (4 values).
Corners decode_box(size_t anchor, int stride, const float* d);
// `d` points at the anchor's row of the key-point output (10 values).
std::array<std::array<float, 2>, 5> decode_keypoints(size_t anchor, int stride, const float* d);

// Candidates of the nine outputs (scores 8/16/32, boxes 8/16/32, key points
// 8/16/32) with score > threshold, sorted. Throws std::runtime_error when an
// output is missing or too small.
std::vector<ScrfdCandidate> decode_outputs(const std::vector<FloatTensor>& outputs, float threshold);

// Greedy suppression at IoU 0.4 with the +1 pixel convention; keeps order.
std::vector<ScrfdCandidate> nms(std::vector<ScrfdCandidate> candidates);

// Runs the session on [n, 3, 640, 640] and decodes. Throws std::runtime_error
// on a bad shape or a failed run.
std::vector<ScrfdCandidate> scrfd_detect(OnnxSession& session, const FloatTensor& input, float threshold);

}  // namespace zv::insightface
