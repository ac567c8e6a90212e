#pragma once

// A camera RAW's 16-bit development through its output curve, upright (RGB,
// the values LibRaw's copy gives), kept for an export made a band at a
// time: a band's working rows come from it as the whole image's would, at
// 6 bytes a pixel instead of 12, and the rows no later band reads are given
// back as the bands pass.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/result.hpp"
#include "common/system/page_buffer.hpp"

namespace zv::image_utils {

struct RawSamples {
  uint32_t width = 0, height = 0;
  // width × height × 3 samples; shared so that a copy of the samples'
  // handle gives back the same rows.
  std::shared_ptr<system::PageBuffer> pages;
  std::shared_ptr<uint32_t> released_rows;  // rows 0 … *released_rows − 1 are gone

  static Result<RawSamples> create(uint32_t width, uint32_t height);
  uint16_t* row(uint32_t y) const {
    return reinterpret_cast<uint16_t*>(pages->data()) + std::size_t(y) * width * 3;
  }
};

// Rows first … last − 1 in the working space (linear ProPhoto), 3 floats a
// pixel, into `out`: the values the whole development gives. Fails for a
// row already given back.
Status raw_samples_to_working(const RawSamples& raw, uint32_t first, uint32_t last, float* out);

// Gives back rows 0 … row − 1: no band reads them again.
void release_raw_rows_before(const RawSamples& raw, uint32_t row);

}  // namespace zv::image_utils
