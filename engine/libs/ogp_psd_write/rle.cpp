#include "ogp_psd_write/rle.hpp"

namespace zv::ogp_psd_write {

namespace {

bool run_of_three_at(std::span<const uint8_t> row, size_t i) {
  return row.size() - i >= 3 && row[i] == row[i + 1] && row[i] == row[i + 2];
}

}  // namespace

size_t rle_append_row(std::span<const uint8_t> row, std::vector<uint8_t>& out) {
  const size_t before = out.size();
  const size_t n = row.size();
  size_t i = 0;
  while (i < n) {
    if (run_of_three_at(row, i)) {
      size_t run = 3;
      while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
      out.push_back(uint8_t(int8_t(1 - int(run))));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    const size_t start = i;
    while (i < n && i - start < 128 && !run_of_three_at(row, i)) ++i;
    out.push_back(uint8_t(i - start - 1));
    out.insert(out.end(), row.begin() + ptrdiff_t(start), row.begin() + ptrdiff_t(i));
  }
  return out.size() - before;
}

std::vector<uint8_t> rle_encode_row(std::span<const uint8_t> row) {
  std::vector<uint8_t> out;
  out.reserve(row.size() + row.size() / 128 + 1);
  rle_append_row(row, out);
  return out;
}

}  // namespace zv::ogp_psd_write
