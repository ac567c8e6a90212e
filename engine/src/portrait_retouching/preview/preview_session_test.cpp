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

}  // namespace
}  // namespace zv::retouch_preview
