/*
 * Sizes the memory and threads for parallel image decoding and admits images against that budget.
 * Machine facts become a plan; its byte budget is meant as the capacity of a shared DecodeBudget,
 * from which a worker acquires an image's estimated bytes. The permit it receives returns the
 * bytes on release or destruction. One mutex guards the budget's counters, and its capacity can be
 * lowered but not raised.
 */
#include "face_cluster/preprocess_budget.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <thread>

#include "common/image/image_decode.hpp"
#include "common/log/log.hpp"
#include "common/system/memory_status.hpp"
#include "common/system/system_flags.hpp"
#include "common/system/system_info.hpp"
#include "face_cluster/task_registry.hpp"

namespace zv::face_cluster::preprocess_budget {

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kGiB = uint64_t(1) << 30;
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// Converting a double outside the range of uint64_t is undefined, so NaN, zero and negatives
// become 0 and values from 2^64 up become the maximum.
uint64_t saturating(double v) {
  if (!(v > 0)) return 0;
  if (v >= 18446744073709551615.0) return kMax;
  return uint64_t(v);
}

uint64_t sub0(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// An empty function means the real machine is read.
std::function<MachineFacts()>& reader() {
  static std::function<MachineFacts()> r;
  return r;
}

}  // namespace

uint64_t pool_threads(bool gpu, unsigned logical, unsigned physical) {
  const uint64_t l = std::max(1u, logical), p = std::max(1u, physical);
  // With 16 logical and 8 physical processors the CPU route gives 8, with 8 and 8 it gives 4, and
  // with 1 and 1 the floor gives 1.
  const uint64_t t = gpu ? l : (p < l ? l - p : std::max<uint64_t>(1, p / 2));
  return std::min<uint64_t>(t, 16);
}

DecodePlan plan_for(const MachineFacts& f) {
  DecodePlan plan;
  plan.available_bytes = f.available_bytes;
  plan.total_bytes = f.total_bytes;
  plan.decode_threads = pool_threads(f.gpu, f.logical, f.physical);
  // Either figure may be 0 for unknown; the larger stands in for the machine's size.
  const uint64_t mem = std::max(f.total_bytes, f.available_bytes);
  if (mem == 0) {
    plan.budget_bytes = kGiB;
    return plan;
  }
  // Example without GPU, 16 GiB total and 8 GiB available: base is about 1638 MiB and extra stops
  // at 2000, so the reserve is about 3638 MiB. The cap of 55 % is about 9011 MiB, leaving 5372
  // under it, while available memory leaves 4553. The smaller, 4553 MiB, is the budget.
  const uint64_t base = std::min(std::max(saturating(0.1 * double(mem)), 1200 * kMiB), 4096 * kMiB);
  const uint64_t extra = f.gpu ? std::min(mem / 5, 700 * kMiB)
                               : std::min(std::max(saturating(0.28 * double(mem)), 900 * kMiB), 2000 * kMiB);
  const uint64_t reserve = base + extra;
  const double gib = double(mem) / double(kGiB);
  const double factor = gib <= 8 ? 0.45 : gib <= 16 ? 0.55 : 0.68;
  const uint64_t cap = saturating(factor * double(f.total_bytes));
  const uint64_t head_cap = sub0(cap, reserve), head_free = sub0(f.available_bytes, reserve);
  const auto clamp = [](uint64_t x) { return std::min(std::max(x, 512 * kMiB), 64 * kGiB); };
  // Unknown available memory leaves only the share of the total to go by.
  if (f.available_bytes == 0) {
    plan.budget_bytes = clamp(head_cap);
  } else if (f.available_bytes < reserve + 512 * kMiB) {
    // Memory is tight: the usual 512 MiB minimum would be too much, so the floor drops to 256 MiB.
    plan.budget_bytes = std::max(head_free, 256 * kMiB);
  } else {
    // A small or unknown total can put the cap below the reserve; its headroom would then be 0, so
    // free memory alone decides.
    plan.budget_bytes = clamp(cap <= reserve ? head_free : std::min(head_cap, head_free));
  }
  plan.reserve_bytes = reserve;
  return plan;
}

MachineFacts read_machine() {
  if (reader()) return reader()();
  MachineFacts f;
  f.gpu = system::onnx_gpu_enabled();
  f.available_bytes = system::available_physical_memory();
  f.total_bytes = system::total_physical_memory();
  f.logical = system::logical_processor_count();
  f.physical = system::physical_core_count();
  return f;
}

void testing_set_machine_reader(std::function<MachineFacts()> r) { reader() = std::move(r); }

DecodePlan plan_parallel_decode() {
  const MachineFacts facts = read_machine();
  const DecodePlan plan = plan_for(facts);
  std::ostringstream line;
  line << "并行解码资源: 预算=" << (plan.budget_bytes >> 20) << "MiB 预留=" << (plan.reserve_bytes >> 20)
       << "MiB 可用=" << (plan.available_bytes >> 20) << "MiB 总量=" << (plan.total_bytes >> 20)
       << "MiB 解码线程=" << plan.decode_threads << " GPU=" << (facts.gpu ? "true" : "false");
  log::info(kLogTarget, line.str());
  return plan;
}

uint64_t estimate_decode_bytes(const std::string& path) {
  if (auto dims = image_utils::image_dimensions(path); dims.ok()) {
    const uint64_t px = uint64_t(dims->first) * dims->second;
    // Saturates instead of wrapping, which would make a huge image look small.
    return px > kMax / 20 ? kMax : px * 20;
  }
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  // An unreadable file is estimated at 0 bytes, and acquire then hands out an empty permit without
  // waiting.
  if (ec) return 0;
  return size >= (uint64_t(1) << 61) ? kMax : size * 8;
}

DecodePermit& DecodePermit::operator=(DecodePermit&& o) noexcept {
  if (this != &o) {
    // Returns the bytes already held before taking over the other permit's, or they would stay
    // counted as used.
    release();
    budget_ = std::move(o.budget_);
    bytes_ = std::exchange(o.bytes_, 0);
  }
  return *this;
}

// Can be called repeatedly: the fields are cleared, so the destructor gives nothing back a second
// time.
void DecodePermit::release() {
  if (budget_ && bytes_ > 0) budget_->give_back(bytes_);
  budget_.reset();
  bytes_ = 0;
}

std::optional<DecodePermit> DecodeBudget::acquire(uint64_t bytes, bool stop_on_cancel, uint64_t task_id) {
  if (bytes == 0) return DecodePermit();
  bool registered = false;
  for (;;) {
    // Tested before each attempt and outside the lock, so a cancelled task is refused even when
    // there is room.
    if (stop_on_cancel && service::is_task_cancelled(task_id)) {
      if (registered) {
        std::lock_guard<std::mutex> l(mu_);
        // Withdraws this request's claim; a count left behind would block ordinary requests for
        // good.
        if (oversize_waiting_ > 0) --oversize_waiting_;
      }
      return std::nullopt;
    }
    {
      std::lock_guard<std::mutex> l(mu_);
      if (bytes > capacity_) {
        if (!registered) {
          // Counted once per request, however often it polls. The count holds back ordinary
          // requests so that the bytes in use can drain to zero. As the capacity never rises, a
          // counted request stays in this branch.
          registered = true;
          ++oversize_waiting_;
        }
        if (used_ == 0) {
          used_ = bytes;
          if (oversize_waiting_ > 0) --oversize_waiting_;
          return DecodePermit(shared_from_this(), bytes);
        }
      } else if (oversize_waiting_ == 0 && used_ + bytes <= capacity_) {
        used_ += bytes;
        return DecodePermit(shared_from_this(), bytes);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void DecodeBudget::give_back(uint64_t bytes) {
  std::lock_guard<std::mutex> l(mu_);
  used_ = sub0(used_, bytes);
}

void DecodeBudget::lower_capacity(uint64_t budget) {
  std::lock_guard<std::mutex> l(mu_);
  // Permits already given out are kept, so the bytes in use may exceed the new capacity until
  // enough are returned.
  capacity_ = std::min(capacity_, budget);
}

uint64_t DecodeBudget::used() const {
  std::lock_guard<std::mutex> l(mu_);
  return used_;
}

uint64_t DecodeBudget::capacity() const {
  std::lock_guard<std::mutex> l(mu_);
  return capacity_;
}

// More free memory than before has no effect; only a smaller plan changes the budget.
void refresh_decode_budget(DecodeBudget& budget) { budget.lower_capacity(plan_for(read_machine()).budget_bytes); }

}  // namespace zv::face_cluster::preprocess_budget
