// The inpainting pipeline and its three operations on the generated
// networks (one gives the photo back, one paints everything mid-grey, one
// answers too few values): the work size, the feathered alpha, the order of
// the refusals, and the files as ImageMagick reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>

#include "common/image/image_decode.hpp"
#include "common/image/image_test_fixtures.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/model_lists.hpp"
#include "common/inference/model_registry.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "common/testing/tool_output.hpp"
#include "inpaint/lama.hpp"
#include "inpaint/service.hpp"

namespace zv::inpaint {
namespace {

using testing_tools::shell_quoted;
using testing_tools::tool_output;

// A stroke of a single point; the tests use it as a dot with a known centre and radius.
InpaintStroke dab(float x, float y, float r) {
  InpaintStroke s;
  s.points = {x, y};
  s.brushRadius = r;
  return s;
}

// Every test begins with a reset registry and the network that paints mid-grey, so an inpainted
// pixel can be told by its value 128. Tests that need another network swap it through load(). The
// registry outlives the fixture, which is why TearDown takes the handle out again.
class InpaintPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inference_testing::reset_registry();
    load("lama_grey.onnx");
    dir_ = inference_testing::tmp_dir("inpaint");
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { model_registry::remove_model_handle(kLamaModelId); }
  void load(const std::string& file) {
    // Takes out the earlier model first, so that the id refers to the file just asked for.
    model_registry::remove_model_handle(kLamaModelId);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(api::load_model(kLamaModelId, inference_testing::model_path(file), "").ok());
  }
  std::string photo(const std::string& name, uint32_t w, uint32_t h) {
    const std::string path = dir_ + "/" + name;
    // JPEG is lossy, so tests compare against the decoded file, not against the pattern.
    testing_image::write_file(path, testing_image::make_jpeg(testing_image::pattern(w, h), 95));
    return path;
  }
  std::string dir_;
};

TEST(InpaintSizes, WorkSizeAndFeatherLength) {
  struct Case {
    uint32_t w, h;
    bool limit;
    std::pair<uint32_t, uint32_t> work;
  };
  // 3000 is the last size left alone. 3001 × 10 scales its short side to 9.997, which rounds back
  // to 10, and 4000 × 100 goes by 0.75 to 75.
  const Case cases[] = {
      {6000, 4000, true, {3000, 2000}}, {6000, 4000, false, {6000, 4000}}, {3000, 1800, true, {3000, 1800}},
      {3001, 10, true, {3000, 10}},     {4000, 3000, true, {3000, 2250}},  {4000, 100, true, {3000, 75}},
  };
  for (const Case& c : cases) EXPECT_EQ(inpaint_work_size(c.w, c.h, c.limit), c.work) << c.w << "x" << c.h;
  // The short side decides, whichever it is: 366 × 0.015 = 5.49 rounds to 5, while 367 gives 5.505
  // and rounds to 6.
  EXPECT_EQ(feather_length(366, 5000), 5u);
  EXPECT_EQ(feather_length(5000, 367), 6u);
  EXPECT_EQ(feather_length(2000, 3000), 30u);
}

TEST(InpaintAlpha, TrailingRampsInsideTheMaskAndAFloorOnTheFirstRowOnly) {
  const uint32_t w = 20, h = 20;
  ByteMask mask(w * h, 0);
  for (uint32_t y = 5; y < 15; ++y)
    for (uint32_t x = 5; x < 15; ++x) mask[y * w + x] = 255;
  const auto a = feather_alpha(mask, w, h, 5);
  // Row 14 has four masked rows above it: a row value times 1.
  for (uint32_t i = 0; i < 5; ++i) EXPECT_NEAR(a[14 * w + 5 + i], 0.2f * float(i + 1), 1e-5f) << i;
  EXPECT_NEAR(a[14 * w + 14], 1.f, 1e-5f);
  // The bare trailing mean would be 0.8 here, as columns 11 to 14 are masked; outside the mask it
  // is cut to 0.
  EXPECT_EQ(a[14 * w + 15], 0.f);
  // One masked column of 5 and one masked row of 5: 0.2 × 0.2.
  EXPECT_NEAR(a[5 * w + 5], 0.04f, 1e-5f);

  ByteMask top(w * h, 0), bottom(w * h, 0);
  for (uint32_t x = 8; x < 12; ++x) {
    top[x] = 255;
    bottom[(h - 1) * w + x] = 255;
  }
  // Column 8 averages to 0.2 in the first row and is lifted by the floor. The same dab in the last
  // row keeps 0.2 × 0.2 = 0.04.
  EXPECT_GE(feather_alpha(top, w, h, 5)[8], 0.98f);
  EXPECT_LT(feather_alpha(bottom, w, h, 5)[(h - 1) * w + 8], 0.98f);

  ByteMask wide(1024 * 2, 0);
  wide[1] = 255;  // column 1 of 1024 is what output column 0 samples
  const auto plane = lama_mask_plane(wide, 1024, 2);
  EXPECT_EQ(plane[0], 1.f);
  // Output column 1 samples (1 + 0.5) × 2 = column 3, which is unmasked.
  EXPECT_EQ(plane[1], 0.f);
}

TEST_F(InpaintPipelineTest, OnlyTheDilatedMaskChangesAndItsMiddleTakesTheFill) {
  const std::string path = photo("a.jpg", 600, 400);
  auto decoded = image_utils::open_image(path);
  ASSERT_TRUE(decoded.ok());
  const Rgb8Image before = to_rgb8(*decoded);
  auto out = inpaint_strokes(path, {dab(300, 200, 20)}, false);
  ASSERT_TRUE(out.ok()) << out.message();
  ASSERT_EQ(out->image.width, 600u);
  // Rebuilds the pipeline's mask from the same stroke, with 3 as the dilation radius at 600 × 400.
  // A wider dilation in the pipeline would show up as changed pixels outside this mask.
  const ByteMask mask = dilate_mask(rasterize_strokes({dab(300, 200, 20)}, 600, 400), 600, 400, 3);
  size_t changed_outside = 0;
  for (size_t i = 0; i < mask.size(); ++i)
    if (!mask[i]) changed_outside += std::memcmp(&out->image.data[i * 3], &before.data[i * 3], 3) != 0;
  EXPECT_EQ(changed_outside, 0u);
  const uint8_t* middle = &out->image.data[(200 * 600 + 300) * 3];
  // The feather is 6 pixels here (400 × 0.015), and at the centre that window lies wholly inside
  // the mask. Alpha is 1, so the network's grey arrives unmixed.
  EXPECT_EQ(middle[0], 128);
  EXPECT_EQ(middle[2], 128);
}

TEST_F(InpaintPipelineTest, RefusalsComeInTheirOrder) {
  const std::string path = photo("b.jpg", 64, 48);
  model_registry::remove_model_handle(kLamaModelId);
  // Each call breaks more than one rule where it can, so the text shows which check runs first.
  // Here both the strokes and the model are missing.
  EXPECT_EQ(inpaint_strokes(path, {}, true).message(), kNoStrokesText);
  // Now the model and the file are missing, and the model is reported.
  EXPECT_EQ(inpaint_strokes(dir_ + "/missing.jpg", {dab(5, 5, 3)}, true).message(), kModelMissingText);
  load("lama_grey.onnx");
  const auto unreadable = inpaint_strokes(dir_ + "/missing.jpg", {dab(5, 5, 3)}, true);
  ASSERT_FALSE(unreadable.ok());
  EXPECT_NE(unreadable.message(), kEmptyMaskText);
  // An erase stroke with nothing painted before it leaves the mask empty.
  InpaintStroke erase = dab(5, 5, 3);
  erase.isErase = true;
  EXPECT_EQ(inpaint_strokes(path, {erase}, true).message(), kEmptyMaskText);
  // The dab lies far outside the 64 × 48 photo.
  EXPECT_EQ(inpaint_strokes(path, {dab(500, 500, 3)}, true).message(), kEmptyMaskText);
  load("lama_short.onnx");
  // The short network returns 393216 values, half of the 3 × 512 × 512 needed.
  EXPECT_EQ(inpaint_strokes(path, {dab(5, 5, 3)}, true).message(), "涂抹消除模型输出元素不足: len 393216 需要 786432");
}

TEST_F(InpaintPipelineTest, PreviewIsCappedAtThreeThousandAndPacked) {
  log::testing::ScopedCapture capture;
  const std::string big = photo("big.jpg", 4000, 3000);
  auto packed = inpaint_preview(big, {dab(800, 800, 200)});
  ASSERT_TRUE(packed.ok()) << packed.message();
  // Two 4-byte sizes, width then height, come before four bytes per pixel.
  ASSERT_EQ(packed->size(), 8u + 4u * 3000 * 2250);
  uint32_t w = 0, h = 0;
  std::memcpy(&w, packed->data(), 4);
  std::memcpy(&h, packed->data() + 4, 4);
  EXPECT_EQ(w, 3000u);
  EXPECT_EQ(h, 2250u);
  EXPECT_EQ((*packed)[8 + 3], 255);
  // The stroke was scaled by 0.75: (600, 600) is the middle of the fill.
  EXPECT_EQ((*packed)[8 + (600 * 3000 + 600) * 4], 128);
  // 200 pixels right of the centre, while the scaled radius is only 150: the photo shows here, not
  // the fill.
  EXPECT_NE((*packed)[8 + (600 * 3000 + 800) * 4], 128);
  EXPECT_EQ(capture.count("预览/work 降采样: 4000x3000 -> 3000x2250"), 1u);
  EXPECT_EQ(capture.count("涂抹消除预览完成: " + big), 1u);

  // Below the cap the preview keeps the photo's size.
  auto small = inpaint_preview(photo("small.jpg", 2000, 1000), {dab(400, 200, 20)});
  ASSERT_TRUE(small.ok());
  EXPECT_EQ(small->size(), 8u + 4u * 2000 * 1000);
}

TEST_F(InpaintPipelineTest, FilesTakeTheQualityRuleAtFullChroma) {
  const std::string path = photo("c.jpg", 300, 200);
  struct Case {
    uint32_t quality;
    const char* shown;
  };
  // Quality is held to 1..100: 0 becomes 1, 250 becomes 100, and 98 passes unchanged.
  for (const Case& c : {Case{0, "1"}, Case{98, "98"}, Case{250, "100"}}) {
    const std::string out = dir_ + "/out_" + std::to_string(c.quality) + ".jpg";
    auto done = inpaint_image(path, {dab(100, 100, 10)}, out, c.quality);
    ASSERT_TRUE(done.ok()) << done.message();
    EXPECT_EQ(*done, kInpaintCompletedText);
    const auto info = tool_output("identify -format '%m %wx%h %Q %[jpeg:sampling-factor]' " + shell_quoted(out));
    ASSERT_TRUE(info) << "identify did not run";
    // A sampling factor of 1x1 for all three components means that colour is stored at full
    // resolution.
    EXPECT_EQ(*info, std::string("JPEG 300x200 ") + c.shown + " 1x1,1x1,1x1");
  }
  // A ".png" name gets a PNG, not JPEG bytes.
  const std::string png = dir_ + "/out.png";
  ASSERT_TRUE(inpaint_image(path, {dab(100, 100, 10)}, png, 98).ok());
  const auto format = tool_output("identify -format '%m' " + shell_quoted(png));
  ASSERT_TRUE(format);
  EXPECT_EQ(*format, "PNG");
  const std::string nowhere = dir_ + "/no_folder/out.jpg";
  const auto failed = inpaint_image(path, {dab(100, 100, 10)}, nowhere, 98);
  ASSERT_FALSE(failed.ok());
  // rfind at position 0 tests for a prefix, so the reason after the colon is left open.
  EXPECT_EQ(failed.message().rfind("无法保存图像 " + nowhere + ": ", 0), 0u) << failed.message();
}

TEST_F(InpaintPipelineTest, SavedPreviewPixelsAreCheckedAndWrittenWithoutAlpha) {
  log::testing::ScopedCapture capture;
  // The alphas run from 0 to 255, so a save that multiplied colours by alpha would darken the
  // first pixel.
  const std::vector<uint8_t> rgba = {250, 0, 0, 0,   0, 250, 0, 10, 0, 0, 250, 99, 250, 250, 250, 255,
                                     1,   2, 3, 4};  // four beyond the 2 × 2
  struct Case {
    size_t bytes;
    uint32_t w, h, quality;
    const char* shown;  // none: refused
  };
  // 2³¹ × 2³¹ × 4 is 2⁶⁴, which wraps to 0 in 64 bits; a plain product would let 16 bytes pass for
  // a picture of this size.
  const uint32_t big = 1u << 31;
  // A 2 × 2 picture needs 16 bytes: 15 is refused, and 20 is accepted with the surplus ignored.
  const Case cases[] = {{15, 2, 2, 98, nullptr}, {16, 2, 2, 0, "1"},      {20, 2, 2, 250, "100"},
                        {20, 2, 2, 98, "98"},    {16, big, big, 98, nullptr}};
  for (const Case& c : cases) {
    // Bytes and quality together differ for each case, so a refused one cannot find a file that
    // another case wrote.
    const std::string out = dir_ + "/preview_" + std::to_string(c.bytes) + "_" + std::to_string(c.quality) + ".jpg";
    const auto saved = save_preview_rgba(std::vector<uint8_t>(rgba.begin(), rgba.begin() + std::ptrdiff_t(c.bytes)),
                                         c.w, c.h, out, c.quality);
    if (!c.shown) {
      EXPECT_EQ(saved.message(), "RGBA 数据大小不匹配") << c.bytes;
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    ASSERT_TRUE(saved.ok()) << saved.message();
    EXPECT_EQ(*saved, kSavedText);
    const auto info = tool_output("identify -format '%wx%h %Q %[jpeg:sampling-factor]' " + shell_quoted(out));
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, std::string("2x2 ") + c.shown + " 1x1,1x1,1x1");
    EXPECT_EQ(capture.count("保存预览为 JPEG: " + out), 1u);
    if (c.quality == 98) {
      auto back = image_utils::open_image(out);
      ASSERT_TRUE(back.ok());
      const Rgb8Image rgb = to_rgb8(*back);
      // The source value is 250; the lower bound leaves room for JPEG loss.
      EXPECT_GT(rgb.data[0], 200);   // red, whatever its alpha
      EXPECT_GT(rgb.data[10], 200);  // blue at alpha 99
    }
  }
  const std::string nowhere = dir_ + "/no_folder/p.jpg";
  // The 20 bytes pass the size check, so the error comes from writing the file.
  const auto failed = save_preview_rgba(rgba, 2, 2, nowhere, 98);
  EXPECT_EQ(failed.message().rfind("无法保存图像 " + nowhere + ": ", 0), 0u) << failed.message();
}

}  // namespace
}  // namespace zv::inpaint
