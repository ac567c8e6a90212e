#include "optimal_group_photo/fast_fusion/plane_filters.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <optional>

namespace zv::optimal_group_photo::fast_fusion {

namespace {

cv::Mat plane_mat(const Plane512& p) { return cv::Mat(int(kFrameSide), int(kFrameSide), CV_32F, const_cast<float*>(p.data())); }

// A NaN tap must not win: as the start value it cannot win either, so it
// is replaced by that value before the filter; the start value then bounds
// the result.
Plane512 morphology(const Plane512& plane, uint32_t radius, float start, int op) {
  // A window of 2 · 511 + 1 already covers the whole plane.
  const int r = int(std::min<uint32_t>(radius, kFrameSide - 1));
  std::optional<Plane512> patched;
  cv::Mat src = plane_mat(plane);
  if (!cv::checkRange(src, true)) {
    patched = plane;
    src = plane_mat(*patched);
    cv::patchNaNs(src, double(start));
  }
  Plane512 out;
  cv::Mat dst = plane_mat(out);
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1));
  if (op == cv::MORPH_DILATE) {
    cv::dilate(src, dst, kernel, {-1, -1}, 1, cv::BORDER_REPLICATE);
    cv::max(dst, double(start), dst);
  } else {
    cv::erode(src, dst, kernel, {-1, -1}, 1, cv::BORDER_REPLICATE);
    cv::min(dst, double(start), dst);
  }
  return out;
}

}  // namespace

Plane512 dilate_512(const Plane512& plane, uint32_t radius) { return morphology(plane, radius, 0.0f, cv::MORPH_DILATE); }

Plane512 erode_512(const Plane512& plane, uint32_t radius) { return morphology(plane, radius, 1.0f, cv::MORPH_ERODE); }

Plane512 box_blur_512(const Plane512& plane, uint32_t radius) {
  const int k = 2 * int(std::min(radius, kMaxFilterRadius)) + 1;
  Plane512 out;
  cv::Mat dst = plane_mat(out);
  cv::blur(plane_mat(plane), dst, cv::Size(k, k), {-1, -1}, cv::BORDER_REPLICATE);
  return out;
}

}  // namespace zv::optimal_group_photo::fast_fusion
