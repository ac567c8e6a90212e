#include "common/inference/large_block_allocator.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/inference/onnx_runtime.hpp"
#include "common/inference/testing/inference_fixtures.hpp"
#include "common/system/testing/smaps_entry.hpp"
#include "common/system/working_set.hpp"

namespace zv {
namespace {

using onnx_runtime::allocate_block;
using onnx_runtime::free_block;

// The VmFlags of the mapping holding `p` ("" when none does).
std::string vm_flags_at(const void* p) { return testing_support::smaps_line_at(p, "VmFlags:"); }

bool system_has_huge_pages() { return std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good(); }

TEST(LargeBlockAllocator, SmallBlocksComeFromTheHeapLargeOnesHaveTheirOwnMappingGoneWhenReleased) {
  struct Case {
    std::size_t bytes;
    bool own_mapping;
  };
  for (const Case c : {Case{0, false}, Case{1, false}, Case{4096, false}, Case{onnx_runtime::kLargeBlockBytes - 1, false},
                       Case{onnx_runtime::kLargeBlockBytes, true}, Case{37u << 20, true}}) {
    SCOPED_TRACE(c.bytes);
    void* p = allocate_block(c.bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
    EXPECT_EQ(onnx_runtime::block_has_own_mapping(p), c.own_mapping);
    if (c.bytes > 0) {  // every byte is the caller's
      std::memset(p, 0xab, c.bytes);
      EXPECT_EQ(static_cast<unsigned char*>(p)[c.bytes - 1], 0xab);
    }
    if (c.own_mapping && system_has_huge_pages()) {
      EXPECT_NE(vm_flags_at(p).find(" hg"), std::string::npos) << vm_flags_at(p);
    } else if (c.own_mapping) {
      std::printf("this system has no transparent huge pages: the mapping's flag is not checked\n");
    }
    free_block(p);
    onnx_runtime::release_kept_blocks();
    if (c.own_mapping) {
      EXPECT_EQ(vm_flags_at(p), "") << "the released block's pages are still mapped";
    }
  }
  free_block(nullptr);
}

// A freed large block serves the next one of about its size, its pages
// still there; what is kept stays within its bound, is unmapped once it
// has waited unused, and goes with the working-set trim.
TEST(LargeBlockAllocator, FreedLargeBlocksAreReusedWithinTheirBoundAndGoWhenIdleOrTrimmed) {
  constexpr std::size_t kMiB = std::size_t(1) << 20;
  onnx_runtime::release_kept_blocks();
  void* a = allocate_block(8 * kMiB);
  std::memset(a, 0x5a, 8 * kMiB);
  free_block(a);
  EXPECT_GE(onnx_runtime::kept_block_bytes(), 8 * kMiB);
  struct Case {
    std::size_t bytes;
    bool same_block;
  };
  // An eighth more than asked is the most a reused block may hold.
  for (const Case c : {Case{4 * kMiB, false}, Case{12 * kMiB, false}, Case{8 * kMiB - 4096 * 64, true}}) {
    SCOPED_TRACE(c.bytes);
    void* b = allocate_block(c.bytes);
    EXPECT_EQ(b == a, c.same_block);
    if (b == a) {
      EXPECT_EQ(static_cast<unsigned char*>(b)[0], 0x5a) << "a reused block was mapped afresh";
    }
    free_block(b);
  }

  // More freed than the bound: the oldest are unmapped.
  std::vector<void*> blocks;
  for (std::size_t total = 0; total < onnx_runtime::kKeptBlockBytes + 16 * kMiB; total += 8 * kMiB)
    blocks.push_back(allocate_block(8 * kMiB - 4096));
  for (void* b : blocks) std::memset(b, 1, 4096);
  for (void* b : blocks) free_block(b);
  EXPECT_LE(onnx_runtime::kept_block_bytes(), onnx_runtime::kKeptBlockBytes);
  EXPECT_EQ(vm_flags_at(blocks.front()), "") << "the oldest freed block is still mapped past the bound";
  EXPECT_NE(vm_flags_at(blocks.back()), "");

  system::trim_working_set();
  EXPECT_EQ(onnx_runtime::kept_block_bytes(), 0u);
  EXPECT_EQ(vm_flags_at(blocks.back()), "");

  void* idle = allocate_block(2 * kMiB);
  free_block(idle);
  EXPECT_NE(vm_flags_at(idle), "");
  for (int waited = 0; waited < onnx_runtime::kKeptBlockMs + 3000 && onnx_runtime::kept_block_bytes() > 0; waited += 50)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(onnx_runtime::kept_block_bytes(), 0u) << "a block kept unused is never unmapped";
  EXPECT_EQ(vm_flags_at(idle), "");

  // While an export runs nothing is kept, and what was kept goes.
  void* before = allocate_block(2 * kMiB);
  free_block(before);
  {
    const onnx_runtime::BlocksNotKept not_kept;
    EXPECT_EQ(vm_flags_at(before), "");
    void* during = allocate_block(2 * kMiB);
    free_block(during);
    EXPECT_EQ(onnx_runtime::kept_block_bytes(), 0u);
    EXPECT_EQ(vm_flags_at(during), "");
  }
  void* after = allocate_block(2 * kMiB);
  free_block(after);
  EXPECT_GT(onnx_runtime::kept_block_bytes(), 0u);
  onnx_runtime::release_kept_blocks();
}

// Sessions without an arena allocate through it; the others keep the
// runtime's own arena.
TEST(LargeBlockAllocator, SessionsWithoutAnArenaRunOnItAndGiveTheSameResult) {
  struct Case {
    const char* model_id;
    bool through_it;
  };
  for (const Case c : {Case{"face_parsing", true}, Case{"lama_inpaint", false}}) {
    SCOPED_TRACE(c.model_id);
    auto s = onnx_runtime::create_session_from_file(c.model_id, inference_testing::model_path("double.onnx"));
    ASSERT_TRUE(s.ok()) << s.message();
    const auto before = onnx_runtime::blocks_handed_out();
    auto out = (*s)->run_f32({FloatTensor{{1, 3, 4, 4}, std::vector<float>(48, 1.5f)}});
    ASSERT_TRUE(out.ok()) << out.message();
    EXPECT_EQ((*out)[0].data, std::vector<float>(48, 3.0f));
    const auto after = onnx_runtime::blocks_handed_out();
    EXPECT_EQ(after.heap + after.mapped > before.heap + before.mapped, c.through_it);
  }
}

}  // namespace
}  // namespace zv
