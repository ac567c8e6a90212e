// The tile arithmetic of the enlargement without a model: tile starts, edge
// padding, the weighted blend, the output conversion, the tile sizes and
// strip heights chosen from memory, and which failures count as memory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "super_resolution/resolution.hpp"
#include "super_resolution/sr_tiles.hpp"

namespace zv::super_resolution {
namespace {

constexpr uint64_t kSrTilesGiB = 1024ull * 1024 * 1024;

Rgb8Image flat_tile(uint32_t w, uint32_t h, uint8_t v) {
  return Rgb8Image{w, h, std::vector<uint8_t>(size_t(w) * h * 3, v)};
}

TEST(SrTileStarts, LastTileEndsAtTheEdge) {
  struct Case {
    uint32_t length, tile, overlap;
    std::vector<uint32_t> starts;
  };
  const Case cases[] = {
      {1000, 256, 32, {0, 224, 448, 672, 744}},
      {100, 64, 16, {0, 36}},
      {64, 64, 16, {0}},
      {0, 256, 32, {}},
      {200, 256, 32, {0}},
      {5, 3, 3, {0, 1, 2}},  // overlap ≥ tile: step 1
      {3000, 512, 32, {0, 480, 960, 1440, 1920, 2400, 2488}},
      {std::numeric_limits<uint32_t>::max(), std::numeric_limits<uint32_t>::max() - 1, 0,
       {0, 1}},  // sums saturate instead of wrapping
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sr_tile_starts(c.length, c.tile, c.overlap), c.starts) << c.length << " " << c.tile << " " << c.overlap;
  }
}

TEST(SrPadding, RepeatsTheLastColumnThenTheLastRow) {
  Rgb8Image img{2, 2, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}};
  const Rgb8Image padded = pad_rgb_replicate_edge(img, 1, 2);
  ASSERT_EQ(padded.width, 3u);
  ASSERT_EQ(padded.height, 4u);
  const std::vector<uint8_t> firsts = {1, 2, 2, 3, 4, 4, 3, 4, 4, 3, 4, 4};
  for (size_t i = 0; i < firsts.size(); ++i) EXPECT_EQ(padded.data[i * 3], firsts[i]) << i;
  EXPECT_EQ(pad_rgb_replicate_edge(img, 0, 0).data, img.data);
}

TEST(SrAccumulator, OneTileComesBackExactlyAndAnOverlapIsItsRampedMean) {
  // A tile inside a larger area has ramps on every side; alone, its bytes
  // still come back whatever the weights.
  TileAccumulator alone(8, 8);
  Rgb8Image tile = flat_tile(8, 8, 0);
  for (size_t i = 0; i < tile.data.size(); ++i) tile.data[i] = uint8_t(i % 251);
  accumulate_tile_weighted(alone, tile, 0, 0, 4, 10, 10, 8, 8, 100, 100);
  EXPECT_EQ(finalize_acc_to_rgb(alone).data, tile.data);

  // Two 8-wide tiles overlapping by 4 columns: on the overlap the left one
  // falls 4/4, 3/4, 2/4, 1/4 while the right one rises 1/4 .. 4/4.
  TileAccumulator two(12, 1);
  accumulate_tile_weighted(two, flat_tile(8, 1, 0), 0, 0, 4, 0, 0, 8, 1, 12, 1);
  accumulate_tile_weighted(two, flat_tile(8, 1, 200), 4, 0, 4, 4, 0, 8, 1, 12, 1);
  const Rgb8Image out = finalize_acc_to_rgb(two);
  const uint8_t expected[12] = {0, 0, 0, 0, 40, 80, 120, 160, 200, 200, 200, 200};
  for (int x = 0; x < 12; ++x) EXPECT_EQ(out.data[x * 3], expected[x]) << x;
}

TEST(SrTensorToRgb, TruncatesClampsAndRefusesShortOutputs) {
  // One pixel's R, G, B planes.
  auto px = sr_tensor_to_rgb(1, 1, std::vector<float>{1.5f, -0.2f, 0.5f});
  ASSERT_TRUE(px.ok());
  EXPECT_EQ(px->data, (std::vector<uint8_t>{255, 0, 127}));
  auto nan = sr_tensor_to_rgb(1, 1, std::vector<float>{std::nanf(""), 1.f, 0.f});
  ASSERT_TRUE(nan.ok());
  EXPECT_EQ(nan->data[0], 0);
  auto shortv = sr_tensor_to_rgb(2, 2, std::vector<float>(11, 0.f));
  ASSERT_FALSE(shortv.ok());
  EXPECT_EQ(shortv.message(), "超分输出元素不足: len 11 需要 12");
}

TEST(SrTileSizes, MemoryOnlyDecidesWhichSizesComeFirst) {
  struct Case {
    uint32_t factor;
    uint64_t available;
    std::vector<uint32_t> sizes;
  };
  const Case cases[] = {
      {2, 0, {1536, 1280, 1024, 896, 768, 640, 512, 384, 256, 2048}},
      {4, 0, {896, 768, 640, 512, 384, 256, 2048, 1536, 1280, 1024}},
      {2, 1 * kSrTilesGiB, {1024, 896, 768, 640, 512, 384, 256, 2048, 1536, 1280}},
      {4, 64 * kSrTilesGiB, {1536, 1280, 1024, 896, 768, 640, 512, 384, 256, 2048}},
      {2, 1024, {256, 2048, 1536, 1280, 1024, 896, 768, 640, 512, 384}},  // below the floor: 256 still fits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_sr_tile_size_for(c.factor, c.available), c.sizes) << c.factor << " " << c.available;
  }
}

// The two-times network measured at about 8 KB per input pixel, as the
// real one is: the pixel formula alone let a 2048-wide tile through, whose
// run took 7 GB. And a run whose pictures already hold most of the room
// keeps its tiles small.
TEST(SrTileSizes, MeasuredNetworkMemoryAndTheRunsBuffersShrinkTheTiles) {
  struct Case {
    const char* what;
    uint32_t factor;
    SrTilePlan plan;
    uint32_t first;
  };
  const SrNetworkMemory x2_real{0, 8000};
  const SrNetworkMemory x4_real{48'000'000, 0};
  const Case cases[] = {
      {"x2 measured, plenty of memory", 2, {64 * kSrTilesGiB, 0, x2_real}, 384},
      {"x2 measured, strips of 128 rows", 2, {64 * kSrTilesGiB, 0, x2_real, 6000, 128}, 1536},
      {"x2 measured, 4 GiB", 2, {4 * kSrTilesGiB, 0, x2_real}, 256},
      {"x4 measured, nothing held", 4, {64 * kSrTilesGiB, 0, x4_real}, 1536},
      {"x4, a 24-megapixel photo's buffers", 4, {64 * kSrTilesGiB, sr_held_bytes(6000, 4000, 4, 512), x4_real}, 768},
      {"x4, buffers beyond the ceiling", 4, {64 * kSrTilesGiB, 3 * kSrTilesGiB, x4_real}, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint32_t> sizes = choose_sr_tile_sizes(c.factor, c.plan);
    ASSERT_EQ(sizes.size(), 10u);
    EXPECT_EQ(sizes.front(), c.first);
  }
}

TEST(SrBandRows, TwelvePercentOfMemoryOverTheOutputRow) {
  EXPECT_EQ(sr_band_rows(4000, 2, 16 * kSrTilesGiB), 512u);
  EXPECT_EQ(sr_band_rows(6000, 4, 0), 130u);
  EXPECT_EQ(sr_band_rows(6000, 4, 64 * 1024 * 1024), 128u);
  EXPECT_EQ(sr_band_rows(0, 2, 0), 128u);
}

TEST(SrOutOfMemory, TaggedErrorsAnswerByTheirCauseAndWordsMustBeWhole) {
  struct Case {
    Error error;
    bool oom;
  };
  const Case cases[] = {
      {make_error("[AI_ENGINE_INFERENCE_FAILED:cause=oom:model=super_resolution] 内存不足|detail=x"), true},
      {make_error("[AI_ENGINE_INFERENCE_FAILED:cause=unknown:model=super_resolution] 请重试|detail="
                  "Failed to allocate memory for requested buffer"),
       true},
      {make_error("[AI_ENGINE_INFERENCE_FAILED:cause=gpu_ep:model=super_resolution] 显卡|detail=device removed"),
       false},
      {make_error("DirectML: not enough Memory on the device"), true},
      {make_error("DML could not allocate a heap"), true},
      {make_error("DirectML device removed"), false},
      {make_error("zoom factor room"), false},
      {make_error("Resource Exhausted"), true},
      {make_error("anything", std::string(kOutOfMemoryCode)), true},
      {make_error("超分输出 shape 2x2 小于 infer×scale 4x4"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_out_of_memory_error(c.error), c.oom) << c.error.message;
}

TEST(SrStripBlend, NewRowsRiseOverTheBlendThenReplace) {
  Rgb8Image out = flat_tile(1, 8, 0);
  blend_strip_into_output(out, flat_tile(1, 8, 100), 0, 4, 2, 4, true);
  EXPECT_EQ(out.data[7 * 3], 100);
  Rgb8Image next = flat_tile(1, 6, 200);
  blend_strip_into_output(out, next, 1, 3, 2, 4, false);  // output rows 2..7
  const uint8_t expected[8] = {100, 100, 125, 150, 175, 200, 200, 200};
  for (int y = 0; y < 8; ++y) EXPECT_EQ(out.data[y * 3], expected[y]) << y;
}

TEST(SrStripErrors, ExhaustedListNamesTheTenSizesAscending) {
  EXPECT_EQ(strip_tiles_exhausted_error().message,
            "条带超分失败：已尝试分块尺寸 [256, 384, 512, 640, 768, 896, 1024, 1280, 1536, 2048]");
}

}  // namespace
}  // namespace zv::super_resolution
