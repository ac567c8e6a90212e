#pragma once

// How many bytes of decoded pixels a face batch may hold at once, and the
// shared admission of images by their estimated decode size.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace zv::face_cluster::preprocess_budget {

inline constexpr const char* kLogTarget = "zorvik_ai_native::face_cluster::preprocess_budget";

// What the machine reports; tests hand in their own.
struct MachineFacts {
  bool gpu = false;
  uint64_t available_bytes = 0;  // 0 when unknown
  uint64_t total_bytes = 0;      // 0 when unknown
  unsigned logical = 1;
  unsigned physical = 1;  // the logical count when unknown
};

struct DecodePlan {
  uint64_t budget_bytes = 0;
  uint64_t reserve_bytes = 0;
  uint64_t decode_threads = 1;
  uint64_t available_bytes = 0;
  uint64_t total_bytes = 0;
};

// The plan for these facts; pure.
DecodePlan plan_for(const MachineFacts& facts);
// Decode threads: with GPU the logical count, else logical - physical when
// there are more logical than physical processors, else physical / 2; 1..16.
uint64_t pool_threads(bool gpu, unsigned logical, unsigned physical);

// This machine now (/proc/meminfo, the core counts, the GPU switch).
MachineFacts read_machine();
// Tests only: replaces read_machine (an empty function restores it).
void testing_set_machine_reader(std::function<MachineFacts()> reader);

// Plans from this machine and logs the plan.
DecodePlan plan_parallel_decode();

// width x height x 20 from the header; else the file size x 8; else 0.
uint64_t estimate_decode_bytes(const std::string& path);

class DecodeBudget;

// A held admission; gives its bytes back when it ends.
class DecodePermit {
 public:
  DecodePermit() = default;
  DecodePermit(std::shared_ptr<DecodeBudget> budget, uint64_t bytes) : budget_(std::move(budget)), bytes_(bytes) {}
  DecodePermit(DecodePermit&& o) noexcept : budget_(std::move(o.budget_)), bytes_(std::exchange(o.bytes_, 0)) {}
  DecodePermit& operator=(DecodePermit&& o) noexcept;
  ~DecodePermit() { release(); }
  void release();

 private:
  std::shared_ptr<DecodeBudget> budget_;
  uint64_t bytes_ = 0;
};

class DecodeBudget : public std::enable_shared_from_this<DecodeBudget> {
 public:
  explicit DecodeBudget(uint64_t capacity) : capacity_(capacity) {}

  // Blocks (polling every 2 ms) until admitted. A request above the capacity
  // waits until nothing is in flight and then runs alone; while one waits,
  // no ordinary request is admitted. With stop_on_cancel, gives up (none)
  // once the task is cancelled.
  std::optional<DecodePermit> acquire(uint64_t bytes, bool stop_on_cancel = false, uint64_t task_id = 0);
  // Lowers the capacity to `budget` when that is smaller.
  void lower_capacity(uint64_t budget);

  uint64_t used() const;
  uint64_t capacity() const;

 private:
  friend class DecodePermit;
  void give_back(uint64_t bytes);

  mutable std::mutex mu_;
  uint64_t used_ = 0;
  uint64_t capacity_;
  uint32_t oversize_waiting_ = 0;
};

// Plans afresh and lowers the budget's capacity to the new budget.
void refresh_decode_budget(DecodeBudget& budget);

}  // namespace zv::face_cluster::preprocess_budget
