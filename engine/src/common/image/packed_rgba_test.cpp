/*
 * Checks the packed layout byte by byte against small hand-written buffers, then by round trips
 * through packing and unpacking. The remaining cases cover kept and ignored alpha, the error
 * texts, and pixel data shorter than the stated size.
 */
#include "common/image/packed_rgba.hpp"

#include <gtest/gtest.h>

namespace zv::image_utils {
namespace {

TEST(PackedRgba, TwoPixelsPackToTheGoldenBytesAndBack) {
  const Rgb8Image image{2, 1, {1, 2, 3, 4, 5, 6}};
  const std::vector<uint8_t> golden = {2, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 0xFF, 4, 5, 6, 0xFF};
  EXPECT_EQ(pack_rgba(image), golden);
  // The headerless form must equal the golden bytes from index 8 on.
  EXPECT_EQ(rgb_to_rgba_vec(image), std::vector<uint8_t>(golden.begin() + 8, golden.end()));
  auto back = unpack_rgba(golden);
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(back->width, 2u);
  EXPECT_EQ(back->height, 1u);
  EXPECT_EQ(back->data, image.data);
}

TEST(PackedRgba, ACutOutKeepsItsAlpha) {
  const std::vector<uint8_t> rgba = {1, 2, 3, 0, 4, 5, 6, 128};
  EXPECT_EQ(pack_rgba_keep_alpha(rgba, 2, 1), (std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6, 128}));
  // An empty picture is still a valid packing: just the header, with both sides zero.
  EXPECT_EQ(pack_rgba_keep_alpha({}, 0, 0), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PackedRgba, AlphaIsIgnoredWhenRead) {
  // The single pixel has alpha 0, yet its colour must come back unchanged, neither blanked nor
  // premultiplied.
  auto back = unpack_rgba(std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 9, 8, 7, 0});
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->data, (std::vector<uint8_t>{9, 8, 7}));
}

TEST(PackedRgba, BadBuffersNameWhatIsWrong) {
  // Writes just the lowest byte of each side, so it serves sides up to 255.
  auto header = [](uint32_t w, uint32_t h, std::size_t pixel_bytes) {
    std::vector<uint8_t> b(8 + pixel_bytes, 0);
    b[0] = uint8_t(w);
    b[4] = uint8_t(h);
    return b;
  };
  // A 2 × 2 picture needs 8 + 2 × 2 × 4 = 24 bytes; 15 and 17 pixel bytes miss that by one on
  // either side, so a surplus must fail like a shortage.
  const struct {
    std::vector<uint8_t> bytes;
    const char* error;
  } cases[] = {
      {std::vector<uint8_t>(7, 0), "packed rgba too short"},
      {header(0, 5, 0), "invalid packed rgba size"},
      {header(3, 0, 0), "invalid packed rgba size"},
      {header(2, 2, 15), "packed rgba length mismatch: 23 vs 24"},
      {header(2, 2, 17), "packed rgba length mismatch: 25 vs 24"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto r = unpack_rgba(c.bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), c.error);
  }
}

TEST(PackedRgba, LargePicturesPackEveryRowInOrder) {
  Rgb8Image image{37, 301, {}};
  image.data.resize(std::size_t(37) * 301 * 3);
  // A row is 37 × 3 = 111 bytes, so i / 111 is the row number. From one row to the next the same
  // column changes by 7 × 111 + 1 = 778, which is 10 modulo 256, so swapped neighbouring rows
  // would show.
  for (std::size_t i = 0; i < image.data.size(); ++i) image.data[i] = uint8_t(i * 7 + i / 111);
  const auto packed = pack_rgba(image);
  ASSERT_EQ(packed.size(), 8 + std::size_t(37) * 301 * 4);
  auto back = unpack_rgba(packed);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->data, image.data);
  for (std::size_t p = 0; p < std::size_t(37) * 301; ++p) ASSERT_EQ(packed[8 + p * 4 + 3], 255);
}

TEST(PackedRgba, RowsThePixelDataLacksStayZero) {
  Rgb8Image image{2, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90}};  // one and a half rows
  const auto packed = pack_rgba(image);
  ASSERT_EQ(packed.size(), 8u + 24u);
  // Row 1 has one real pixel with alpha 255; the pixel after it is zero in all four bytes, not
  // opaque black.
  EXPECT_EQ(std::vector<uint8_t>(packed.begin() + 8, packed.begin() + 24),
            (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(packed.begin() + 24, packed.end()), std::vector<uint8_t>(8, 0));
}

}  // namespace
}  // namespace zv::image_utils
