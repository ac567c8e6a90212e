#pragma once

// Text detection: the detection network's probability map of an image,
// turned into quadrilateral text boxes in the image's own pixels.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/inference/ocr/ocr_nets.hpp"
#include "common/result.hpp"
#include "ocr_lite/ocr_utils.hpp"

namespace zv::db_net {

// The sizes of one detection call: the image handed in (src), the size fed
// to the model (dst) and the factors dst / src the caller computed.
struct DetScale {
  uint32_t src_width = 0, src_height = 0;
  uint32_t dst_width = 0, dst_height = 0;
  float ratio_width = 1.0f, ratio_height = 1.0f;
};

// Corners top-left, top-right, bottom-right, bottom-left in source pixels
// (a corner may lie on x = src_width or y = src_height); score is the mean
// probability over the region (at least 0.5).
struct DetTextBox {
  std::array<ocr_utils::BoxPoint, 4> points;
  float score = 0.0f;
};

struct PointF {
  float x = 0, y = 0;
};

// Minimum-area rectangle of a point set: corners (top-left, top-right,
// bottom-right, bottom-left) rounded outward to integers, and its short side.
std::pair<std::array<PointF, 4>, float> min_area_box(const std::vector<std::pair<int32_t, int32_t>>& points);

// The rectangle grown outward by area * 1.6 / perimeter with round joins;
// empty when the rectangle is degenerate or nothing results.
std::vector<std::pair<int32_t, int32_t>> unclip_box(const std::array<PointF, 4>& corners);

// Boxes of a probability map of rows x cols (the model's input size), in
// the raster order of the border pixels where their contours start.
std::vector<DetTextBox> boxes_from_map(const std::vector<float>& map, uint32_t rows, uint32_t cols,
                                       const DetScale& scale);

// Runs the net (used exclusively) on `image`; fails with "Session not
// initialized" without a session and "Ort error" when the run fails.
Result<std::vector<DetTextBox>> detect_text_boxes(OcrNet& net, const Rgb8Image& image, const DetScale& scale);

}  // namespace zv::db_net
