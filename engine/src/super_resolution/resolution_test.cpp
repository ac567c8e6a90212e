// The strip pipeline and the tile rules on the stand-in networks, which
// enlarge by repeating pixels: any misplaced tile, seam or skewed read
// shows as a pixel that differs from the plain nearest enlargement.
#include <gtest/gtest.h>

#include "common/inference/model_registry.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "super_resolution/resolution.hpp"
#include "super_resolution/sr_test_support.hpp"
#include "super_resolution/sr_tile_run.hpp"

namespace zv::super_resolution {
namespace {

using testing_sr::load_sr;
using testing_sr::nearest_enlarged;
using testing_sr::ScopedSrMemory;
using testing_sr::sr_pattern;

constexpr uint64_t kSrPipelineGiB = 1024ull * 1024 * 1024;

class SrPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override { inference_testing::reset_registry(); }
  void TearDown() override { inference_testing::reset_registry(); }
  ModelHandle handle() { return *model_registry::get_model_handle("super_resolution"); }
};

TEST_F(SrPipelineTest, TilesOfBothNetworksComeOutAtTheirFactorWithoutSeams) {
  struct Case {
    const char* file;
    const char* key;
    uint32_t w, h, f;
  };
  const Case cases[] = {
      {"RealESRGAN_x4.onnx", "real_esrgan/RealESRGAN_x4.onnx", 64, 64, 4},
      {"RealESRGAN_x4.onnx", "real_esrgan/RealESRGAN_x4.onnx", 100, 64, 4},
      {"RealESRGAN_x4.onnx", "real_esrgan/RealESRGAN_x4.onnx", 100, 100, 4},
      {"RealESRGAN_x4.onnx", "real_esrgan/RealESRGAN_x4.onnx", 50, 50, 4},
      {"RealESRGAN_x2.onnx", "real_esrgan/RealESRGAN_x2.onnx", 255, 128, 2},
      {"RealESRGAN_x2.onnx", "real_esrgan/RealESRGAN_x2.onnx", 7, 1, 2},
  };
  for (const Case& c : cases) {
    load_sr(c.file, c.key);
    const ModelHandle h = handle();
    const Rgb8Image tile = sr_pattern(c.w, c.h);
    auto out = upscale_tiled(*h.slot, h.scale, tile, c.f, c.w, c.h);
    ASSERT_TRUE(out.ok()) << out.message();
    EXPECT_EQ(out->width, c.w * c.f);
    EXPECT_EQ(out->height, c.h * c.f);
    EXPECT_EQ(out->data, nearest_enlarged(tile, c.f).data) << c.w << "x" << c.h;
  }
  const ModelHandle h = handle();
  auto skewed = upscale_tiled(*h.slot, h.scale, sr_pattern(4, 4), 2, 4, 5);
  ASSERT_FALSE(skewed.ok());
  EXPECT_EQ(skewed.message(), "内部块尺寸不一致 4x4 vs 4x5");
}

TEST_F(SrPipelineTest, AWiderOutputIsReadAtItsOwnStrideAndASmallerOneFails) {
  load_sr("RealESRGAN_x2_wide.onnx", "real_esrgan/RealESRGAN_x2.onnx");
  log::testing::ScopedCapture capture;
  const Rgb8Image tile = sr_pattern(30, 20);
  auto wide = infer_sr_tile(*handle().slot, tile, 30, 20, 2);
  ASSERT_TRUE(wide.ok()) << wide.message();
  EXPECT_EQ(wide->data, nearest_enlarged(tile, 2).data);
  EXPECT_EQ(capture.count(log::Level::Warn, "超分 ORT shape 40x62 与 infer×scale 40x60 不一致，按后者读回"), 1u);

  load_sr("RealESRGAN_x2_same.onnx", "real_esrgan/RealESRGAN_x2.onnx");
  auto small = infer_sr_tile(*handle().slot, tile, 30, 20, 2);
  ASSERT_FALSE(small.ok());
  EXPECT_EQ(small.message(), "超分输出 shape 20x30 小于 infer×scale 40x60");
}

TEST_F(SrPipelineTest, ManyStripsBlendIntoOnePictureWithTheLoggedBands) {
  load_sr("RealESRGAN_x2.onnx", "real_esrgan/RealESRGAN_x2.onnx");
  // 16 MiB available: strips of 128 rows and tiles of 256. The small
  // network's own memory is pinned: measured, it follows the allocator (a
  // sanitizer's doubles it) and moved the plan across the 16 MiB.
  ScopedSrMemory memory(16ull * 1024 * 1024);
  testing::set_network_memory(SrNetworkMemory{0, 0});
  log::testing::ScopedCapture capture;
  const Rgb8Image photo = sr_pattern(300, 700);
  auto out = upscale_in_strips(handle(), photo, 2, {});
  ASSERT_TRUE(out.ok()) << out.message();
  EXPECT_EQ(out->data, nearest_enlarged(photo, 2).data);
  EXPECT_EQ(capture.count("超分条带流式 300x700 scale=2 band_lr=128 bands=7 avail_mem_mb=16"), 1u);
  EXPECT_EQ(capture.count(log::Level::Debug, "条带超分 tile_lr=256 y_base=572"), 1u);
  EXPECT_EQ(capture.count("超分完成 overlap_lr=32 图 300x700 → 600x1400"), 1u);
}

TEST_F(SrPipelineTest, LowMemoryRetriesSmallerTilesAndTheRunCompletes) {
  load_sr("RealESRGAN_x4.onnx", "real_esrgan/RealESRGAN_x4.onnx");
  ScopedSrMemory memory(16 * kSrPipelineGiB);
  // A 500 × 400 tile needs about 41 MB; a 384 × 384 one about 30 MB.
  testing::set_tile_byte_limit(35'000'000);
  log::testing::ScopedCapture capture;
  const Rgb8Image photo = sr_pattern(500, 400);
  std::vector<std::string> messages;
  auto out = upscale_in_strips(handle(), photo, 4, [&](double, std::string_view m) { messages.emplace_back(m); });
  ASSERT_TRUE(out.ok()) << out.message();
  EXPECT_EQ(out->width, 2000u);
  EXPECT_EQ(out->height, 1600u);
  EXPECT_EQ(out->data, nearest_enlarged(photo, 4).data);
  // 1536 down to 512 all hold the whole 500 × 400 strip.
  EXPECT_EQ(capture.count(log::Level::Warn, " OOM，尝试更小分块: failed to allocate "), 7u);
  EXPECT_EQ(capture.count(log::Level::Warn, "条带 tile_lr=512 OOM"), 1u);
  EXPECT_EQ(capture.count(log::Level::Warn, "条带 tile_lr=384 OOM"), 0u);
  // The tile counter starts again with the new size: 384 gives 2 × 2 tiles.
  EXPECT_EQ(messages.back(), "完成");
  EXPECT_NE(std::find(messages.begin(), messages.end(), "超分中 4/4"), messages.end());

  // Nothing fits: the last out-of-memory error is the run's.
  testing::set_tile_byte_limit(1);
  auto refused = upscale_in_strips(handle(), photo, 4, {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message().rfind("failed to allocate", 0), 0u) << refused.message();
  EXPECT_EQ(capture.count(log::Level::Warn, "条带 tile_lr=2048 OOM"), 1u);
}

// A photo that needs more memory than there is fails in Chinese with the
// figures before its output picture is allocated, and a strip never tries a
// tile larger than all that is left: the kernel would end the process.
TEST_F(SrPipelineTest, TooLittleMemoryFailsInChineseInsteadOfRunningTiles) {
  load_sr("RealESRGAN_x2.onnx", "real_esrgan/RealESRGAN_x2.onnx");
  const Rgb8Image photo = sr_pattern(600, 700);
  {
    ScopedSrMemory memory(4ull * 1024 * 1024);
    auto refused = upscale_in_strips(handle(), photo, 2, {});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message().rfind("内存不足：将 600×700 的图片放大 2 倍需要约 ", 0), 0u) << refused.message();
    EXPECT_NE(refused.message().find("MB 内存，当前可用 4 MB"), std::string::npos) << refused.message();
  }
  // 64 MiB: the buffers and a 256 tile at 600 bytes a pixel fit, a 384 one
  // does not.
  ScopedSrMemory memory(64ull * 1024 * 1024);
  testing::set_network_memory(SrNetworkMemory{0, 600});
  log::testing::ScopedCapture capture;
  auto fits = upscale_in_strips(handle(), photo, 2, {});
  ASSERT_TRUE(fits.ok()) << fits.message();
  EXPECT_EQ(fits->data, nearest_enlarged(photo, 2).data);
  EXPECT_EQ(capture.count(log::Level::Warn, "条带 tile_lr="), 0u);
  // When 256 runs out of memory, the larger sizes are passed over, not run.
  testing::set_tile_byte_limit(1);
  auto refused = upscale_in_strips(handle(), photo, 2, {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message().rfind("内存不足：", 0), 0u) << refused.message();
  EXPECT_EQ(capture.count(log::Level::Warn, "条带 tile_lr=256 OOM"), 1u);
  EXPECT_EQ(capture.count(log::Level::Warn, "超过可用内存，跳过"), 9u);
}

TEST_F(SrPipelineTest, AModelErrorThatIsNotMemoryEndsTheRunAtOnce) {
  load_sr("RealESRGAN_x2_same.onnx", "real_esrgan/RealESRGAN_x2.onnx");
  log::testing::ScopedCapture capture;
  auto out = upscale_in_strips(handle(), sr_pattern(40, 30), 2, {});
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.message(), "超分输出 shape 30x40 小于 infer×scale 60x80");
  EXPECT_EQ(capture.count(log::Level::Warn, "OOM"), 0u);
}

}  // namespace
}  // namespace zv::super_resolution
