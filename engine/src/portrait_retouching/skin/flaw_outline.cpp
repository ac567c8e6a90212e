#include "portrait_retouching/skin/flaw_outline.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

namespace zv::flaw_removal {

std::vector<Tap> interpolation_taps(std::size_t pixels, std::size_t cells) {
  std::vector<Tap> taps(pixels);
  if (pixels == 0 || cells == 0) return taps;
  const float last = float(cells - 1);
  for (std::size_t i = 0; i < pixels; ++i) {
    const float at = std::clamp((float(i) + 0.5f) * float(cells) / float(pixels) - 0.5f, 0.0f, last);
    const float low = std::floor(at);
    taps[i].first = std::size_t(low);
    taps[i].second = std::min(taps[i].first + 1, cells - 1);
    taps[i].share = at - low;
  }
  return taps;
}

float stands_off(const std::uint8_t rgb[3], const float fill[3]) {
  auto luma = [](float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; };
  const float darker = luma(fill[0], fill[1], fill[2]) - luma(float(rgb[0]), float(rgb[1]), float(rgb[2]));
  const float redder = (float(rgb[0]) - float(rgb[1])) - (fill[0] - fill[1]);
  const float off = std::max(darker, redder);
  return std::clamp((off - kSkinLevels) / (kBlemishLevels - kSkinLevels), 0.0f, 1.0f);
}

}  // namespace zv::flaw_removal

namespace zv::flaw_removal {

void keep_compact_blemishes(FlawPixels& found, std::uint32_t longest, const FlawPixels& beside) {
  if (found.empty()) return;
  std::uint32_t top = UINT32_MAX, left = UINT32_MAX, bottom = 0, right = 0;
  const auto grow = [&](std::uint32_t row, std::uint32_t col) {
    top = std::min(top, row), bottom = std::max(bottom, row);
    left = std::min(left, col), right = std::max(right, col);
  };
  found.for_each_pixel(grow);
  beside.for_each_pixel(grow);
  // Only the box the blemishes lie in, a pixel of border around.
  const int w = int(right - left) + 3, h = int(bottom - top) + 3;
  cv::Mat mask(h, w, CV_8U, cv::Scalar(0));
  const auto mark = [&](std::uint32_t row, std::uint32_t col) {
    mask.at<std::uint8_t>(int(row - top) + 1, int(col - left) + 1) = 1;
  };
  found.for_each_pixel(mark);
  beside.for_each_pixel(mark);
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
  std::vector<std::uint8_t> compact(std::size_t(std::max(count, 1)), 0);
  for (int n = 1; n < count; ++n) {
    const float bw = float(stats.at<int>(n, cv::CC_STAT_WIDTH)), bh = float(stats.at<int>(n, cv::CC_STAT_HEIGHT));
    const float area = float(stats.at<int>(n, cv::CC_STAT_AREA));
    const float long_side = std::max(bw, bh), short_side = std::min(bw, bh);
    compact[std::size_t(n)] = long_side <= float(longest) && long_side <= kLongerThanWide * short_side &&
                              area >= kLeastFill * bw * bh;
  }
  found.keep_where([&](std::uint32_t row, std::uint32_t col) {
    return compact[std::size_t(labels.at<int>(int(row - top) + 1, int(col - left) + 1))] != 0;
  });
}

}  // namespace zv::flaw_removal
