#include "portrait_retouching/skin/flaw_outline.hpp"

#include <algorithm>
#include <cmath>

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
