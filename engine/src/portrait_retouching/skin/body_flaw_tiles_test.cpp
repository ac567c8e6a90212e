#include "portrait_retouching/skin/body_flaw_tiles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/inference/onnx_session.hpp"
#include "portrait_retouching/masks/face_protect_mask.hpp"
#include "portrait_retouching/masks/soft_mask_clean.hpp"
#include "portrait_retouching/pipeline/skin_masks.hpp"
#include "portrait_retouching/skin/flaw_pixels.hpp"
#include "portrait_retouching/skin/flaw_removal.hpp"

namespace zv::flaw_removal {
namespace {

// A 1300 × 1100 photo, 3 × 3 tiles, its skin model's mask at a quarter of
// the size. The mask sets the cases the body blend meets: a sure patch in
// tile (0, 0); a patch in tile (1, 0) reaching a few pixels over the seam
// into tile (1, 1); one in tile (2, 0) ending some 40 pixels short of the
// seam with tile (2, 1); a faint 0.5 in tile (1, 2), weighed a little by
// the blend; hair-like 0.44 over tile (2, 2), under the
// sure-skin cut everywhere; a sure patch inside a face's box that covers
// tile (0, 2) whole; nothing elsewhere.
constexpr uint32_t kW = 1300, kH = 1100, kMw = 325, kMh = 275;

FloatTensor skin_mask() {
  FloatTensor t{{1, 1, kMh, kMw}, std::vector<float>(std::size_t(kMw) * kMh, 0.0f)};
  const auto fill = [&](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, float v) {
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x) t.data[std::size_t(y) * kMw + x] = v;
  };
  fill(20, 90, 20, 90, 0.95f);     // tile (0, 0)
  fill(60, 129, 140, 200, 0.9f);   // tile (1, 0), up to photo column 516
  fill(60, 118, 262, 275, 0.9f);   // tile (2, 0), up to photo column 472
  fill(260, 300, 150, 220, 0.5f);  // tile (1, 2): faint, yet above the cut
  fill(260, 325, 262, 275, 0.44f); // tile (2, 2)
  fill(270, 310, 20, 90, 0.95f);   // tile (0, 2), inside the face
  return t;
}

std::vector<bridge::FaceDetection> one_face() {
  std::vector<bridge::FaceDetection> faces(1);
  faces[0].box = {1000, 0, 300, 520};  // columns 1000 … 1299, rows 0 … 519: tile (0, 2) and more
  return faces;
}

// Every pixel of the photo reached by a blemish, its new bytes far from the
// old ones; as the body step keeps them, none inside the face's box.
FlawPixels flaws_everywhere(const Rgb8Image& photo) {
  FlawPixels all(kW, kH);
  std::vector<uint8_t> row(std::size_t(kW) * 3);
  for (uint32_t y = 0; y < kH; ++y) {
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(255 - photo.data[std::size_t(y) * kW * 3 + i]);
    all.add_run(y, 0, row.data(), kW);
  }
  const bridge::FaceBox box = one_face()[0].box;
  all.keep_where([&](uint32_t row, uint32_t col) {
    const float x = float(col) + 0.5f, y = float(row) + 0.5f;
    return !(x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height);
  });
  return all;
}

Rgb8Image photo() {
  Rgb8Image p{kW, kH, std::vector<uint8_t>(std::size_t(kW) * kH * 3)};
  for (std::size_t i = 0; i < p.data.size(); ++i) p.data[i] = uint8_t(40 + (i * 7) % 150);
  return p;
}

// The body blend as stage A and the banded export run it: the skin mask at
// the photo's size, the face protect taken off, cut and blurred, then
// every changed pixel moved toward its new bytes by its sure skin.
WorkingRgb body_blend(const Rgb8Image& p, const FlawPixels& flaws, const FloatTensor& skin) {
  auto mask = pipeline::skin_seg_to_image_size(skin, kW, kH);
  EXPECT_TRUE(mask.ok());
  const auto faces = one_face();
  const auto protect = mask_utils::face_protect_mask(faces, kW, kH);
  auto body = mask_utils::clean_soft_mask(protect ? std::optional<FloatMaskView>(protect->view()) : std::nullopt,
                                          mask->view());
  EXPECT_TRUE(body.ok());
  WorkingRgb image{std::vector<float>(std::size_t(kW) * kH * 3), kW, kH};
  for (std::size_t i = 0; i < image.data.size(); ++i) image.data[i] = float(p.data[i]) / 255.0f;
  EXPECT_TRUE(flaws.blend_rows(image, 0, body->view(), 1.0f).ok());
  return image;
}

TEST(BodyFlawTiles, TilesLeftOutChangeNothingTheBodyBlendShows) {
  const FloatTensor skin = skin_mask();
  mask_utils::ModelArray array{skin.data.data(), skin.data.size(), {1, 1, kMh, kMw}, {}};
  auto wanted = tiles_with_sure_skin(array, kW, kH, one_face());
  ASSERT_TRUE(wanted.ok()) << wanted.message();
  // Row-major 3 × 3: the sure patches' tiles, the faint one and the one
  // reached over the seam; not the one fallen short of, not the empty
  // tiles, not the hair-like one, not the one inside the face.
  EXPECT_EQ(*wanted, (std::vector<bool>{true, false, false, true, true, true, true, false, false}));

  const Rgb8Image p = photo();
  const FlawPixels all = flaws_everywhere(p);
  FlawPixels kept = all;
  kept.keep_where([&](uint32_t row, uint32_t col) { return (*wanted)[(row / kTile) * 3 + col / kTile]; });
  ASSERT_LT(kept.pixels(), all.pixels());
  const WorkingRgb with_all = body_blend(p, all, skin), with_kept = body_blend(p, kept, skin);
  std::size_t shown = 0, differ = 0;
  for (std::size_t i = 0; i < with_all.data.size(); ++i) {
    shown += std::fabs(with_all.data[i] - float(p.data[i]) / 255.0f) > 1e-6f;
    differ += with_all.data[i] != with_kept.data[i];
  }
  EXPECT_GT(shown, 0u);  // the blend does show fills, in the tiles kept
  EXPECT_EQ(differ, 0u);
}

// The tile reached over the seam is needed: left out, the blend would
// differ there, so the check above has teeth on that side too.
TEST(BodyFlawTiles, TheSeamsNeighbourIsNeeded) {
  const FloatTensor skin = skin_mask();
  const Rgb8Image p = photo();
  const FlawPixels all = flaws_everywhere(p);
  FlawPixels without_neighbour = all;
  without_neighbour.keep_where([](uint32_t row, uint32_t col) { return !(row / kTile == 1 && col / kTile == 1); });
  const WorkingRgb a = body_blend(p, all, skin), b = body_blend(p, without_neighbour, skin);
  EXPECT_NE(a.data, b.data);
}

TEST(BodyFlawTiles, AnEmptyPhotoHasNoTiles) {
  const FloatTensor skin = skin_mask();
  mask_utils::ModelArray array{skin.data.data(), skin.data.size(), {1, 1, kMh, kMw}, {}};
  auto wanted = tiles_with_sure_skin(array, 0, 0, {});
  ASSERT_TRUE(wanted.ok());
  EXPECT_TRUE(wanted->empty());
}

}  // namespace
}  // namespace zv::flaw_removal
