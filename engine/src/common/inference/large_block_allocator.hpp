#pragma once

// The allocator the runtime's sessions without an arena share. Their runs
// allocate and free every large tensor afresh; the system's allocator hands
// each back at once, and the next run faulted it in again a page at a time:
// a 24-megapixel group photo's analysis spent 40 % of its time in the
// kernel. A large block here is its own mapping that asks for huge pages,
// faulted 2 MiB at a time. A freed one is kept a short while for the next
// block of its size (a model's runs ask the same tensors again, and the
// kernel zeroes every fresh page: a fifth of a jump's processor time), up
// to a bound in all, then unmapped. Smaller blocks come from the heap.

#include <onnxruntime_cxx_api.h>

#include <cstddef>
#include <cstdint>

namespace zv::onnx_runtime {

// Blocks of this size and more get a mapping of their own: the blemish
// search's 768 x 768 maps and the parsing's among them, which the heap kept
// once freed, so two searches side by side held some 100 MiB more than they
// use.
inline constexpr std::size_t kLargeBlockBytes = std::size_t(1) << 20;

// What freed blocks may hold in all, and how long one is kept unused.
// Opening a group photo of five faces maps about 3.3 GB afresh with 64 MiB
// kept (three blemish searches at once free and take their maps faster
// than that turns over), and the system clears every page of it; with
// 256 MiB, 1.9 GB. The resident bound below still keeps this off a peak.
inline constexpr std::size_t kKeptBlockBytes = std::size_t(256) << 20;
inline constexpr int kKeptBlockMs = 2000;
// Nothing is kept while the process holds this much: a quarter GiB under
// the program's 1.5 GiB bound.
inline constexpr std::uint64_t kKeepBelowResidentBytes = std::uint64_t(1280) << 20;

// One for the process, registered with the runtime's environment. Its
// blocks are 64-byte aligned; a block it cannot get is std::bad_alloc.
OrtAllocator& large_block_allocator();

// What the allocator hands the runtime, for its tests.
void* allocate_block(std::size_t bytes);
void free_block(void* block);
// The block is its own mapping (asked for huge pages) rather than the heap's.
bool block_has_own_mapping(const void* block);
// While one lives, freed blocks are unmapped at once (and what was kept
// goes): for work whose memory plan counts only what it holds, an export.
class BlocksNotKept {
 public:
  BlocksNotKept();
  ~BlocksNotKept();
  BlocksNotKept(const BlocksNotKept&) = delete;
  BlocksNotKept& operator=(const BlocksNotKept&) = delete;
};

// Unmaps every freed block kept for reuse (the working-set trim does too).
void release_kept_blocks();
std::size_t kept_block_bytes();
// Blocks handed out since the process started, from the heap and mapped.
struct BlocksHandedOut {
  std::uint64_t heap = 0, mapped = 0;
};
BlocksHandedOut blocks_handed_out();

}  // namespace zv::onnx_runtime
