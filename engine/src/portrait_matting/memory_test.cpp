// The matting memory guard: the budget examples, the two refusals and the
// guard reading this machine through the shared memory reader.
#include "portrait_matting/memory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/log/log_capture.hpp"
#include "common/system/memory_status.hpp"
#include "common/system/system_info.hpp"
#include "common/testing/process_tmp_dir.hpp"

namespace zv::portrait_matting {
namespace {

// Typed as uint64_t before the shift, so products such as 64 * kGiB are computed in 64 bits and
// compare exactly with the byte figures.
constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kGiB = uint64_t(1) << 30;

// Installs fixed facts for one scope. The reader holds its own copy of f, so it stays valid after
// the constructor returns. The destructor installs an empty reader, which brings back the
// machine's figures and not an earlier override, so two overrides must not overlap.
struct FactsOverride {
  explicit FactsOverride(MattingMemoryFacts f) { testing_set_memory_facts([f] { return f; }); }
  ~FactsOverride() { testing_set_memory_facts({}); }
};

TEST(MattingMemoryBudget, TheWorkedExamplesHold) {
  // Each row goes straight into the pure function, so no reader is installed. Traced: 0.55 of 10
  // GiB is 5,905,580,032 bytes; 1 GiB less a reserve of 800 MiB leaves 224 MiB, or 234,881,024;
  // 900 MiB free would leave too little, so the 128 MiB floor is returned.
  struct Case {
    const char* what;
    MattingMemoryFacts facts;
    uint64_t budget;
  } cases[] = {
      {"16 GiB, 10 GiB free, GPU on: the share of the free memory", {10 * kGiB, 16 * kGiB, true}, 5'905'580'032},
      {"the same with GPU off: the larger reserve does not bind", {10 * kGiB, 16 * kGiB, false}, 5'905'580'032},
      {"8 GiB, 1 GiB free: tight, usable above the reserve floor", {1 * kGiB, 8 * kGiB, true}, 234'881'024},
      {"nothing known", {0, 0, true}, 512 * kMiB},
      {"free unknown: the share of the total", {0, 16 * kGiB, true}, 9'448'928'051},
      {"tight and usable below the floor", {900 * kMiB, 4 * kGiB, true}, 128 * kMiB},
      {"32 GiB machine, 30 GiB free: share 0.65 of the total caps nothing", {30 * kGiB, 32 * kGiB, true},
       uint64_t(0.55 * double(30 * kGiB))},
      {"free above total (figures read apart): M is the larger", {12 * kGiB, 8 * kGiB, true},
       uint64_t(0.55 * double(8 * kGiB))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(matting_memory_budget_for(c.facts), c.budget);
  }
}

TEST(MattingMemoryGuard, ZeroSideIsRefusedBeforeAnyFigureIsRead) {
  int reads = 0;
  // The reader captures the local counter by reference, so it has to be removed before this test
  // returns. That happens ahead of the first ASSERT, which would leave the function early on
  // failure.
  testing_set_memory_facts([&] {
    ++reads;
    return MattingMemoryFacts{};
  });
  const Status s = check_matting_memory(0, 480);
  testing_set_memory_facts({});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), "无效图片尺寸: 0x480");
  EXPECT_EQ(reads, 0);
}

TEST(MattingMemoryGuard, PeakEqualToTheBudgetPassesOneByteMoreIsRefusedWithTheCode) {
  // 4000 x 3000 at 56 bytes: 672,000,000; a budget of exactly that passes.
  ASSERT_EQ(matting_peak_bytes(4000, 3000), 4000ull * 3000 * kPeakBytesPerPixel);
  // The boundary is built backwards: free memory is set to peak plus reserve, 672,000,000 +
  // 838,860,800 = 1,510,860,800 bytes. The 0.55 share of that is about 831 million, above the
  // peak, so the reserve rule decides the budget.
  const uint64_t peak = matting_peak_bytes(4000, 3000);
  // The tight case returns the usable memory above the reserve: pick free
  // memory so that it is the peak.
  const uint64_t reserve = 800 * kMiB;
  {
    // The inner block ends this override before the next one is installed. Without it, the budget
    // line below would still be at the first figure when the second case begins.
    FactsOverride f({peak + reserve, 8 * kGiB, true});
    ASSERT_EQ(matting_memory_budget(), peak);
    EXPECT_TRUE(check_matting_memory(4000, 3000).ok());
  }
  // One byte less of free memory makes the budget one byte less than the peak, which is the
  // smallest possible refusal.
  FactsOverride f({peak + reserve - 1, 8 * kGiB, true});
  log::testing::ScopedCapture logs;
  const Status s = check_matting_memory(4000, 3000);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code, kInsufficientMemoryCode);
  EXPECT_EQ(s.message(), "PORTRAIT_MATTING_INSUFFICIENT_MEMORY: size=4000x3000 peak_bytes=" + std::to_string(peak) +
                             " budget_bytes=" + std::to_string(peak - 1) +
                             " available_bytes=" + std::to_string(peak + reserve - 1));
  // The log text shifts each figure right by 20 bits, so peak and budget both print as 640MB here
  // and the free memory as 1440MB. Only the byte counts in the error message show the difference
  // of one.
  EXPECT_EQ(logs.count(log::Level::Warn, "人像抠图跳过: 4000x3000 预估峰值 " + std::to_string(peak >> 20) +
                                              "MB > 安全预算 " + std::to_string((peak - 1) >> 20) + "MB (可用 " +
                                              std::to_string((peak + reserve - 1) >> 20) + "MB)"),
            1u);
}

// The product of the two sides alone still fits in 64 bits (2^64 - 2^33 + 1); it is the factor of
// 56 that overflows. A wrapped product could come out small enough to pass, so the check is
// repeated against a 64 GiB machine.
TEST(MattingMemoryGuard, PeakSaturatesInsteadOfWrapping) {
  EXPECT_EQ(matting_peak_bytes(UINT32_MAX, UINT32_MAX), UINT64_MAX);
  FactsOverride f({64 * kGiB, 64 * kGiB, true});
  EXPECT_FALSE(check_matting_memory(UINT32_MAX, UINT32_MAX).ok());
}

// The guard on this machine reads the shared reader: a cgroup limit well
// below what the kernel reports free refuses a photo the free memory alone
// would let through.
TEST(MattingMemoryGuard, ACgroupLimitLowersTheBudgetOfThisMachine) {
  const std::string root = testing_tmp::process_tmp_dir("matting_memory_cgroup");
  const auto write = [](const std::string& p, const std::string& t) {
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p) << t;
  };
  // /proc/meminfo counts in kB, so 64 * 1024 * 1024 kB stands for 64 GiB free.
  write(root + "/meminfo", "MemAvailable: " + std::to_string(64ull * 1024 * 1024) + " kB\n");
  // The cgroup v2 form of the line: the path after "0::" is looked up under the cgroup root, hence
  // the files in cgroup/job.
  write(root + "/self_cgroup", "0::/job\n");
  write(root + "/cgroup/job/memory.max", std::to_string(1200 * kMiB) + "\n");
  write(root + "/cgroup/job/memory.current", std::to_string(100 * kMiB) + "\n");
  system::testing_set_memory_status_files(system::MemoryStatusFiles{root + "/meminfo", root + "/self_cgroup",
                                                                    root + "/cgroup"});
  // The limit less what is already used, 1200 - 100 = 1100 MiB, wins over the 64 GiB from meminfo.
  EXPECT_EQ(matting_available_memory(), 1100 * kMiB);
  const Status refused = check_matting_memory(6000, 4000);  // 1.25 GiB of peak
  // The file override is process-wide, so it is lifted before the assertions; a failing ASSERT
  // would otherwise leave later tests reading these files.
  system::testing_set_memory_status_files(std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find("available_bytes=" + std::to_string(1100 * kMiB)), std::string::npos)
      << refused.message();
}

}  // namespace
}  // namespace zv::portrait_matting
