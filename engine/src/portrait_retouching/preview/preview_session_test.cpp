#include "portrait_retouching/preview/preview_session.hpp"

#include <gtest/gtest.h>

namespace zv::retouch_preview {
namespace {

// The one-pass bytes of a working image equal its 8-bit image's bytes:
// dark, mid, highlight and out-of-gamut values, and a width no task size
// divides.
TEST(PreviewBytes, WorkingImageGivesTheBytesOfItsEightBitImage) {
  const uint32_t w = 4099, h = 3;
  WorkingRgb img{std::vector<float>(3 * std::size_t(w) * h), w, h};
  for (std::size_t i = 0; i < img.data.size(); ++i) img.data[i] = float((i * 7919) % 4001) / 1000.0f - 0.5f;
  const std::vector<uint8_t> want = preview_rgba_bytes(working_rgb::to_srgb8(img));
  EXPECT_EQ(preview_rgba_bytes(img), want);
  EXPECT_EQ(want.size(), 8 + 4 * std::size_t(w) * h);
  EXPECT_THROW(preview_rgba_bytes(WorkingRgb{std::vector<float>(5), 2, 1}), std::logic_error);
}

// Every pixel of an 8-bit image keeps its colour and gets alpha 255, after
// the little-endian size, across a width no task size divides.
TEST(PreviewBytes, EightBitImageGivesItsPixelsAsOpaqueRgba) {
  const uint32_t w = 4099, h = 3;
  Rgb8Image img{w, h, std::vector<uint8_t>(3 * std::size_t(w) * h)};
  for (std::size_t i = 0; i < img.data.size(); ++i) img.data[i] = uint8_t(i * 31 % 251);
  const std::vector<uint8_t> bytes = preview_rgba_bytes(img);
  ASSERT_EQ(bytes.size(), 8 + 4 * std::size_t(w) * h);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), (std::vector<uint8_t>{3, 16, 0, 0, 3, 0, 0, 0}));
  std::size_t wrong = 0;
  for (std::size_t p = 0; p < std::size_t(w) * h; ++p) {
    const uint8_t* px = bytes.data() + 8 + 4 * p;
    wrong += px[0] != img.data[3 * p] || px[1] != img.data[3 * p + 1] || px[2] != img.data[3 * p + 2] || px[3] != 255;
  }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace zv::retouch_preview
