#pragma once

// The allocator the runtime's sessions without an arena share. Their runs
// allocate and free every large tensor afresh; the system's allocator hands
// each back at once, and the next run faulted it in again a page at a time:
// a 24-megapixel group photo's analysis spent 40 % of its time in the
// kernel. A large block here is its own mapping that asks for huge pages,
// faulted 2 MiB at a time and unmapped when freed, so nothing is held
// longer than before. Smaller blocks come from the heap.

#include <onnxruntime_cxx_api.h>

#include <cstddef>
#include <cstdint>

namespace zv::onnx_runtime {

// Blocks of this size and more get a mapping of their own: the blemish
// search's 768 x 768 maps and the parsing's among them, which the heap kept
// once freed, so two searches side by side held some 100 MiB more than they
// use.
inline constexpr std::size_t kLargeBlockBytes = std::size_t(1) << 20;

// One for the process, registered with the runtime's environment. Its
// blocks are 64-byte aligned; a block it cannot get is std::bad_alloc.
OrtAllocator& large_block_allocator();

// What the allocator hands the runtime, for its tests.
void* allocate_block(std::size_t bytes);
void free_block(void* block);
// The block is its own mapping (asked for huge pages) rather than the heap's.
bool block_has_own_mapping(const void* block);
// Blocks handed out since the process started, from the heap and mapped.
struct BlocksHandedOut {
  std::uint64_t heap = 0, mapped = 0;
};
BlocksHandedOut blocks_handed_out();

}  // namespace zv::onnx_runtime
