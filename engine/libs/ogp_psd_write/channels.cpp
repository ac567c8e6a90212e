/*
 * Compresses interleaved pixels channel by channel, in blocks of rows that are shared out among
 * tasks. encode_channels sizes its output first, so each task writes just the blocks and row
 * counts of its own rows and needs no lock; the shared flag for an oversized row is atomic and is
 * read after parallel_rows returns. Block limits follow from the width alone, which keeps the
 * result independent of the thread count. constant_channel gets the same row code without a
 * picture, by repeating one encoded row.
 */
#include "ogp_psd_write/channels.hpp"

#include <algorithm>
#include <atomic>

#include "common/parallel/parallel_rows.hpp"
#include "ogp_psd_write/rle.hpp"

namespace zv::ogp_psd_write {

Error pixel_overflow_error() { return make_error("图层像素溢出"); }

namespace {

// Rows per block: about 256 KiB of one channel, so a block is worth a task.
uint32_t psd_rows_per_block(uint32_t width) { return std::max<uint32_t>(1, (256u << 10) / std::max<uint32_t>(width, 1)); }

}  // namespace

Result<std::vector<EncodedChannel>> encode_channels(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                                                    uint32_t stride, std::span<const uint32_t> offsets) {
  const uint32_t per_block = psd_rows_per_block(width);
  // At width 300 a block has 873 rows, so 1000 rows make two blocks, the second of 127.
  const size_t block_count = (size_t(height) + per_block - 1) / per_block;
  std::vector<EncodedChannel> out(offsets.size());
  for (EncodedChannel& c : out) {
    c.counts.resize(size_t(height) * 2);
    c.blocks.resize(block_count);
  }
  std::atomic<bool> overflow{false};
  parallel_rows(block_count, [&](size_t first, size_t last) {
    std::vector<uint8_t> plane(width);
    // Room for the worst case of a whole block, as the encoder does not check bounds; the buffer
    // is reused for each channel.
    std::vector<uint8_t> scratch(size_t(per_block) * rle_bound(width));
    for (size_t b = first; b < last; ++b) {
      const uint32_t top = uint32_t(b) * per_block;
      const uint32_t bottom = std::min(height, top + per_block);
      for (size_t k = 0; k < offsets.size(); ++k) {
        EncodedChannel& c = out[k];
        size_t used = 0;
        for (uint32_t y = top; y < bottom; ++y) {
          const uint8_t* src = pixels.data() + size_t(y) * width * stride + offsets[k];
          for (uint32_t x = 0; x < width; ++x) plane[x] = src[size_t(x) * stride];
          const size_t n = rle_encode_into(plane, scratch.data() + used);
          // The count is cut to 16 bits below, but the whole result is dropped once the flag is
          // set.
          if (n > 0xFFFF) overflow = true;
          c.counts[size_t(y) * 2] = uint8_t(n >> 8);
          c.counts[size_t(y) * 2 + 1] = uint8_t(n);
          used += n;
        }
        c.blocks[b].assign(scratch.begin(), scratch.begin() + ptrdiff_t(used));
      }
    }
  });
  if (overflow) return pixel_overflow_error();
  for (EncodedChannel& c : out)
    for (const auto& block : c.blocks) c.data_size += block.size();
  return out;
}

EncodedChannel constant_channel(uint32_t width, uint32_t height, uint8_t value) {
  const std::vector<uint8_t> row = rle_encode_row(std::vector<uint8_t>(width, value));
  EncodedChannel c;
  c.counts.reserve(size_t(height) * 2);
  for (uint32_t y = 0; y < height; ++y) c.counts.insert(c.counts.end(), {uint8_t(row.size() >> 8), uint8_t(row.size())});
  c.blocks.emplace_back();
  c.blocks[0].reserve(row.size() * height);
  for (uint32_t y = 0; y < height; ++y) c.blocks[0].insert(c.blocks[0].end(), row.begin(), row.end());
  c.data_size = c.blocks[0].size();
  return c;
}

}  // namespace zv::ogp_psd_write
