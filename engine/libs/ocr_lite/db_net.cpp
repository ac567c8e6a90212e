/*
 * Finds text regions by thresholding and dilating a probability map, tracing its contours and
 * turning each into a rotated rectangle that is scored, grown and scaled back to source pixels.
 * detect_text_boxes prepares the input tensor and runs the session, then hands the map to
 * boxes_from_map. That calls min_area_box on the contour, and again on the polygon unclip_box grew
 * from the first rectangle. The work is done in map pixels until a box is stored, when DetScale's
 * ratios are applied. A region that is too thin, scores too low or cannot be grown is dropped
 * without an error.
 */
#include "ocr_lite/db_net.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>
#include <polyclipping/clipper.hpp>

#include "common/image/resample.hpp"
#include "ocr_lite/ocr_error.hpp"

namespace zv::db_net {
namespace {

constexpr float kMean[3] = {0.485f * 255.0f, 0.456f * 255.0f, 0.406f * 255.0f};
constexpr float kScale[3] = {1.0f / 0.229f / 255.0f, 1.0f / 0.224f / 255.0f, 1.0f / 0.225f / 255.0f};
// Compared with > after truncation, so a probability has to reach 77/255, about 0.302, to count as
// text; 0.29 becomes 73 and does not.
constexpr uint8_t kBinaryLevel = 76;
constexpr float kMinShortSide = 3.0f;
constexpr float kMinBoxScore = 0.5f;
constexpr float kUnclipRatio = 1.6f;
constexpr float kMinShortSideGrown = 5.0f;

uint32_t saturating_u32(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

int32_t saturating_i32(double v) {
  // NaN fails both range tests below and would reach the cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

float distance(PointF a, PointF b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Sorted by x; of the left pair the lower (greater y) is bottom-left, of
// the right pair the lower is bottom-right. Equal y: the earlier is lower.
std::array<PointF, 4> order_corners(std::array<PointF, 4> p) {
  std::stable_sort(p.begin(), p.end(), [](PointF a, PointF b) { return a.x < b.x; });
  PointF tl, bl, tr, br;
  // Of left points (2, 3) and (2, 8), the one with y = 8 becomes bottom-left, since y grows
  // downwards.
  if (p[0].y >= p[1].y) {
    bl = p[0];
    tl = p[1];
  } else {
    tl = p[0];
    bl = p[1];
  }
  if (p[2].y >= p[3].y) {
    br = p[2];
    tr = p[3];
  } else {
    tr = p[2];
    br = p[3];
  }
  return {tl, tr, br, bl};
}

uint8_t quantise(float p) {
  const float v = p * 255.0f;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

}  // namespace

std::pair<std::array<PointF, 4>, float> min_area_box(const std::vector<std::pair<int32_t, int32_t>>& points) {
  std::vector<cv::Point2f> pts;
  pts.reserve(points.size());
  for (const auto& [x, y] : points) pts.emplace_back(float(x), float(y));
  // Stays at four zero corners for an empty set, which then gives a short side of 0.
  std::array<PointF, 4> exact{};
  if (!pts.empty()) {
    cv::Point2f c[4];
    cv::minAreaRect(pts).points(c);
    for (int k = 0; k < 4; ++k) exact[k] = {c[k].x, c[k].y};
  }
  auto o = order_corners(exact);
  // Rounded outward, so the box never cuts into the region.
  o[0] = {std::floor(o[0].x), std::floor(o[0].y)};
  o[1] = {std::ceil(o[1].x), std::floor(o[1].y)};
  o[2] = {std::ceil(o[2].x), std::ceil(o[2].y)};
  o[3] = {std::floor(o[3].x), std::ceil(o[3].y)};
  const float top = distance(o[0], o[1]);
  const float right = distance(o[1], o[2]);
  // std::min would return a NaN top, as comparisons with NaN are false; a NaN right side is
  // already passed over that way.
  const float short_side = std::isnan(top) ? right : std::min(top, right);
  // Ordered again because rounding can change which corners share an x, and the order is part of
  // the result.
  return {order_corners(o), short_side};
}

std::vector<std::pair<int32_t, int32_t>> unclip_box(const std::array<PointF, 4>& c) {
  if (distance(c[0], c[1]) < 1.001f && distance(c[1], c[2]) < 1.001f) return {};
  float area = 0.0f;
  double perimeter = 0.0;
  for (int k = 0; k < 4; ++k) {
    const PointF a = c[k], b = c[(k + 1) % 4];
    area += (a.y + b.y) * (b.x - a.x) * 0.5f;
    perimeter += std::hypot(double(b.x) - a.x, double(b.y) - a.y);
  }
  // The trapezoid sum is signed by the winding direction; only its size matters here.
  area = std::fabs(area);
  // A 20 x 10 box gives 200 * 1.6 / 60 = 5.33.
  const double dist = double((area * kUnclipRatio) / float(perimeter));

  ClipperLib::Path path;
  // Clipper works on integers. Corners from min_area_box are whole already, so the cast loses
  // nothing for them.
  for (const auto& p : c) path.emplace_back(ClipperLib::cInt(p.x), ClipperLib::cInt(p.y));
  ClipperLib::ClipperOffset offset(0.0, 2.0);
  offset.AddPath(path, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
  ClipperLib::PolyTree tree;
  offset.Execute(tree, dist);
  if (tree.ChildCount() == 0) return {};
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const auto& p : tree.Childs[0]->Contour) out.emplace_back(saturating_i32(double(p.X)), saturating_i32(double(p.Y)));
  return out;
}

std::vector<DetTextBox> boxes_from_map(const std::vector<float>& map, uint32_t rows, uint32_t cols,
                                       const DetScale& scale) {
  cv::Mat binary(int(rows), int(cols), CV_8UC1);
  for (uint32_t y = 0; y < rows; ++y) {
    auto* row = binary.ptr<uint8_t>(int(y));
    for (uint32_t x = 0; x < cols; ++x) row[x] = quantise(map[size_t(y) * cols + x]) > kBinaryLevel ? 255 : 0;
  }
  cv::Mat dilated;
  // Grows text by one pixel on each side, joining fragments up to two pixels apart. A stroke one
  // pixel high becomes three, whose border pixels lie 2 apart and miss kMinShortSide; a stroke two
  // high spans 3 and passes.
  cv::dilate(binary, dilated, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}), {-1, -1}, 1,
             cv::BORDER_CONSTANT, cv::Scalar(0));
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(dilated, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
  // Raster order of the pixels where the borders start.
  std::vector<size_t> order(contours.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const cv::Point pa = contours[a].front(), pb = contours[b].front();
    return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
  });

  // A view of the map without a copy; the const_cast holds only because this matrix is never
  // written to.
  const cv::Mat probability(int(rows), int(cols), CV_32FC1, const_cast<float*>(map.data()));
  std::vector<DetTextBox> boxes;
  for (size_t index : order) {
    const auto& contour = contours[index];
    if (contour.size() < 3) continue;
    std::vector<std::pair<int32_t, int32_t>> pts;
    pts.reserve(contour.size());
    for (const auto& p : contour) pts.emplace_back(p.x, p.y);
    const auto [corners, short_side] = min_area_box(pts);
    if (short_side < kMinShortSide) continue;

    cv::Rect bound = cv::boundingRect(contour);
    const int x0 = std::clamp(bound.x, 0, int(cols) - 1), x1 = std::clamp(bound.x + bound.width - 1, 0, int(cols) - 1);
    const int y0 = std::clamp(bound.y, 0, int(rows) - 1), y1 = std::clamp(bound.y + bound.height - 1, 0, int(rows) - 1);
    cv::Mat mask = cv::Mat::zeros(y1 - y0 + 1, x1 - x0 + 1, CV_8UC1);
    std::vector<std::vector<cv::Point>> shifted(1);
    for (const auto& p : contour) shifted[0].emplace_back(p.x - x0, p.y - y0);
    cv::fillPoly(mask, shifted, cv::Scalar(255));
    // The outline is drawn as well, so border pixels count in the score.
    cv::polylines(mask, shifted, true, cv::Scalar(255));
    // clone packs the rows together: masked_mean_score walks width * height values as one run,
    // while a cut-out view keeps the full map's row stride.
    const cv::Mat crop = probability(cv::Range(y0, y1 + 1), cv::Range(x0, x1 + 1)).clone();
    const float score = ocr_utils::masked_mean_score(crop.ptr<float>(), mask.ptr<uint8_t>(), uint32_t(mask.cols),
                                                     uint32_t(mask.rows));
    // Strictly below: a region whose mean is exactly 0.5 is kept.
    if (score < kMinBoxScore) continue;

    const auto grown = unclip_box(corners);
    if (grown.empty()) continue;
    const auto [corners2, short_side2] = min_area_box(grown);
    if (short_side2 < kMinShortSideGrown) continue;

    DetTextBox box;
    box.score = score;
    for (int k = 0; k < 4; ++k) {
      // Growth can push corners outside the map: -5 saturates to 0, and 68 in a source 64 wide is
      // cut to 64.
      box.points[k] = {std::min(saturating_u32(corners2[k].x / scale.ratio_width), scale.src_width),
                       std::min(saturating_u32(corners2[k].y / scale.ratio_height), scale.src_height)};
    }
    boxes.push_back(box);
  }
  return boxes;
}

Result<std::vector<DetTextBox>> detect_text_boxes(OcrNet& net, const Rgb8Image& image, const DetScale& scale) {
  if (!net.session) return ocr_lite::session_not_initialized();
  const Rgb8Image resized =
      (image.width == scale.dst_width && image.height == scale.dst_height)
          ? image
          : image_utils::resize(image, scale.dst_width, scale.dst_height, image_utils::ResizeFilter::Triangle);
  const size_t plane = size_t(scale.dst_width) * scale.dst_height;
  FloatTensor input{{1, 3, int64_t(scale.dst_height), int64_t(scale.dst_width)}, std::vector<float>(plane * 3)};
  for (int c = 0; c < 3; ++c) {
    // Interleaved pixels become one plane per channel; (value - mean) * scale is split so that the
    // constant part is computed once.
    const float shift = kMean[c] * kScale[c];
    float* out = input.data.data() + plane * size_t(c);
    for (size_t i = 0; i < plane; ++i) out[i] = float(resized.data[i * 3 + size_t(c)]) * kScale[c] - shift;
  }
  auto outputs = net.session->run_f32({input});
  if (!outputs.ok()) return ocr_lite::ort_error(outputs.message());
  // boxes_from_map reads this many values without a bounds check, so a short output has to stop
  // here.
  if (outputs->empty() || (*outputs)[0].data.size() < plane) {
    return ocr_lite::ort_error("detection output holds fewer values than the input has pixels");
  }
  return boxes_from_map((*outputs)[0].data, scale.dst_height, scale.dst_width, scale);
}

}  // namespace zv::db_net
