#include "common/image/raw/raw_preview_buffers.hpp"

#include <gtest/gtest.h>

namespace zv::image_utils {
namespace {

// Prepared for a foreseen size, the buffers serve the size the development
// gives, within the slack or beyond it (then made anew), for each count.
TEST(RawPreviewBuffers, ServeTheSizeTakenWhateverWasForeseen) {
  struct Case {
    uint32_t foreseen_w, foreseen_h, taken_w, taken_h;
  } cases[] = {{2000, 1333, 2000, 1333}, {2000, 1333, 1999, 1334}, {2000, 1333, 2002, 1335},
               {2000, 1333, 2003, 1333}, {10, 10, 400, 300},       {400, 300, 10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.taken_w) + "x" + std::to_string(c.taken_h));
    RawPreviewBuffers prepared;
    prepared.start(c.foreseen_w, c.foreseen_h, 2, 1);
    const RawPreviewBuffers::Buffers made = prepared.take(c.taken_w, c.taken_h);
    const std::size_t n = std::size_t(c.taken_w) * c.taken_h * 3;
    ASSERT_EQ(made.rgb.size(), 2u);
    ASSERT_EQ(made.working.size(), 1u);
    for (const auto& v : made.rgb) EXPECT_EQ(v.size(), n);
    for (const auto& v : made.working) EXPECT_EQ(v.size(), n);
  }
}

}  // namespace
}  // namespace zv::image_utils
