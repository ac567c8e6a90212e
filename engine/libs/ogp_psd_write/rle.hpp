#pragma once

// Run-length (PackBits) compression of one channel row of a layered document.

#include <cstdint>
#include <span>
#include <vector>

namespace zv::ogp_psd_write {

// Bytes the code of a row of `n` bytes may take at most.
inline size_t rle_bound(size_t n) { return n + n / 128 + 1; }

// Runs of 3..128 equal bytes become 1 − n and the byte; everything else goes
// out in literals of up to 128 bytes, header n − 1. An empty row gives nothing.
// Writes at `out`, which holds rle_bound(row.size()) bytes; returns the count.
size_t rle_encode_into(std::span<const uint8_t> row, uint8_t* out);

std::vector<uint8_t> rle_encode_row(std::span<const uint8_t> row);

// Appends the encoding of `row` to `out` and returns the number of bytes added.
size_t rle_append_row(std::span<const uint8_t> row, std::vector<uint8_t>& out);

}  // namespace zv::ogp_psd_write
