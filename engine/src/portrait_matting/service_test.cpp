// The file and byte outputs on the generated f16 stand-in: matting to PNG
// and JPEG files, the tile and byte JPEGs with their print resolution, and
// the layout sheet.
#include "portrait_matting/service.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/image/file_replace.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/png_decode.hpp"
#include "common/image/png_encode.hpp"
#include "common/inference/model_loader.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/log/log_capture.hpp"
#include "portrait_matting/layout_export.hpp"
#include "portrait_matting/matting.hpp"
#include "portrait_matting/memory.hpp"

namespace zv::portrait_matting {
namespace {

struct Jfif {
  int unit, x, y;
};
// Reads fixed offsets, which hold when the JFIF segment directly follows the start marker.
// Densities are big-endian: bytes 0x01 0x2C give 1 << 8 | 44 = 300.
Jfif jfif_of(const std::vector<uint8_t>& jpeg) {
  EXPECT_GE(jpeg.size(), 18u);
  EXPECT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 10), "JFIF");
  return {jpeg[13], jpeg[14] << 8 | jpeg[15], jpeg[16] << 8 | jpeg[17]};
}

// Binary mode keeps the bytes free of newline translation; a file that cannot be opened reads as
// an empty vector.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Sets all three channels, which makes the background complete and so selects JPEG output.
MattingRender with_colour(uint8_t r, uint8_t g, uint8_t b) {
  MattingRender o;
  o.background.r = r, o.background.g = g, o.background.b = b;
  return o;
}

// Gives each test a freshly loaded model and its own photo. The registry is reset on both sides,
// so a test that releases the model does not affect the next one.
class MattingOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inference_testing::reset_registry();
    dir_ = inference_testing::tmp_dir("matting_outputs");
    ASSERT_TRUE(api::load_model(kModelId, inference_testing::model_path("birefnet_portrait_fp16.onnx"), "").ok());
    photo_ = dir_ + "/photo.png";
    // A red square (the subject) on blue, 120 x 80.
    Rgb8Image img{120, 80, std::vector<uint8_t>(size_t(120) * 80 * 3, 0)};
    // The subject fills columns 40 to 79 over the full height. The added 0 or 2 picks the red or
    // the blue byte of the pixel, and the other bytes stay 0.
    for (uint32_t y = 0; y < 80; ++y)
      for (uint32_t x = 0; x < 120; ++x) img.data[(size_t(y) * 120 + x) * 3 + (x >= 40 && x < 80 ? 0 : 2)] = 255;
    ASSERT_TRUE(image_utils::replace_file_contents(photo_, *image_utils::encode_png_rgb8(img)).ok());
  }
  void TearDown() override { inference_testing::reset_registry(); }
  std::string dir_, photo_;
};

TEST_F(MattingOutputTest, TheExtensionMustFitTheKindOfOutput) {
  // Blue is left unset, so this counts as no background and must go to a PNG.
  MattingRender partial;
  partial.background.r = 1, partial.background.g = 2;
  struct Case {
    const char* name;
    MattingRender options;
    const char* result;
  } cases[] = {
      {"a.JPG", with_colour(255, 255, 255), kMattingCompletedText},
      {"b.png", partial, kMattingCompletedText},
      {"c.PNG", MattingRender{}, kMattingCompletedText},
      {"d.png", with_colour(1, 2, 3), "带背景时请使用 .jpg 扩展名"},
      {"e.jpg", MattingRender{}, "无背景时请使用 .png 扩展名"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir_ + "/" + c.name;
    auto r = portrait_matting_image(photo_, out, 98, 0.f, c.options);
    // One comparison serves both outcomes: the completion text on success, the error message
    // otherwise.
    EXPECT_EQ(r.ok() ? *r : r.message(), c.result);
    // A refused run must leave no file behind.
    EXPECT_EQ(std::filesystem::exists(out), r.ok());
  }
  // A path without an extension is taken as PNG at first, then refused when the format has to come
  // from the name. Only the start of the message is compared, because rfind with position 0
  // matches nowhere else.
  const std::string bare = dir_ + "/noext";
  auto none = portrait_matting_image(photo_, bare, 98, 0.f, MattingRender{});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.message().rfind("无法保存图像 " + bare + ": ", 0), 0u) << none.message();
  EXPECT_FALSE(std::filesystem::exists(bare));
  // The extension is right here, so the run gets as far as the write and fails on the missing
  // directory.
  auto unwritable = portrait_matting_image(photo_, dir_ + "/missing/f.png", 98, 0.f, MattingRender{});
  ASSERT_FALSE(unwritable.ok());
  EXPECT_EQ(unwritable.message().rfind("无法保存图像 " + dir_ + "/missing/f.png: ", 0), 0u) << unwritable.message();
}

TEST_F(MattingOutputTest, ThePngKeepsTheSubjectsAlphaMovedAndCropped) {
  MattingRender o;
  o.subject_dx = 30.f;  // the square moves 30 to the right
  o.crop_x = 10.f, o.crop_y = 0.f, o.crop_w = 100.f, o.crop_h = 80.f;
  const std::string out = dir_ + "/moved.png";
  ASSERT_TRUE(portrait_matting_image(photo_, out, 98, 0.f, o).ok());
  auto decoded = image_utils::decode_png_native(read_file(out));
  ASSERT_TRUE(decoded.ok()) << decoded.message();
  ASSERT_EQ(decoded->layout, PixelLayout::Rgba8);
  EXPECT_EQ(decoded->width, 100u);
  // Takes x in the cropped output, where source x is 10 more. The moved square covers source
  // columns 70 to 109, of which the crop keeps output columns 60 to 99.
  const auto alpha = [&](uint32_t x) { return decoded->bytes[(size_t(40) * 100 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(5), 0);           // source x 15: background
  EXPECT_EQ(alpha(80), 255);        // source x 90, the moved square
  EXPECT_EQ(alpha(35), 0);          // where the square was before it moved
}

TEST_F(MattingOutputTest, TileJpegsCarryTheirSizeQualityAndPrintResolution) {
  // Every byte is 255, so the tile is opaque white and no matting model takes part.
  std::vector<uint8_t> rgba(size_t(20) * 30 * 4, 255);
  struct Case {
    // The first case raises size and dpi from 0 to 1 and caps quality 150 at 100. The second
    // enlarges 20 x 30. The third keeps the size, so nothing is resampled, and clamps dpi 70000 to
    // 65535.
    uint32_t w, h, dpi, quality;
    int density;
  } cases[] = {{0, 0, 0, 150, 1}, {295, 413, 300, 98, 300}, {20, 30, 70000, 0, 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    auto jpeg = portrait_matting_render_id_photo_tile_jpeg_from_rgba(rgba, 20, 30, c.quality, with_colour(0, 0, 255),
                                                                     c.w, c.h, c.dpi);
    ASSERT_TRUE(jpeg.ok()) << jpeg.message();
    const Jfif j = jfif_of(*jpeg);
    EXPECT_EQ(j.unit, 1);
    EXPECT_EQ(j.x, c.density);
    EXPECT_EQ(j.y, c.density);
    auto back = image_utils::decode_jpeg_bytes_srgb(*jpeg);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->width, std::max(c.w, 1u));
    EXPECT_EQ(back->height, std::max(c.h, 1u));
  }
  // Each row gets past the checks ahead of the one it targets: a zero width is caught before the
  // empty buffer is, 2^31 x 2^31 is exactly 2^62 pixels, the third buffer is one byte short, and
  // 20000 x 20000 is 400000000 pixels, over the limit.
  struct Bad {
    std::vector<uint8_t> bytes;
    uint32_t w, h, ow, oh;
    std::string text;
  } bad[] = {
      {{}, 0, 5, 1, 1, "预览 RGBA 尺寸无效"},
      {{}, 0x80000000u, 0x80000000u, 1, 1, "预览 RGBA 尺寸溢出"},
      {std::vector<uint8_t>(20 * 30 * 4 - 1), 20, 30, 1, 1, "预览 RGBA 字节长度不匹配"},
      {rgba, 20, 30, 20000, 20000, "图像尺寸过大: 20000x20000 超过 268435456 像素"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    auto r = portrait_matting_render_id_photo_tile_jpeg_from_rgba(b.bytes, b.w, b.h, 98, {}, b.ow, b.oh, 300);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), b.text);
  }
}

TEST_F(MattingOutputTest, RenderBytesMatsThenScalesToTheRequestedSize) {
  auto jpeg = portrait_matting_render_bytes(photo_, 90, 0.f, with_colour(0, 255, 0), 0, 0, 100000);
  ASSERT_TRUE(jpeg.ok()) << jpeg.message();
  EXPECT_EQ(jfif_of(*jpeg).x, 65535);
  auto one = image_utils::decode_jpeg_bytes_srgb(*jpeg);
  EXPECT_EQ(one->width, 1u);
  // 120 x 80 is squeezed to 60 x 60 without keeping its proportions. Columns halve, so the subject
  // lies at 20 to 39: x = 30 is inside it and x = 3 is well outside. The colour bounds are loose
  // because JPEG is lossy.
  auto squeezed = portrait_matting_render_bytes(photo_, 90, 0.f, MattingRender{}, 60, 60, 300);
  ASSERT_TRUE(squeezed.ok());
  auto img = image_utils::decode_jpeg_bytes_srgb(*squeezed);
  ASSERT_EQ(img->width, 60u);
  const uint8_t* left = &img->data[(size_t(30) * 60 + 3) * 3];
  const uint8_t* middle = &img->data[(size_t(30) * 60 + 30) * 3];
  EXPECT_GT(left[0], 240);  // white behind the blue background, which was cut away
  EXPECT_GT(middle[0], 200);
  EXPECT_LT(middle[2], 60);  // the red subject
  // With the model gone, a valid 1 x 1 request passes the size check and fails at the model
  // handle.
  api::release_portrait_matting();
  EXPECT_EQ(portrait_matting_render_bytes(photo_, 90, 0.f, {}, 1, 1, 1).message(), "人像抠图模型未加载");
}

TEST_F(MattingOutputTest, TheSheetHoldsTurnedTilesAtThreeHundredDpi) {
  const std::string out = dir_ + "/sheet.jpg";
  // A 295 x 413 tile turned on its side covers 413 x 295, so the second column starts 20 pixels
  // after the first one ends, at x = 443.
  SheetLayout layout{1205, 1795, 295, 413, true, {10, 10 + 413 + 20}, {10, 10}, true};
  // Must exist before the export, since the log lines it counts are written during that call.
  log::testing::ScopedCapture logs;
  auto done = portrait_matting_layout_export(photo_, out, 98, 0.f, with_colour(255, 0, 0), layout, 300);
  ASSERT_TRUE(done.ok()) << done.message();
  EXPECT_EQ(*done, kLayoutCompletedText);
  EXPECT_EQ(logs.count("证件照拼版完成: " + photo_ + " -> " + out), 1u);
  EXPECT_EQ(logs.count("已释放工作集内存"), 1u);
  const auto bytes = read_file(out);
  EXPECT_EQ(jfif_of(bytes).x, 300);
  auto sheet = image_utils::decode_jpeg_bytes_srgb(bytes);
  ASSERT_TRUE(sheet.ok());
  EXPECT_EQ(sheet->width, 1205u);
  EXPECT_EQ(sheet->height, 1795u);
  const auto px = [&](uint32_t x, uint32_t y) { return &sheet->data[(size_t(y) * 1205 + x) * 3]; };
  // Green tells the cut line apart: near 200 on the line, low in the red tile, close to 255 on
  // white paper. The second probe, at y = 600, lies below the tile's end at 305, so it also shows
  // the line running on past the tiles.
  EXPECT_NEAR(px(10, 200)[1], 200, 6);           // the cut line at a tile's left edge
  EXPECT_NEAR(px(10 + 413, 600)[1], 200, 6);     // just right of the turned tile
  EXPECT_GT(px(200, 1000)[1], 245);              // white below the tiles
  EXPECT_GT(px(200, 100)[0], 200);               // inside a tile: red background or subject
}

TEST_F(MattingOutputTest, TheSheetIsRefusedBeforeAnyDecodeWhenItsLayoutOrMemoryIsWrong) {
  // The photo does not exist, so getting the layout error proves the layout is checked before the
  // file is opened. The coordinate lists hold two entries and one.
  EXPECT_EQ(portrait_matting_layout_export(dir_ + "/none.png", dir_ + "/x.jpg", 98, 0.f, {},
                                           SheetLayout{100, 100, 10, 10, false, {10, 20}, {10}, false}, 300)
                .message(),
            "拼版单元坐标无效");
  testing_set_memory_facts([] { return MattingMemoryFacts{0, 0, true}; });  // 512 MiB
  log::testing::ScopedCapture logs;
  // 16000 x 12000 is 192000000 pixels, under the 2^28 limit, so the refusal has to come from the
  // memory estimate and not from the size check.
  auto refused = portrait_matting_layout_export(photo_, dir_ + "/big.jpg", 98, 0.f, {},
                                                SheetLayout{16000, 12000, 10, 10, false, {0}, {0}, false}, 300);
  // Cleared before the assertions, because a failing ASSERT returns at once and would leave the
  // false memory facts in place for later tests.
  testing_set_memory_facts({});
  ASSERT_FALSE(refused.ok());
  // Only the prefix is compared, which leaves the estimated byte count free to change.
  EXPECT_EQ(refused.message().rfind("PORTRAIT_MATTING_INSUFFICIENT_MEMORY: size=120x80 paper=16000x12000 peak_bytes=",
                                    0),
            0u)
      << refused.message();
  EXPECT_EQ(logs.count(log::Level::Warn, "证件照拼版跳过: image=120x80 paper=16000x12000 预估峰值 "), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/big.jpg"));
}

}  // namespace
}  // namespace zv::portrait_matting
