#include "portrait_retouching/skin/body_flaw_tiles.hpp"

#include <algorithm>

#include "common/parallel/parallel_rows.hpp"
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
  auto rows = mask_utils::ImageSizeMaskRows::make(skin, width, height);
  if (!rows) return rows.error();
  for (std::uint32_t tr = 0; tr < tile_rows; ++tr) {
    const std::uint32_t y0 = tr * kTile, y1 = std::min(height, y0 + kTile);
    const std::uint32_t a = y0 - std::min(y0, kBodyBlurReach), b = std::min(height, y1 + kBodyBlurReach);
    const FloatMask band = rows->rows(a, b);
    std::vector<char> sure(tile_cols, 0);
    parallel_rows(tile_cols, [&](std::size_t first, std::size_t last) {
      for (std::size_t tc = first; tc < last; ++tc) {
        const std::size_t x0 = tc * kTile, x1 = std::min<std::size_t>(width, x0 + kTile);
        if (inside_a_face_box(faces, x0, x1, y0, y1)) continue;
        const std::size_t c0 = x0 - std::min<std::size_t>(x0, kBodyBlurReach);
        const std::size_t c1 = std::min<std::size_t>(width, x1 + kBodyBlurReach);
        for (std::size_t y = 0; y < band.rows && !sure[tc]; ++y) {
          const float* row = band.row(y);
          sure[tc] = std::any_of(row + c0, row + c1, [](float v) { return v > kSkinFloor; });
        }
      }
    });
    for (std::uint32_t tc = 0; tc < tile_cols; ++tc) wanted[std::size_t(tr) * tile_cols + tc] = sure[tc] != 0;
  }
  return wanted;
}

}  // namespace zv::flaw_removal
