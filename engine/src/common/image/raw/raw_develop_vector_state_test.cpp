// LibRaw is built without AVX: each development clears the vector state
// before LibRaw's unpack, so its code and the threads it makes carry no
// false dependency on upper halves an earlier AVX kernel left in use. The
// test stands between the engine and LibRaw's unpack (this program's own
// definition wins over the library's) and reads the state there.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <libraw/libraw.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/image/raw/libraw_helpers.hpp"
#include "common/image/raw/raw_develop.hpp"
#include "common/system/vector_state.hpp"
#include "dng_writer.h"

namespace {

std::atomic<int> g_unpacks{0};
std::atomic<int> g_unpacks_in_use{0};

}  // namespace

extern "C" int libraw_unpack(libraw_data_t* handle) {
  // Read first: nothing of this function may run before it.
  const bool in_use = zv::system::upper_vector_state_in_use();
  ++g_unpacks;
  if (in_use) ++g_unpacks_in_use;
  using Unpack = int (*)(libraw_data_t*);
  static const auto real = reinterpret_cast<Unpack>(::dlsym(RTLD_NEXT, "libraw_unpack"));
  return real ? real(handle) : LIBRAW_UNSPECIFIED_ERROR;
}

namespace zv::image_utils {
namespace {

void leave_upper_half_in_use() { asm volatile("vpcmpeqd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0"); }

std::string small_dng() {
  const auto dir = std::filesystem::path(ZV_TEST_TMP_DIR) / "raw";
  std::filesystem::create_directories(dir);
  // ctest runs each test as a process of its own, side by side: one file
  // for all was rewritten under another test's development.
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string path = (dir / ("vector_state_" + name + "_" + std::to_string(::getpid()) + ".dng")).string();
  const std::vector<uint8_t> bytes = testing_support::DngWriter().write(256, 192);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

class RawDevelopVectorState : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!__builtin_cpu_supports("avx")) GTEST_SKIP() << "this CPU has no AVX: there is no upper half to clear";
    leave_upper_half_in_use();
    const bool tells = system::upper_vector_state_in_use();
    system::clear_upper_vector_state();
    if (!tells) GTEST_SKIP() << "this CPU does not tell which state is in use";
    path_ = small_dng();
  }

  // Runs `develop` with an upper half left in use; how many unpacks it made,
  // and how many of them began with a half in use.
  std::pair<int, int> unpacks_of(const std::function<bool()>& develop) {
    g_unpacks = 0;
    g_unpacks_in_use = 0;
    leave_upper_half_in_use();
    EXPECT_TRUE(develop());
    system::clear_upper_vector_state();
    return {g_unpacks.load(), g_unpacks_in_use.load()};
  }

  std::string path_;
};

TEST_F(RawDevelopVectorState, EveryDevelopmentUnpacksWithNoUpperHalfInUse) {
  const std::string jpeg = path_ + ".jpg";
  const std::vector<std::pair<const char*, std::function<bool()>>> developments = {
      {"working, full size", [&] { return raw_to_working_rgb(path_, 0).ok(); }},
      {"working, reduced", [&] { return raw_to_working_rgb(path_, 100).ok(); }},
      {"8-bit, reduced", [&] { return decode_raw_to_rgb8(path_, 100).ok(); }},
      {"working and 8-bit, reduced", [&] { return develop_raw_working_and_rgb8(path_, 100).ok(); }},
      {"16-bit samples", [&] { return develop_raw_samples(path_).ok(); }},
      {"working JPEG", [&] { return develop_raw_to_jpeg_file(path_, jpeg, 90).ok(); }},
  };
  for (const auto& [name, develop] : developments) {
    SCOPED_TRACE(name);
    const auto [unpacks, in_use] = unpacks_of(develop);
    EXPECT_GE(unpacks, 1) << "the development never reached LibRaw's unpack";
    EXPECT_EQ(in_use, 0);
  }
}

// The state left in use reaches an unpack that nobody cleared before: the
// development's clean unpacks above are its own doing.
TEST_F(RawDevelopVectorState, AnUnpackNobodyClearedForSeesTheHalfInUse) {
  const auto [unpacks, in_use] = unpacks_of([&] {
    auto opened = libraw_helpers::open_file(path_);
    if (!opened.handle) return false;
    leave_upper_half_in_use();
    return libraw_helpers::unpack(opened.handle.get()) == LIBRAW_SUCCESS;
  });
  EXPECT_EQ(unpacks, 1);
  EXPECT_EQ(in_use, 1);
}

}  // namespace
}  // namespace zv::image_utils
