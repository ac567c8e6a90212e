/*
 * Turns the detector's nine raw output tensors into scored face candidates in input pixels, and
 * thins out overlapping ones. scrfd_detect checks the input shape, runs the session and hands the
 * result to decode_outputs, which takes three tensors per stride, decodes the rows above the
 * threshold and sorts them by score. nms is a separate step that scrfd_detect does not run; it
 * relies on the sorted order. The functions keep no state of their own between calls.
 */
#include "insightface/scrfd.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "insightface/score_order.hpp"

namespace zv::insightface {

namespace {

struct Centre {
  float x, y;
};

// Two consecutive anchors share a cell, and cells run row by row. At stride 8 a row has 80 cells,
// so anchor 162 is cell 81: x = 648 % 640 = 8, y = (81 / 80) * 8 = 8.
Centre anchor_centre(size_t anchor, int stride) {
  const size_t cell = anchor / 2;
  const size_t per_row = size_t(kInputSide / stride);
  const size_t s = size_t(stride);
  return {float((cell * s) % size_t(kInputSide)), float(((cell / per_row) * s) % size_t(kInputSide))};
}

// Row pointer access into a 2-D output, checked once per output.
const float* checked_rows(const std::vector<FloatTensor>& outputs, size_t index, size_t rows, size_t per_row,
                          size_t& stride_out) {
  if (index >= outputs.size()) throw std::runtime_error("检测模型缺少输出 " + std::to_string(index));
  const FloatTensor& t = outputs[index];
  // The minimum sizes are tested before the product, so a negative dimension never reaches the
  // cast to size_t. Extra rows or columns are accepted.
  if (t.shape.size() != 2 || t.shape[0] < int64_t(rows) || t.shape[1] < int64_t(per_row) ||
      t.data.size() < size_t(t.shape[0]) * size_t(t.shape[1])) {
    std::string dims;
    for (auto d : t.shape) dims += (dims.empty() ? "" : ", ") + std::to_string(d);
    throw std::runtime_error("检测模型输出 " + std::to_string(index) + " 形状不符: [" + dims + "]");
  }
  // The real width, not the required one, is the step between rows; a wider tensor would be
  // misread otherwise.
  stride_out = size_t(t.shape[1]);
  return t.data.data();
}

float iou_plus_one(const ScrfdCandidate& a, const ScrfdCandidate& b) {
  // The clamp to 0 matters when boxes are apart on both axes: two negative extents would multiply
  // into a positive overlap.
  const float iw = std::max(0.0f, std::min(a.x2, b.x2) - std::max(a.x1, b.x1) + 1.0f);
  const float ih = std::max(0.0f, std::min(a.y2, b.y2) - std::max(a.y1, b.y1) + 1.0f);
  const float inter = iw * ih;
  const float area_a = (a.x2 - a.x1 + 1.0f) * (a.y2 - a.y1 + 1.0f);
  const float area_b = (b.x2 - b.x1 + 1.0f) * (b.y2 - b.y1 + 1.0f);
  return inter / (area_a + area_b - inter);
}

}  // namespace

size_t anchor_count(int stride) {
  const size_t cells = size_t(kInputSide / stride);
  return cells * cells * 2;
}

// Distances are in strides and run outwards from the centre. The box is not clipped, so corners
// may lie outside the input.
Corners decode_box(size_t anchor, int stride, const float* d) {
  const Centre c = anchor_centre(anchor, stride);
  const float s = float(stride);
  return {c.x - d[0] * s, c.y - d[1] * s, c.x + d[2] * s, c.y + d[3] * s};
}

std::array<std::array<float, 2>, 5> decode_keypoints(size_t anchor, int stride, const float* d) {
  const Centre c = anchor_centre(anchor, stride);
  const float s = float(stride);
  std::array<std::array<float, 2>, 5> p{};
  for (size_t k = 0; k < 5; ++k) p[k] = {c.x + d[2 * k] * s, c.y + d[2 * k + 1] * s};
  return p;
}

std::vector<ScrfdCandidate> decode_outputs(const std::vector<FloatTensor>& outputs, float threshold) {
  std::vector<ScrfdCandidate> found;
  for (size_t level = 0; level < kStrides.size(); ++level) {
    const int stride = kStrides[level];
    const size_t anchors = anchor_count(stride);
    size_t score_w = 0, box_w = 0, kps_w = 0;
    // Outputs are grouped by kind, then stride: level 1 (stride 16) reads tensors 1, 4 and 7.
    const float* scores = checked_rows(outputs, level, anchors, 1, score_w);
    const float* boxes = checked_rows(outputs, level + 3, anchors, 4, box_w);
    const float* kps = checked_rows(outputs, level + 6, anchors, 10, kps_w);
    for (size_t i = 0; i < anchors; ++i) {
      const float score = scores[i * score_w];
      if (!(score > threshold)) continue;  // equal or NaN: not a candidate
      ScrfdCandidate c;
      const Corners b = decode_box(i, stride, boxes + i * box_w);
      c.x1 = b.x1;
      c.y1 = b.y1;
      c.x2 = b.x2;
      c.y2 = b.y2;
      const auto points = decode_keypoints(i, stride, kps + i * kps_w);
      for (size_t k = 0; k < 5; ++k) {
        c.kps[2 * k] = points[k][0];
        c.kps[2 * k + 1] = points[k][1];
      }
      c.score = score;
      found.push_back(c);
    }
  }
  // The sort is stable, so equal scores keep the order of the loops: smaller stride first, then
  // lower anchor.
  sort_by_score_desc(found, [](const ScrfdCandidate& c) { return c.score; });
  return found;
}

std::vector<ScrfdCandidate> nms(std::vector<ScrfdCandidate> candidates) {
  std::vector<ScrfdCandidate> kept;
  while (!candidates.empty()) {
    const ScrfdCandidate a = candidates.front();
    kept.push_back(a);
    std::vector<ScrfdCandidate> rest;
    rest.reserve(candidates.size() - 1);
    for (size_t i = 1; i < candidates.size(); ++i) {
      // Written as a negation so that a NaN overlap keeps the candidate.
      if (!(iou_plus_one(a, candidates[i]) > 0.4f)) rest.push_back(candidates[i]);
    }
    candidates.swap(rest);
  }
  return kept;
}

std::vector<ScrfdCandidate> scrfd_detect(OnnxSession& session, const FloatTensor& input, float threshold) {
  if (input.shape.size() != 4 || input.shape[1] != 3 || input.shape[2] != kInputSide ||
      input.shape[3] != kInputSide) {
    throw std::runtime_error("Dimension should be [n, 3, 640, 640]");
  }
  auto outputs = session.run_f32({input});
  // The result is tested before it is dereferenced; a failed run surfaces with the session's own
  // message.
  if (!outputs.ok()) throw std::runtime_error(outputs.message());
  return decode_outputs(*outputs, threshold);
}

}  // namespace zv::insightface
