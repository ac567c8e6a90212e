// The walks run on the program's own allocator, with its settings: what is
// measured here is what a photographer's program does.
#include <dlfcn.h>
#include <malloc.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

using Mallctl = int (*)(const char*, void*, size_t*, void*, size_t);

TEST(ProgramAllocator, JemallocServesTheProcessAndHandsPagesBackWithinASecond) {
#ifndef ZV_PROGRAM_JEMALLOC
  GTEST_SKIP() << "built without jemalloc (a sanitizer build, or the library is missing)";
#else
  const auto control = reinterpret_cast<Mallctl>(::dlsym(RTLD_DEFAULT, "mallctl"));
  ASSERT_NE(control, nullptr);
  // malloc itself is jemalloc's, not glibc's, for blocks any library frees.
  void* block = std::malloc(1000);
  ASSERT_NE(block, nullptr);
  size_t allocated = 0, size = sizeof(allocated);
  std::uint64_t epoch = 1;
  ASSERT_EQ(control("epoch", nullptr, nullptr, &epoch, sizeof(epoch)), 0);
  ASSERT_EQ(control("stats.allocated", &allocated, &size, nullptr, 0), 0);
  EXPECT_GT(allocated, 0u);
  EXPECT_GE(::malloc_usable_size(block), 1000u);
  std::free(block);

  ssize_t decay = -1;
  size = sizeof(decay);
  ASSERT_EQ(control("opt.dirty_decay_ms", &decay, &size, nullptr, 0), 0);
  EXPECT_EQ(decay, 1000);
  ASSERT_EQ(control("opt.muzzy_decay_ms", &decay, &size, nullptr, 0), 0);
  EXPECT_EQ(decay, 0);
  bool background = false;
  size = sizeof(background);
  ASSERT_EQ(control("opt.background_thread", &background, &size, nullptr, 0), 0);
  EXPECT_TRUE(background);
  // The engine's working-set trim purges every arena through this call.
  EXPECT_EQ(control("arena.4096.purge", nullptr, nullptr, nullptr, 0), 0);
#endif
}

}  // namespace
