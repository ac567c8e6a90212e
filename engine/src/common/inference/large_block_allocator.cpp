#include "common/inference/large_block_allocator.hpp"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace zv::onnx_runtime {

namespace {

constexpr std::size_t kAlign = 64;  // what the runtime asks of a CPU block
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kPage = 4096;
constexpr std::uint64_t kMapped = 0x7a762d6d61707064ULL, kHeap = 0x7a762d6865617021ULL;

// In the 64 bytes before each block.
struct Header {
  void* start;         // what free or munmap takes
  std::size_t length;  // the mapping's, or 0 for the heap
  std::uint64_t kind;
};
static_assert(sizeof(Header) <= kAlign);

std::atomic<std::uint64_t> heap_blocks{0}, mapped_blocks{0};

constexpr std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

Header* header_of(const void* block) {
  return reinterpret_cast<Header*>(static_cast<char*>(const_cast<void*>(block)) - kAlign);
}

// A mapping that starts on a huge page's boundary, so the whole of it can
// be backed by huge pages; what the alignment leaves over is unmapped.
void* map_block(std::size_t bytes) {
  const std::size_t length = round_up(bytes + kAlign, kPage);
  const std::size_t span = length + kHugePage;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto first = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = round_up(first, kHugePage);
  if (start > first) ::munmap(raw, start - first);
  if (const std::uintptr_t end = start + length; first + span > end)
    ::munmap(reinterpret_cast<void*>(end), first + span - end);
  // Where the system gives no huge pages the block still works, page by page.
  (void)::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
  auto* h = reinterpret_cast<Header*>(start);
  *h = {reinterpret_cast<void*>(start), length, kMapped};
  mapped_blocks.fetch_add(1, std::memory_order_relaxed);
  return reinterpret_cast<char*>(start) + kAlign;
}

void* heap_block(std::size_t bytes) {
  void* raw = std::aligned_alloc(kAlign, round_up(bytes + kAlign, kAlign));
  if (raw == nullptr) return nullptr;
  auto* h = static_cast<Header*>(raw);
  *h = {raw, 0, kHeap};
  heap_blocks.fetch_add(1, std::memory_order_relaxed);
  return static_cast<char*>(raw) + kAlign;
}

struct LargeBlockAllocator : OrtAllocator {
  Ort::MemoryInfo info = Ort::MemoryInfo::CreateCpu(OrtDeviceAllocator, OrtMemTypeDefault);

  LargeBlockAllocator() : OrtAllocator{} {
    version = ORT_API_VERSION;
    OrtAllocator::Alloc = [](OrtAllocator*, std::size_t size) { return allocate_block(size); };
    OrtAllocator::Reserve = [](OrtAllocator*, std::size_t size) { return allocate_block(size); };
    OrtAllocator::Free = [](OrtAllocator*, void* p) { free_block(p); };
    OrtAllocator::Info = [](const OrtAllocator* self) -> const OrtMemoryInfo* {
      return static_cast<const LargeBlockAllocator*>(self)->info;
    };
  }
};

}  // namespace

void* allocate_block(std::size_t bytes) {
  void* block = bytes >= kLargeBlockBytes ? map_block(bytes) : nullptr;
  if (block == nullptr) block = heap_block(bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void free_block(void* block) {
  if (block == nullptr) return;
  const Header h = *header_of(block);
  if (h.kind == kMapped) {
    ::munmap(h.start, h.length);
  } else {
    std::free(h.start);
  }
}

bool block_has_own_mapping(const void* block) { return block != nullptr && header_of(block)->kind == kMapped; }

BlocksHandedOut blocks_handed_out() {
  return {heap_blocks.load(std::memory_order_relaxed), mapped_blocks.load(std::memory_order_relaxed)};
}

OrtAllocator& large_block_allocator() {
  static LargeBlockAllocator instance;
  return instance;
}

}  // namespace zv::onnx_runtime
