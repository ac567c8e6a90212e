/*
 * Finishes a matting cut-out by changing its alpha first and its colours after. The alpha is
 * copied into a plane of its own, eroded there as often as the plan says and written back, so the
 * colour bytes are not touched by that step. refine_fg then re-estimates the colours against the
 * eroded alpha, and hair_bleed mixes the refined colours, so the three steps cannot trade places.
 * Rows or column strips are shared across the pool, and each worker writes only its own part.
 * box_blur and erode_alpha stand apart from that path as separate helpers.
 */
#include "portrait_matting/postprocess.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/log/elapsed.hpp"
#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_matting/blur_strips.hpp"
#include "portrait_matting/byte_rounding.hpp"

namespace zv::portrait_matting {

namespace {

using Clock = std::chrono::steady_clock;

// The 3 x 3 minimum of one alpha plane; positions outside count as 255.
void erode_plane(const cv::Mat& src, cv::Mat& dst) {
  // An empty kernel means a 3 x 3 square. A border of 255 can never be the minimum, so a subject
  // cut off by the picture's edge is not eaten away from that side.
  cv::erode(src, dst, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(255));
}

// Pixel loop body(i) over the image, rows cut across the pool.
template <typename F>
void each_pixel(uint32_t w, uint32_t h, F&& body) {
  // Calls run at the same time on different rows, so body may write only what belongs to pixel i.
  parallel_rows(
      h,
      [&](size_t begin, size_t end) {
        for (size_t i = begin * w, stop = end * w; i < stop; ++i) body(i);
      },
      8);
}

// A freshly created Mat has no gaps between rows, which is what lets one running index address
// both the plane and the RGBA bytes.
cv::Mat alpha_plane(const RgbaImage& image) {
  cv::Mat a(int(image.height), int(image.width), CV_8UC1);
  const uint8_t* src = image.data.data();
  each_pixel(image.width, image.height, [&](size_t i) { a.data[i] = src[i * 4 + 3]; });
  return a;
}

void put_alpha(RgbaImage& image, const cv::Mat& a) {
  each_pixel(image.width, image.height, [&](size_t i) { image.data[i * 4 + 3] = a.data[i]; });
}

void log_stage(const char* stage, Clock::time_point start, uint32_t w, uint32_t h) {
  ZV_LOG_INFO(kServiceLogTarget, std::string("[PortraitMatting] postprocess ") + stage + ": " + ms_since(start) +
                                     "ms " + std::to_string(w) + "x" + std::to_string(h));
}

// One plane of w x h pixels with c float channels, without a copy.
cv::Mat plane(float* data, uint32_t w, uint32_t h, int c) { return cv::Mat(int(h), int(w), CV_32FC(c), data); }

}  // namespace

// Example: e = 0.5 on 4000 x 6000 gives r = 20 and p = 0.5 * 19 + 1 = 10.5, so ten passes and half
// of another. As p starts at 1, even the smallest accepted setting costs one full pass.
ErosionPlan erosion_plan(std::optional<float> edge_adjust, uint32_t width, uint32_t height) {
  const float e = std::clamp(edge_adjust.value_or(0.f), 0.f, 1.f);
  if (!(e > 0.000001f)) return {};
  const float r = std::clamp(float(std::min(width, height)) * 0.005f, 2.f, 25.f);
  const float p = std::clamp(e * (r - 1.f) + 1.f, 1.f, 25.f);
  const float n = std::floor(p);
  return {uint32_t(n), p - n};
}

RgbaImage erode_alpha(const RgbaImage& image) {
  RgbaImage out = image;
  // Returns before OpenCV is given a plane without pixels.
  if (image.pixels() == 0) return out;
  cv::Mat eroded;
  erode_plane(alpha_plane(image), eroded);
  put_alpha(out, eroded);
  return out;
}

void box_blur(const float* src, uint32_t width, uint32_t height, int channels, int k, float* dst) {
  if (width == 0 || height == 0) return;
  // The Mat constructor wants a mutable pointer; this view is only read.
  const cv::Mat in = plane(const_cast<float*>(src), width, height, channels);
  cv::Mat out = plane(dst, width, height, channels);
  // For even k the window leans right: k = 90 gives anchor 44, covering x - 44 to x + 45. OpenCV's
  // default centre would be 45.
  const int anchor = (k - 1) / 2;
  // Strips of columns blurred side by side: each reads the columns beside
  // it as its border, so the result is the whole picture's.
  const size_t strips = blur_strip_count(width);
  parallel_rows(strips, [&](size_t begin, size_t end) {
    for (size_t s = begin; s < end; ++s) {
      const int x0 = int(blur_strip_start(width, strips, s)), x1 = int(blur_strip_start(width, strips, s + 1));
      const cv::Rect r(x0, 0, x1 - x0, int(height));
      cv::Mat part = out(r);
      // in(r) is a view into the larger picture, and without BORDER_ISOLATED OpenCV reads the real
      // columns beside it; edge values repeat only at the picture's own borders. part already has
      // the right size and type, so the result lands in dst.
      cv::blur(in(r), part, cv::Size(k, k), cv::Point(anchor, anchor), cv::BORDER_REPLICATE);
    }
  });
}

RgbaImage hair_bleed(const RgbaImage& in) {
  // Neighbours are read from in and results go to out, so no pixel picks up a colour already
  // mixed, whatever order the rows run in.
  RgbaImage out = in;
  const int w = int(in.width), h = int(in.height);
  parallel_rows(
      size_t(h),
      [&](size_t begin, size_t end) {
        for (int y = int(begin); y < int(end); ++y) {
          for (int x = 0; x < w; ++x) {
            const size_t at = (size_t(y) * size_t(w) + size_t(x)) * 4;
            const int own = in.data[at + 3];
            if (own < 16 || own > 239) continue;  // a <= 0.06 or a >= 0.94
            int best = own;
            size_t best_at = at;
            for (int dy = -2; dy <= 2; ++dy) {
              const int yy = y + dy;
              if (yy < 0 || yy >= h) continue;
              for (int dx = -2; dx <= 2; ++dx) {
                const int xx = x + dx;
                if ((dx == 0 && dy == 0) || xx < 0 || xx >= w) continue;
                const size_t n_at = (size_t(yy) * size_t(w) + size_t(xx)) * 4;
                if (in.data[n_at + 3] > best) best = in.data[n_at + 3], best_at = n_at;
              }
            }
            if (best_at == at) continue;
            // Own alpha 16 beside 255 gives t = 239 / 255 * 0.38, about 0.356: a black pixel next
            // to a red of 200 becomes 71.
            const float t = std::min(float(best - own) / 255.f * 0.38f, 0.38f);
            for (int ch = 0; ch < 3; ++ch) {
              out.data[at + size_t(ch)] =
                  round_to_byte(float(in.data[at + size_t(ch)]) * (1.f - t) + float(in.data[best_at + size_t(ch)]) * t);
            }
          }
        }
      },
      8);
  return out;
}

RgbaImage postprocess_matting_output(RgbaImage cut, std::optional<float> edge_adjust) {
  const auto start = Clock::now();
  const uint32_t w = cut.width, h = cut.height;

  auto stage = Clock::now();
  const ErosionPlan plan = erosion_plan(edge_adjust, w, h);
  if (plan.passes > 0 && cut.pixels() > 0) {
    cv::Mat a = alpha_plane(cut), next;
    for (uint32_t i = 0; i < plan.passes; ++i) {
      // Erodes from one plane into the other and swaps the headers, so a always holds the latest
      // result and the two buffers are reused.
      erode_plane(a, next);
      std::swap(a, next);
    }
    // A last pass is blended in by its fraction; a tiny remainder is not worth a pass.
    if (plan.passes <= 24 && plan.fraction > 0.0001f) {
      erode_plane(a, next);
      const float f = plan.fraction;
      // With f = 0.5, a pixel at 255 that the extra pass would clear becomes 127.5, rounded to
      // 128.
      each_pixel(w, h, [&](size_t i) { a.data[i] = round_to_byte(float(next.data[i]) * f + float(a.data[i]) * (1.f - f)); });
    }
    put_alpha(cut, a);
  }
  log_stage("erode_alpha", stage, w, h);

  stage = Clock::now();
  // An empty cut-out skips the work but still gets its log line.
  if (w > 0 && h > 0) refine_fg(cut);
  log_stage("refine_fg(r=90)", stage, w, h);

  stage = Clock::now();
  if (w > 0 && h > 0) cut = hair_bleed(cut);
  log_stage("hair_bleed", stage, w, h);

  log_stage("合计", start, w, h);
  return cut;
}

}  // namespace zv::portrait_matting
