#include "common/image/png_encode.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "common/image/operations/image_file_ops.hpp"
#include "common/image/png_decode.hpp"
#include "common/testing/tool_output.hpp"

namespace {

// The fast encoder compresses bands of rows side by side into one stream:
// sizes within one band, across several, and one-pixel edges must all
// decode to the bytes given, in RGBA, RGB and grey with alpha, and
// pngcheck must accept the file.
TEST(PngEncode, FastBandsDecodeToTheSamePixels) {
  struct Case {
    uint32_t w, h;
  };
  const Case cases[] = {{1, 1}, {3, 1}, {1, 3000}, {2000, 1400}, {641, 37}};
  std::mt19937 rng(7);
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/png_encode";
  std::filesystem::create_directories(dir);
  namespace iu = zv::image_utils;
  for (const size_t bpp : {size_t(4), size_t(3), size_t(2)})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(bpp) + " bytes a pixel, " + std::to_string(c.w) + "x" + std::to_string(c.h));
      std::vector<uint8_t> px(size_t(c.w) * c.h * bpp);
      // Smooth runs with noise, so both matches and literals occur.
      for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i / 97) + (rng() % 5 == 0 ? rng() : 0));
      auto png = bpp == 4   ? iu::encode_png_rgba8(px, c.w, c.h, iu::PngSpeed::Fast)
                 : bpp == 3 ? iu::encode_png_rgb8(zv::Rgb8Image{c.w, c.h, px}, iu::PngSpeed::Fast)
                            : iu::encode_png_gray_alpha8(px, c.w, c.h, iu::PngSpeed::Fast);
      ASSERT_TRUE(png) << png.message();
      auto back = iu::decode_png_native(*png);
      ASSERT_TRUE(back) << back.message();
      EXPECT_EQ(back->width, c.w);
      EXPECT_EQ(back->height, c.h);
      EXPECT_EQ(back->layout, bpp == 3 ? zv::PixelLayout::Rgb8 : zv::PixelLayout::Rgba8);
      std::vector<uint8_t> want = px;
      if (bpp == 2) {  // grey and alpha read back as RGBA
        want.clear();
        for (size_t i = 0; i < px.size(); i += 2) want.insert(want.end(), {px[i], px[i], px[i], px[i + 1]});
      }
      EXPECT_TRUE(back->bytes == want);
      const std::string path = dir + "/fast.png";
      ASSERT_TRUE(zv::image_ops::write_output_file(path, *png));
      if (std::filesystem::exists("/usr/bin/pngcheck")) {
        EXPECT_TRUE(zv::testing_tools::tool_output("pngcheck -q " + zv::testing_tools::shell_quoted(path)));
      }
    }
  EXPECT_FALSE(iu::encode_png_rgba8(std::vector<uint8_t>(8), 1, 1, iu::PngSpeed::Fast));
  EXPECT_FALSE(iu::encode_png_gray_alpha8(std::vector<uint8_t>(3), 1, 1, iu::PngSpeed::Fast));
}

}  // namespace
