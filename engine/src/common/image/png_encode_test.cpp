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
// decode to the bytes given, and pngcheck must accept the file.
TEST(PngEncode, FastBandsDecodeToTheSamePixels) {
  struct Case {
    uint32_t w, h;
  };
  const Case cases[] = {{1, 1}, {3, 1}, {1, 3000}, {2000, 1400}, {641, 37}};
  std::mt19937 rng(7);
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/png_encode";
  std::filesystem::create_directories(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    std::vector<uint8_t> rgba(size_t(c.w) * c.h * 4);
    // Smooth runs with noise, so both matches and literals occur.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t((i / 97) + (rng() % 5 == 0 ? rng() : 0));
    auto png = zv::image_utils::encode_png_rgba8(rgba, c.w, c.h, zv::image_utils::PngSpeed::Fast);
    ASSERT_TRUE(png) << png.message();
    auto back = zv::image_utils::decode_png_native(*png);
    ASSERT_TRUE(back) << back.message();
    EXPECT_EQ(back->width, c.w);
    EXPECT_EQ(back->height, c.h);
    EXPECT_EQ(back->layout, zv::PixelLayout::Rgba8);
    EXPECT_TRUE(back->bytes == rgba);
    const std::string path = dir + "/fast.png";
    ASSERT_TRUE(zv::image_ops::write_output_file(path, *png));
    if (std::filesystem::exists("/usr/bin/pngcheck")) {
      EXPECT_TRUE(zv::testing_tools::tool_output("pngcheck -q " + zv::testing_tools::shell_quoted(path)));
    }
  }
  EXPECT_FALSE(zv::image_utils::encode_png_rgba8(std::vector<uint8_t>(8), 1, 1, zv::image_utils::PngSpeed::Fast));
}

}  // namespace
