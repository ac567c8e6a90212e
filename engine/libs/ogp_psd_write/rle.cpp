/*
 * Packs a row in one pass: bytes from `literal` on stay pending until a run of three or the row's
 * end flushes them in pieces of at most 128. The vector versions wrap rle_encode_into.
 */
#include "ogp_psd_write/rle.hpp"

#include <cstring>

namespace zv::ogp_psd_write {

size_t rle_encode_into(std::span<const uint8_t> row, uint8_t* out) {
  const uint8_t* p = row.data();
  const size_t n = row.size();
  uint8_t* o = out;
  size_t i = 0;
  size_t literal = 0;  // start of the pending literal
  auto flush_literal = [&](size_t end) {
    while (literal < end) {
      const size_t len = end - literal < 128 ? end - literal : 128;
      *o++ = uint8_t(len - 1);
      std::memcpy(o, p + literal, len);
      o += len;
      literal += len;
    }
  };
  // No run can start in the last two bytes; adding to i avoids the wrap of n - 2 for short rows.
  while (i + 2 < n) {
    if (p[i] != p[i + 1] || p[i] != p[i + 2]) {
      ++i;
      continue;
    }
    flush_literal(i);
    size_t run = 3;
    while (i + run < n && run < 128 && p[i + run] == p[i]) ++run;
    *o++ = uint8_t(int8_t(1 - int(run)));
    *o++ = p[i];
    i += run;
    literal = i;
  }
  flush_literal(n);
  return size_t(o - out);
}

size_t rle_append_row(std::span<const uint8_t> row, std::vector<uint8_t>& out) {
  const size_t before = out.size();
  // Grown to the worst case first, since the encoder writes without checks, then cut to the bytes
  // used.
  out.resize(before + rle_bound(row.size()));
  const size_t n = rle_encode_into(row, out.data() + before);
  out.resize(before + n);
  return n;
}

std::vector<uint8_t> rle_encode_row(std::span<const uint8_t> row) {
  std::vector<uint8_t> out;
  rle_append_row(row, out);
  return out;
}

}  // namespace zv::ogp_psd_write
