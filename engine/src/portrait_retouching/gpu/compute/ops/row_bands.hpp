#pragma once

// Bands of rows for images whose whole-frame buffers exceed the device's
// storage-buffer binding limit: each band writes its own rows and reads
// `halo` more rows on each side (within the image) for the neighbourhoods
// of its steps, so its own rows come out as a whole-frame dispatch makes
// them.

#include <cstdint>
#include <span>
#include <vector>

#include "common/image/working_rgb.hpp"

namespace zv::gpu::ops {

struct RowBand {
  uint32_t first = 0, last = 0;        // the rows it writes
  uint32_t in_first = 0, in_last = 0;  // the rows its input holds
  uint32_t rows() const { return last - first; }
  uint32_t in_rows() const { return in_last - in_first; }
};

// Rows of `row_bytes` each that fit in `limit` bytes.
uint32_t rows_within(uint64_t limit, uint64_t row_bytes);

// Bands covering `height` rows whose inputs hold at most `max_in_rows`
// rows, each writing at most `max_rows` rows (0: no cap of its own). Empty
// when `height` is 0 or when a band with its halo cannot fit.
std::vector<RowBand> plan_row_bands(uint32_t height, uint32_t max_in_rows, uint32_t halo, uint32_t max_rows = 0);

// The values of rows [first, last) of an image with `row_values` values a row.
std::span<const float> band_rows_of(std::span<const float> values, uint64_t row_values, uint32_t first, uint32_t last);

// Copies the band's own rows out of `band_values` (its input rows) into
// `image_values` (the whole image's).
void store_band_rows(std::span<const float> band_values, const RowBand& band, uint64_t row_values,
                     std::span<float> image_values);

}  // namespace zv::gpu::ops
