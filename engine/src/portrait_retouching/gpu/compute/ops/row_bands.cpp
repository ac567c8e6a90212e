/*
 * Splits an image into consecutive row ranges that fit a size limit and moves rows between the
 * whole image and a band. rows_within turns a byte limit into the row count that plan_row_bands
 * takes; the other two functions slice and store rows by those plans.
 */
#include "portrait_retouching/gpu/compute/ops/row_bands.hpp"

#include <algorithm>
#include <cstring>

namespace zv::gpu::ops {

uint32_t rows_within(uint64_t limit, uint64_t row_bytes) {
  if (row_bytes == 0) return 0;
  return uint32_t(std::min<uint64_t>(limit / row_bytes, UINT32_MAX));
}

std::vector<RowBand> plan_row_bands(uint32_t height, uint32_t max_in_rows, uint32_t halo, uint32_t max_rows) {
  std::vector<RowBand> bands;
  if (height == 0) return bands;
  uint32_t step = 0;
  // With 10 rows, room for 4 and halo 1, step is 2, and the second band writes rows 2 to 3 from
  // input rows 1 to 4.
  if (height <= max_in_rows) step = height;  // one band needs no halo
  else if (max_in_rows > 2 * uint64_t(halo)) step = max_in_rows - 2 * halo;
  if (max_rows != 0) step = std::min(step, max_rows);
  if (step == 0) return bands;
  // The last step is shortened to land exactly on height, so first cannot wrap.
  for (uint32_t first = 0; first < height; first += std::min(step, height - first)) {
    RowBand b;
    b.first = first;
    b.last = first + std::min(step, height - first);
    b.in_first = first > halo ? first - halo : 0;
    b.in_last = uint32_t(std::min<uint64_t>(uint64_t(b.last) + halo, height));
    bands.push_back(b);
  }
  return bands;
}

std::span<const float> band_rows_of(std::span<const float> values, uint64_t row_values, uint32_t first, uint32_t last) {
  return values.subspan(first * row_values, (uint64_t(last) - first) * row_values);
}

void store_band_rows(std::span<const float> band_values, const RowBand& band, uint64_t row_values,
                     std::span<float> image_values) {
  // Halo rows above the band's own come first in its input and are skipped.
  const uint64_t skip = (uint64_t(band.first) - band.in_first) * row_values;
  std::memcpy(image_values.data() + band.first * row_values, band_values.data() + skip,
              band.rows() * row_values * sizeof(float));
}

}  // namespace zv::gpu::ops
