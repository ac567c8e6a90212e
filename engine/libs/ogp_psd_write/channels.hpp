#pragma once

// Channels of an interleaved picture, each compressed by rows in parallel,
// kept as the blocks of rows they were cut into so nothing is copied twice.

#include <cstdint>
#include <span>
#include <vector>

#include "common/result.hpp"

namespace zv::ogp_psd_write {

// "图层像素溢出": a layer or a section too large for the format's fields.
Error pixel_overflow_error();

struct EncodedChannel {
  std::vector<uint8_t> counts;  // big-endian u16 byte count of each row
  std::vector<std::vector<uint8_t>> blocks;  // the rows' codes, in order
  uint64_t data_size = 0;  // bytes in `blocks`
};

// The channels at byte offsets `offsets` of each `stride`-byte pixel of a
// width × height picture. A row whose code passes 65535 bytes fails with the
// overflow error. The bytes do not depend on the number of threads.
Result<std::vector<EncodedChannel>> encode_channels(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                                                    uint32_t stride, std::span<const uint32_t> offsets);

// A width × height channel of one value throughout.
EncodedChannel constant_channel(uint32_t width, uint32_t height, uint8_t value);

}  // namespace zv::ogp_psd_write
