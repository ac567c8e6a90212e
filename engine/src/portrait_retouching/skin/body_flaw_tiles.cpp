#include "portrait_retouching/skin/body_flaw_tiles.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "portrait_retouching/masks/mask_filters.hpp"
#include "portrait_retouching/skin/flaw_pixels.hpp"
#include "portrait_retouching/skin/flaw_removal.hpp"

namespace zv::flaw_removal {
namespace {

// The blur's weights sum to 1 up to rounding: a hair below the cut keeps
// a tile whose mask could round up to it.
constexpr float kSkinFloor = kUnsureSkin - 1e-3f;

// Every pixel centre of the rectangle lies in one face's box.
bool inside_a_face_box(const std::vector<bridge::FaceDetection>& faces, std::size_t x0, std::size_t x1,
                       std::size_t y0, std::size_t y1) {
  return std::any_of(faces.begin(), faces.end(), [&](const bridge::FaceDetection& f) {
    return float(x0) + 0.5f >= f.box.x && float(x1) - 0.5f < f.box.x + f.box.width && float(y0) + 0.5f >= f.box.y &&
           float(y1) - 0.5f < f.box.y + f.box.height;
  });
}

}  // namespace

Result<std::vector<bool>> tiles_with_sure_skin(const mask_utils::ModelArray& skin, std::uint32_t width,
                                               std::uint32_t height,
                                               const std::vector<bridge::FaceDetection>& faces) {
  const auto [tile_rows, tile_cols] = tile_grid(width, height);
  std::vector<bool> wanted(std::size_t(tile_rows) * tile_cols, false);
  if (width == 0 || height == 0) return wanted;
  // The photo-size mask is the smoothed model mask resampled bilinearly:
  // each value a mean of the model cells around it, so no higher than they
  // are, and the tiles are judged on those cells without making the
  // photo-size mask. Along the top and left edges the resampling reaches
  // half a cell outside and extrapolates, by at most half again.
  auto reduced = mask_utils::mask_to_2d(skin);
  if (!reduced) return reduced.error();
  const FloatMask smooth = mask_utils::box_blur_3pass(*reduced, 7);
  if (smooth.empty()) return wanted;
  const float sx = float(smooth.cols) / float(width), sy = float(smooth.rows) / float(height);
  // The model cells a photo range [first, last) reads, one to spare on each side.
  const auto cells = [](std::size_t first, std::size_t last, float scale, std::size_t count) {
    const auto cell = [&](float at) { return std::floor((at + 0.5f) * scale - 0.5f); };
    const float a = cell(float(first)) - 1.0f, b = cell(float(last - 1)) + 2.0f;
    return std::pair<std::size_t, std::size_t>{std::size_t(std::clamp(a, 0.0f, float(count - 1))),
                                               std::size_t(std::clamp(b, 0.0f, float(count - 1)))};
  };
  for (std::uint32_t tr = 0; tr < tile_rows; ++tr)
    for (std::uint32_t tc = 0; tc < tile_cols; ++tc) {
      const std::size_t y0 = std::size_t(tr) * kTile, y1 = std::min<std::size_t>(height, y0 + kTile);
      const std::size_t x0 = std::size_t(tc) * kTile, x1 = std::min<std::size_t>(width, x0 + kTile);
      if (inside_a_face_box(faces, x0, x1, y0, y1)) continue;
      const std::size_t r0 = y0 - std::min<std::size_t>(y0, kBodyBlurReach), r1 = std::min<std::size_t>(height, y1 + kBodyBlurReach);
      const std::size_t c0 = x0 - std::min<std::size_t>(x0, kBodyBlurReach), c1 = std::min<std::size_t>(width, x1 + kBodyBlurReach);
      const auto [my0, my1] = cells(r0, r1, sy, smooth.rows);
      const auto [mx0, mx1] = cells(c0, c1, sx, smooth.cols);
      const float floor = (r0 == 0 || c0 == 0) ? kSkinFloor / 1.5f : kSkinFloor;
      bool sure = false;
      for (std::size_t y = my0; y <= my1 && !sure; ++y)
        for (std::size_t x = mx0; x <= mx1 && !sure; ++x) {
          const float v = smooth.at(y, x);
          sure = (v > 1.0f ? v / 255.0f : v) > floor;
        }
      wanted[std::size_t(tr) * tile_cols + tc] = sure;
    }
  return wanted;
}

}  // namespace zv::flaw_removal
