#pragma once

// Pool of full-frame GPU buffers keyed by pixel count, so repeated preview
// runs on one image size allocate no frame-sized buffers. Frame buffers are
// key × 12 bytes (interleaved RGB f32); at most three stay per key, with one
// staging buffer beside them. Take and store run while the caller holds the
// context lock; clear runs without it. The pool never takes the context lock.

#include <cstdint>
#include <optional>
#include <vector>

#include "portrait_retouching/gpu/compute/gpu_buffer.hpp"

namespace zv::gpu {

inline constexpr size_t kMaxPooledFrameBuffers = 3;

struct PooledBuffers {
  std::vector<GpuBuffer> frame_buffers;
  std::optional<GpuBuffer> staging;
};

// Creates the empty pool on first use; the operations below run it.
void init_gpu_buffer_pool();

// Removes and returns both entries of `pixel_count` (empty when absent).
PooledBuffers take_pooled_buffers(uint64_t pixel_count);

// Appends frame buffers while fewer than three are kept (the rest are
// released) and replaces the key's staging buffer when one is given. Steps
// that failed release their buffers instead of storing them.
void store_pooled_buffers(uint64_t pixel_count, std::vector<GpuBuffer> frame_buffers,
                          std::optional<GpuBuffer> staging);

// Releases everything and logs "[gpu] buffer pool 已清空".
void clear_buffer_pool();

// Byte size of one pooled frame buffer, in 64 bits.
inline uint64_t frame_buffer_bytes(uint64_t pixel_count) { return pixel_count * 12; }

}  // namespace zv::gpu
