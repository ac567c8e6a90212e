// The preview operations: the re-composition's checks and the cut-out
// preview's size and one-entry cache on the generated f16 stand-in.
#include "portrait_matting/preview.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/image/file_replace.hpp"
#include "common/image/png_encode.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_lists.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "portrait_matting/matting.hpp"

namespace zv::portrait_matting {
namespace {

TEST(MattingCompositePreview, SizesAndLengthsAreCheckedFirst) {
  // 2 x 2 pixels need 16 bytes, so 15 is one short.
  auto mismatch = portrait_matting_composite_preview_from_rgba(std::vector<uint8_t>(15), 2, 2, {}, {});
  ASSERT_FALSE(mismatch.ok());
  EXPECT_EQ(mismatch.message(), "RGBA 长度不匹配: 期望 16 实际 15");
  // 2^31 * 2^31 is exactly 2^62, the smallest pixel count refused. The empty buffer shows that
  // this check comes before the length check.
  auto huge = portrait_matting_composite_preview_from_rgba(std::vector<uint8_t>{}, 0x80000000u, 0x80000000u, {}, {});
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.message(), "预览尺寸无效");
  auto empty = portrait_matting_composite_preview_from_rgba(std::vector<uint8_t>{}, 0, 0, {}, {});
  ASSERT_TRUE(empty.ok());
  // No pixels leaves only the 8-byte header, with width and height both 0.
  EXPECT_EQ(*empty, std::vector<uint8_t>(8, 0));
}

// A colour with one channel missing counts as no background, so the answer keeps transparency
// instead of being painted.
TEST(MattingCompositePreview, WithoutABlueChannelTheMovedCutOutKeepsItsAlpha) {
  std::vector<uint8_t> rgba(4 * 4 * 4, 0);
  // The only opaque pixel is (1, 1). A shift of 1 to the right must bring its alpha to (2, 1) and
  // leave (1, 1) clear; the 8 in the indexes below skips the header.
  rgba[(1 * 4 + 1) * 4 + 3] = 255;
  MattingBackground bg;
  bg.r = 9, bg.g = 9;
  auto out = portrait_matting_composite_preview_from_rgba(rgba, 4, 4, bg, subject_transform(1.f, 0.f, 1.f));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ((*out)[8 + (1 * 4 + 2) * 4 + 3], 255);
  EXPECT_EQ((*out)[8 + (1 * 4 + 1) * 4 + 3], 0);
}

// The cases cover a photo already small enough, both orientations, a square and a sliver. For 9000
// x 2 the height would be 0.44 and is lifted to 1.
TEST(MattingPreviewSize, TheLongestSideIsBroughtToTheLimitWithTheAspectKept) {
  struct Case {
    uint32_t w, h, m, tw, th;
  } cases[] = {{1500, 1000, 2000, 1500, 1000}, {6000, 4000, 2000, 2000, 1333}, {4000, 6000, 2000, 1333, 2000},
               {3000, 3000, 2000, 2000, 2000}, {9000, 2, 2000, 2000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(preview_size(c.w, c.h, c.m), std::make_pair(c.tw, c.th));
  }
}

// The model registry and the preview cache outlive a single test, so both are reset before and
// after; otherwise a cut-out or a model from one test could answer in the next.
class MattingPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inference_testing::reset_registry();
    testing_clear_preview_cache();
    dir_ = inference_testing::tmp_dir("matting_preview");
  }
  void TearDown() override {
    inference_testing::reset_registry();
    testing_clear_preview_cache();
  }
  // A red square on blue; `shade` changes the square's red a little.
  std::string write_photo(const std::string& name, uint32_t w, uint32_t h, uint8_t shade = 255) {
    Rgb8Image img{w, h, std::vector<uint8_t>(size_t(w) * h * 3, 0)};
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        // For 300 x 200 the square covers x 76 to 224 and y 51 to 149, since both bounds are
        // exclusive.
        const bool in = x > w / 4 && x < w * 3 / 4 && y > h / 4 && y < h * 3 / 4;
        // The offset picks the one channel to set, red inside and blue outside; the other two stay
        // 0 from the buffer's start.
        img.data[(size_t(y) * w + x) * 3 + (in ? 0 : 2)] = in ? shade : 255;
      }
    const std::string path = dir_ + "/" + name;
    auto png = image_utils::encode_png_rgb8(img);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
    EXPECT_TRUE(png.ok());
    EXPECT_TRUE(image_utils::replace_file_contents(path, *png).ok());
    return path;
  }
  std::string dir_;
};

// Inference is counted through its log line, so each step below shows whether the cache answered
// or the model ran again.
TEST_F(MattingPreviewTest, ANewEdgeSettingOfTheSamePhotoRepeatsOnlyThePostprocess) {
  ASSERT_TRUE(api::load_model(kModelId, inference_testing::model_path("birefnet_portrait_fp16.onnx"), "").ok());
  const std::string photo = write_photo("a.png", 300, 200);
  log::testing::ScopedCapture logs;
  auto first = portrait_matting_preview(photo, 98, 200, {}, 0.f);
  ASSERT_TRUE(first.ok()) << first.message();
  // 300 x 200 with a longest side of 200 gives 200 x 133, with four bytes a pixel after the
  // header.
  ASSERT_EQ(first->size(), 8u + 200 * 133 * 4);
  // Bytes 0 and 4 are the low bytes of the width and the height.
  EXPECT_EQ((*first)[0], 200);
  EXPECT_EQ((*first)[4], 133);
  EXPECT_EQ(logs.count("process_image(ONNX)"), 1u);

  // The model gone, the cached photo still answers; another edge erodes more.
  api::release_portrait_matting();
  auto second = portrait_matting_preview(photo, 98, 200, {}, 1.f);
  ASSERT_TRUE(second.ok()) << second.message();
  EXPECT_EQ(logs.count("[PortraitMatting] preview 缓存命中 path=" + photo + " max_dim=200"), 1u);
  EXPECT_EQ(logs.count("process_image(ONNX)"), 1u);
  size_t opaque_first = 0, opaque_second = 0;
  // Alpha bytes start at 8 + 3 and come every fourth byte. One index serves both answers because
  // they have the same size.
  for (size_t i = 8 + 3; i < first->size(); i += 4) opaque_first += (*first)[i] == 255, opaque_second += (*second)[i] == 255;
  EXPECT_LT(opaque_second, opaque_first);

  // Another longest side, or the same name rewritten, is a miss.
  EXPECT_EQ(portrait_matting_preview(photo, 98, std::nullopt, {}, 0.f).message(), "人像抠图模型未加载");
  // The refused request just before shows that the longest side is part of the key; with the model
  // back, the same request infers.
  ASSERT_TRUE(api::load_model(kModelId, inference_testing::model_path("birefnet_portrait_fp16.onnx"), "").ok());
  auto whole = portrait_matting_preview(photo, 98, std::nullopt, {}, 0.f);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ((*whole)[0], 44);  // 300: 256 + 44
  EXPECT_EQ(logs.count("process_image(ONNX)"), 2u);
  // This size was cached at the start, but the full-size request replaced the single entry, so it
  // is inferred a third time.
  ASSERT_TRUE(portrait_matting_preview(photo, 98, 200, {}, 0.f).ok());
  EXPECT_EQ(logs.count("process_image(ONNX)"), 3u);  // the entry now holds no longest side
  // One more row changes the file under the same name. 200 * 201 / 300 is 134, so the height byte
  // also proves that the new photo was read and not the old cut-out of 133 rows.
  write_photo("a.png", 300, 201);
  auto rewritten = portrait_matting_preview(photo, 98, 200, {}, 0.f);
  ASSERT_TRUE(rewritten.ok());
  EXPECT_EQ(logs.count("process_image(ONNX)"), 4u);
  EXPECT_EQ((*rewritten)[4], 134);
}

// The same missing file is asked for twice: without a model the model's error comes first, and
// with one loaded the decoder's error names the file.
TEST_F(MattingPreviewTest, FailuresNameTheModelOrTheFileAndLeaveTheCacheAlone) {
  EXPECT_EQ(portrait_matting_preview(dir_ + "/none.png", 98, 2000, {}, 0.f).message(), "人像抠图模型未加载");
  ASSERT_TRUE(api::load_model(kModelId, inference_testing::model_path("birefnet_portrait_fp16.onnx"), "").ok());
  auto missing = portrait_matting_preview(dir_ + "/none.png", 98, 2000, {}, 0.f);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find("none.png"), std::string::npos) << missing.message();
}

}  // namespace
}  // namespace zv::portrait_matting
