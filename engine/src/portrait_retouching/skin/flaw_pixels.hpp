#pragma once

// What the blemish removal changed: its new bytes on the pixels it
// reached, kept as runs along the rows. A large photo holds only its
// blemishes, and a band of rows finds its own runs without a whole copy.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::flaw_removal {

// The body's skin mask is a chance, and hair beside the face or a shadowed
// neck reach about half of it: a blemish is removed only where the skin is
// sure, 0 up to kUnsureSkin, 1 from kSureSkin, linear between.
inline constexpr float kUnsureSkin = 0.45f, kSureSkin = 0.75f;
float sure_skin(float mask);

class FlawPixels {
 public:
  FlawPixels() = default;
  FlawPixels(uint32_t width, uint32_t height) : width_(width), height_(height) {}

  // Runs are added row by row from the top, left to right within a row.
  void add_run(uint32_t row, uint32_t col, const uint8_t* rgb, uint32_t length);
  void compact() {
    runs_.shrink_to_fit();
    bytes_.shrink_to_fit();
  }

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  bool empty() const { return runs_.empty(); }
  std::size_t pixels() const { return bytes_.size() / 3; }
  std::size_t bytes() const { return bytes_.capacity() + runs_.capacity() * sizeof(Run); }

  // Only the pixels (row, col) that `keep` says, in their runs' order.
  void keep_where(const std::function<bool(uint32_t row, uint32_t col)>& keep);
  // Calls `visit` for every pixel held, row by row.
  template <typename Visit>
  void for_each_pixel(Visit&& visit) const {
    for (const Run& r : runs_)
      for (uint32_t i = 0; i < r.length; ++i) visit(r.row, r.col + i);
  }

  // `image` with the new bytes over it.
  void apply(Rgb8Image& image) const;

  // Rows first … first + band.height − 1 of the image in the working
  // space, each changed pixel moved toward its new colour by
  // sure_skin(mask) × strength; `mask` holds those rows. Errors when the
  // band or the mask is not the image's width.
  Status blend_rows(WorkingRgb& band, uint32_t first, const FloatMaskView& mask, float strength) const;

 private:
  struct Run {
    uint32_t row = 0, col = 0, length = 0;
    std::size_t offset = 0;  // of its first byte in bytes_
  };
  // The first run on row `row` or below.
  std::vector<Run>::const_iterator first_on_or_after(uint32_t row) const;

  uint32_t width_ = 0, height_ = 0;
  std::vector<Run> runs_;
  std::vector<uint8_t> bytes_;
};

}  // namespace zv::flaw_removal
