#include "common/inference/large_block_allocator.hpp"

#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <mutex>
#include <new>
#include <stop_token>
#include <thread>

#include "common/system/resident_memory.hpp"
#include "common/system/working_set.hpp"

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
std::atomic<int> not_kept{0};  // BlocksNotKept alive

constexpr std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

Header* header_of(const void* block) {
  return reinterpret_cast<Header*>(static_cast<char*>(const_cast<void*>(block)) - kAlign);
}

using Clock = std::chrono::steady_clock;

// Freed mappings, oldest first, unmapped by a thread of their own once
// they have waited kKeptBlockMs unused. Never destroyed: sessions held by
// other statics free into it at exit.
class KeptBlocks {
 public:
  // A kept mapping of at least `length` bytes and at most an eighth more.
  void* take(std::size_t length) {
    const std::lock_guard lock(mu_);
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
      if (it->length >= length && it->length - length <= length / 8) {
        void* start = it->start;
        bytes_ -= it->length;
        kept_.erase(std::next(it).base());
        return start;
      }
    }
    return nullptr;
  }

  // Keeps a freed mapping, unless the process is near its bound: then
  // what is kept goes too.
  bool keep(void* start, std::size_t length) {
    if (length > kKeptBlockBytes) return false;
    std::list<Block> gone;
    bool kept = false, wake = false;
    {
      const std::lock_guard lock(mu_);
      // Read under the lock release() takes: a BlocksNotKept made meanwhile
      // has emptied the list before this, or is seen here.
      if (not_kept.load(std::memory_order_acquire) > 0) return false;
      if (resident_near_bound(length)) {
        gone.splice(gone.end(), kept_);
        bytes_ = 0;
      } else {
        // The reaper sleeps until the oldest is due: only a first block wakes it.
        wake = kept_.empty();
        kept_.push_back({start, length, Clock::now()});
        bytes_ += length;
        while (bytes_ > kKeptBlockBytes) {
          bytes_ -= kept_.front().length;
          gone.splice(gone.end(), kept_, kept_.begin());
        }
        if (!reaper_.joinable()) start_reaper();
        kept = true;
      }
    }
    if (wake) wake_.notify_all();
    unmap(gone);
    return kept;
  }

  // A block is mapped afresh: near the bound, what is kept goes first.
  void making_room(std::size_t length) {
    std::list<Block> gone;
    {
      const std::lock_guard lock(mu_);
      if (kept_.empty() || !resident_near_bound(length)) return;
      gone.splice(gone.end(), kept_);
      bytes_ = 0;
    }
    unmap(gone);
  }

  void release() {
    std::list<Block> gone;
    {
      const std::lock_guard lock(mu_);
      gone.splice(gone.end(), kept_);
      bytes_ = 0;
    }
    unmap(gone);
  }

  std::size_t bytes() {
    const std::lock_guard lock(mu_);
    return bytes_;
  }

 private:
  struct Block {
    void* start;
    std::size_t length;
    Clock::time_point freed;
  };

  // Whether the process, with `more`, would hold kKeepBelowResidentBytes:
  // near the program's bound nothing freed is kept, so keeping never lifts
  // a peak there. Read at most every few milliseconds.
  bool resident_near_bound(std::size_t more) {
    const Clock::time_point now = Clock::now();
    if (now - resident_read_ >= std::chrono::milliseconds(5)) {
      resident_ = system::resident_bytes();
      resident_read_ = now;
    }
    return resident_ + more >= kKeepBelowResidentBytes;
  }

  static void unmap(const std::list<Block>& blocks) {
    for (const Block& b : blocks) ::munmap(b.start, b.length);
  }

  void start_reaper() {
    try {
      reaper_ = std::jthread([this](std::stop_token stop) { reap(stop); });
    } catch (const std::system_error&) {
      // no thread to be had: the bound and the trims still unmap them
    }
  }

  void reap(const std::stop_token& stop) {
    std::unique_lock lock(mu_);
    while (!stop.stop_requested()) {
      if (kept_.empty()) {
        wake_.wait(lock, stop, [&] { return !kept_.empty(); });
        continue;
      }
      const Clock::time_point due = kept_.front().freed + std::chrono::milliseconds(kKeptBlockMs);
      if (Clock::now() < due) {
        wake_.wait_until(lock, stop, due, [] { return false; });
        continue;
      }
      std::list<Block> gone;
      const Clock::time_point now = Clock::now();
      while (!kept_.empty() && kept_.front().freed + std::chrono::milliseconds(kKeptBlockMs) <= now) {
        bytes_ -= kept_.front().length;
        gone.splice(gone.end(), kept_, kept_.begin());
      }
      lock.unlock();
      unmap(gone);
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable_any wake_;
  std::list<Block> kept_;
  std::size_t bytes_ = 0;
  uint64_t resident_ = 0;
  Clock::time_point resident_read_{};
  std::jthread reaper_;
};

void release_kept();

KeptBlocks& kept_blocks() {
  static KeptBlocks& kept = *new KeptBlocks;
  static const bool trimmed_with_the_heap = (system::also_release_with_heap(&release_kept), true);
  (void)trimmed_with_the_heap;
  return kept;
}

void release_kept() { kept_blocks().release(); }

// A mapping that starts on a huge page's boundary, so the whole of it can
// be backed by huge pages; what the alignment leaves over is unmapped.
void* map_block(std::size_t bytes) {
  const std::size_t length = round_up(bytes + kAlign, kPage);
  if (void* kept = kept_blocks().take(length)) {
    mapped_blocks.fetch_add(1, std::memory_order_relaxed);
    return static_cast<char*>(kept) + kAlign;
  }
  kept_blocks().making_room(length);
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
    if (!kept_blocks().keep(h.start, h.length)) ::munmap(h.start, h.length);
  } else {
    std::free(h.start);
  }
}

bool block_has_own_mapping(const void* block) { return block != nullptr && header_of(block)->kind == kMapped; }

void release_kept_blocks() { release_kept(); }

BlocksNotKept::BlocksNotKept() {
  not_kept.fetch_add(1);
  release_kept();
}

BlocksNotKept::~BlocksNotKept() { not_kept.fetch_sub(1); }

std::size_t kept_block_bytes() { return kept_blocks().bytes(); }

BlocksHandedOut blocks_handed_out() {
  return {heap_blocks.load(std::memory_order_relaxed), mapped_blocks.load(std::memory_order_relaxed)};
}

OrtAllocator& large_block_allocator() {
  static LargeBlockAllocator instance;
  return instance;
}

}  // namespace zv::onnx_runtime
