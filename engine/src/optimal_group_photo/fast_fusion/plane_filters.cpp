#include "optimal_group_photo/fast_fusion/plane_filters.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace zv::optimal_group_photo::fast_fusion {

namespace {

cv::Mat plane_mat(const Plane512& p) { return cv::Mat(int(kFrameSide), int(kFrameSide), CV_32F, const_cast<float*>(p.data())); }

// Every tap is first raised to the start value (lowered, for erosion),
// NaN taps replaced by it: the same as bounding the result by the start
// value afterwards, and a NaN can no longer win.
Plane512 morphology(const Plane512& plane, uint32_t radius, float start, int op) {
  // A window of 2 · 511 + 1 already covers the whole plane.
  const int r = int(std::min<uint32_t>(radius, kFrameSide - 1));
  cv::Mat src = cv::Mat(int(kFrameSide), int(kFrameSide), CV_32F);
  const bool dilate = op == cv::MORPH_DILATE;
  float* to = src.ptr<float>();
  const float* from = plane.data();
#if defined(__SSE2__)
  // max/min return their second operand where the first is NaN.
  const __m128 s = _mm_set1_ps(start);
  for (std::size_t i = 0; i < kPlaneSize; i += 4) {
    const __m128 v = _mm_loadu_ps(from + i);
    _mm_storeu_ps(to + i, dilate ? _mm_max_ps(v, s) : _mm_min_ps(v, s));
  }
#else
  for (std::size_t i = 0; i < kPlaneSize; ++i) to[i] = dilate ? (from[i] > start ? from[i] : start)
                                                               : (from[i] < start ? from[i] : start);
#endif
  Plane512 out;
  cv::Mat dst = plane_mat(out);
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1));
  if (dilate)
    cv::dilate(src, dst, kernel, {-1, -1}, 1, cv::BORDER_REPLICATE);
  else
    cv::erode(src, dst, kernel, {-1, -1}, 1, cv::BORDER_REPLICATE);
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
