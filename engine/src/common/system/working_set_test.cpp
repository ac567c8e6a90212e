#include "common/system/working_set.hpp"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/system/testing/smaps_entry.hpp"

namespace zv::system {
namespace {

size_t mapped_bytes() { return ::mallinfo2().hblkhd; }

// A sanitizer's allocator stands in for glibc's, whose figures this reads.
constexpr bool kGlibcAllocator =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    false;
#else
    true;
#endif
#else
    true;
#endif

// A freed mapped block no longer lifts the next one of its size into the
// heap, where a worker's arena would keep it once freed.
TEST(ReturnLargeBlocksOnFree, APhotoSizedBlockIsMappedAgainAfterOneIsFreed) {
  if (!kGlibcAllocator) GTEST_SKIP() << "glibc's allocator is replaced in this build";
  return_large_blocks_on_free();
  constexpr size_t kPhoto = size_t(18) << 20;
  constexpr size_t kGlibcThresholdCeiling = size_t(32) << 20;  // 64-bit builds
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const size_t before = mapped_bytes();
    // Larger than all the free space the arenas hold: a block freed by an
    // earlier test in this process could otherwise serve it from there.
    const size_t size = std::max(kPhoto, ::mallinfo2().fordblks + (size_t(8) << 20));
    // Above glibc's own ceiling for its moving threshold every block is
    // mapped anyway, and the test would no longer tell anything.
    if (size > kGlibcThresholdCeiling) GTEST_SKIP() << "the heap holds too much free space: " << size;
    void* volatile block = std::malloc(size);
    ASSERT_NE(block, nullptr);
    std::memset(static_cast<void*>(block), 1, 4096);
    EXPECT_GE(mapped_bytes(), before + size);
    std::free(static_cast<void*>(block));
    EXPECT_EQ(mapped_bytes(), before);
  }
}

}  // namespace
}  // namespace zv::system

namespace zv::system {
namespace {

// The huge pages of the mapping holding `start`, in kB; -1 when none does.
long huge_kb_of(const void* start) {
  const std::string line = testing_support::smaps_line_at(start, "AnonHugePages:");
  return line.empty() ? -1 : std::atol(line.c_str() + 14);
}

// Only a region that asks for huge pages may get them, whatever the
// system's default: what the process holds elsewhere does not hang on it.
TEST(HugePages, BackOnlyTheRegionsThatAskForThem) {
  if (!huge_pages_only_where_advised()) GTEST_SKIP() << "this kernel cannot keep huge pages to the regions that ask";
  EXPECT_EQ(::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), 1 | (1 << 1));
  constexpr std::size_t kBytes = std::size_t(16) << 20;
  void* mapped = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  // A 2 MiB-aligned stretch inside, the unit a huge page would take.
  const auto aligned = (reinterpret_cast<std::uintptr_t>(mapped) + (std::uintptr_t(2) << 20) - 1) & ~((std::uintptr_t(2) << 20) - 1);
  void* start = reinterpret_cast<void*>(aligned);
  std::memset(start, 1, std::size_t(8) << 20);
  EXPECT_EQ(huge_kb_of(start), 0);
  ::munmap(mapped, kBytes);
}

}  // namespace
}  // namespace zv::system
