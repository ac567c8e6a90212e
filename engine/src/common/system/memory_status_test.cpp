// The available-memory reader against fake /proc and cgroup files: the
// kernel's MemAvailable, lowered to the tightest cgroup v2 room above the
// process.
#include "common/system/memory_status.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>

#include "common/testing/process_tmp_dir.hpp"

namespace zv::system {
namespace {

// Unsigned 64-bit, so products such as 4096 * kMiB do not overflow an int.
constexpr uint64_t kMiB = uint64_t(1) << 20;

void write(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// Points the reader at a folder of fake files for the length of one test. A file the test does not
// write counts as unreadable.
class MemoryStatusFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests do not read each other's files.
    root_ = testing_tmp::process_tmp_dir("memory_status/" + std::string(
        ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    files_.meminfo = root_ + "/meminfo";
    files_.self_cgroup = root_ + "/self_cgroup";
    files_.cgroup_mount = root_ + "/cgroup";
    testing_set_memory_status_files(files_);
  }
  // The override is process-wide, so it has to be lifted before other tests run.
  void TearDown() override { testing_set_memory_status_files(std::nullopt); }
  void meminfo_kib(uint64_t kib) {
    write(files_.meminfo, "MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:   " + std::to_string(kib) +
                              " kB\nBuffers: 5 kB\n");
  }
  // The path is relative to the fake mount; an empty one writes into the mount itself, which
  // stands for the root group.
  void group(const std::string& path, const std::string& max, const std::string& current) {
    write(files_.cgroup_mount + path + "/memory.max", max + "\n");
    write(files_.cgroup_mount + path + "/memory.current", current + "\n");
  }
  std::string root_;
  MemoryStatusFiles files_;
};

TEST(MemoryStatusParsing, MemAvailableAndCgroupRoom) {
  EXPECT_EQ(meminfo_available_bytes("MemTotal: 10 kB\nMemAvailable:  2048 kB\n"), 2048u * 1024);
  EXPECT_EQ(meminfo_available_bytes("MemTotal: 10 kB\nMemFree: 5 kB\n"), std::nullopt);
  EXPECT_EQ(cgroup_room_bytes("1000\n", "400\n"), 600u);
  EXPECT_EQ(cgroup_room_bytes("400", "1000"), 0u);  // at or over its limit
  EXPECT_EQ(cgroup_room_bytes("max\n", "400"), std::nullopt);
  EXPECT_EQ(cgroup_room_bytes("", "400"), std::nullopt);
}

TEST_F(MemoryStatusFilesTest, WithoutACgroupLimitMemAvailableIsTheAnswer) {
  meminfo_kib(3 * 1024 * 1024);
  write(files_.self_cgroup, "0::/user.slice/app\n");
  group("/user.slice/app", "max", "12345");
  // 3 * 1024 * 1024 KiB is 3072 MiB; the "max" group gives no room to compare it with.
  EXPECT_EQ(available_physical_memory(), 3 * 1024 * kMiB);
}

TEST_F(MemoryStatusFilesTest, TheTightestLimitOfTheGroupAndItsAncestorsLowersIt) {
  meminfo_kib(8 * 1024 * 1024);
  // The v1 line comes first to show that it is passed over in favour of the "0::" one.
  write(files_.self_cgroup, "12:cpu:/old\n0::/box/app\n");
  group("/box/app", std::to_string(4096 * kMiB), std::to_string(1024 * kMiB));  // 3 GiB room
  group("/box", std::to_string(2048 * kMiB), std::to_string(1536 * kMiB));      // 512 MiB room
  // The parent's 512 MiB is below both the group's own 3072 MiB and the machine's 8192 MiB.
  EXPECT_EQ(available_physical_memory(), 512 * kMiB);
}

TEST_F(MemoryStatusFilesTest, AProcessAtTheRootReadsTheMountsOwnFiles) {
  meminfo_kib(8 * 1024 * 1024);
  write(files_.self_cgroup, "0::/\n");
  group("", std::to_string(1000 * kMiB), std::to_string(250 * kMiB));
  EXPECT_EQ(available_physical_memory(), 750 * kMiB);
}

TEST_F(MemoryStatusFilesTest, UnreadableFiguresAreUnknownOrLeftOut) {
  EXPECT_EQ(available_physical_memory(), 0u);  // nothing readable at all
  write(files_.self_cgroup, "0::/a\n");
  group("/a", std::to_string(700 * kMiB), std::to_string(200 * kMiB));
  EXPECT_EQ(available_physical_memory(), 500 * kMiB);  // the limit without a meminfo
  meminfo_kib(1024 * 1024);
  // The files of /a still exist, but without a "0::" line no group is looked up, so their 500 MiB
  // no longer counts.
  write(files_.self_cgroup, "1:memory:/v1-only\n");
  EXPECT_EQ(available_physical_memory(), 1024 * kMiB);  // only v1 hierarchies
}

TEST(MemoryStatusParsing, AForcedLimitLeavesItLessWhatTheProcessHolds) {
  EXPECT_EQ(forced_limit_room("2048", 500 * kMiB), 1548 * kMiB);
  EXPECT_EQ(forced_limit_room(" 100\n", 300 * kMiB), 1u);  // already over it, yet not "unknown"
  // The last text exceeds 64 bits and "0" is no limit at all; the others are not plain whole
  // numbers.
  for (const char* refused : {"", "0", "-5", "2g", "1.5", "99999999999999999999"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(forced_limit_room(refused, 0), std::nullopt);
  }
}

TEST_F(MemoryStatusFilesTest, AForcedLimitCapsTheFigureAsAGroupLimitWould) {
  meminfo_kib(8 * 1024 * 1024);
  write(files_.self_cgroup, "0::/a\n");
  group("/a", std::to_string(4096 * kMiB), std::to_string(0));
  ::setenv("ZV_MEMORY_LIMIT_MB", "1024", 1);
  // Read into a variable so that the environment is restored before any check, and the last check
  // sees no cap.
  const uint64_t capped = available_physical_memory();
  ::unsetenv("ZV_MEMORY_LIMIT_MB");
  // This test program's own resident memory comes off the forced limit.
  EXPECT_LT(capped, 1024 * kMiB);
  // The group's room is 4096 MiB, so a figure below 1024 MiB can only come from the forced limit.
  EXPECT_GT(capped, 0u);
  EXPECT_EQ(available_physical_memory(), 4096 * kMiB);
}

}  // namespace
}  // namespace zv::system
