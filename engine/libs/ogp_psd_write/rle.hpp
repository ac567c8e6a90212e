#pragma once

// Run-length (PackBits) compression of one channel row of a layered document.

#include <cstdint>
#include <span>
#include <vector>

namespace zv::ogp_psd_write {

// Runs of 3..128 equal bytes become 1 − n and the byte; everything else goes
// out in literals of up to 128 bytes, header n − 1. An empty row gives nothing.
std::vector<uint8_t> rle_encode_row(std::span<const uint8_t> row);

// Appends the encoding of `row` to `out` and returns the number of bytes added.
size_t rle_append_row(std::span<const uint8_t> row, std::vector<uint8_t>& out);

}  // namespace zv::ogp_psd_write
