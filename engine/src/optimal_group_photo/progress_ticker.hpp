#pragma once

// Keeps a photo's progress moving while a long blocking step runs (decoding,
// RAW development, detection), without touching the step itself.

#include <atomic>
#include <functional>
#include <thread>

namespace zv::optimal_group_photo {

// Reports a local fraction every 80 ms: start + span × min(1 − e^(−t / 2.2), 0.94).
class ProgressTicker {
 public:
  using Report = std::function<void(double fraction)>;

  ProgressTicker(Report report, double start, double span);
  // Stops and waits, so nothing is reported after the owner's end value.
  ~ProgressTicker();
  ProgressTicker(const ProgressTicker&) = delete;
  ProgressTicker& operator=(const ProgressTicker&) = delete;

  void stop();

  // The value reported after `seconds` of ticking.
  static double value_at(double start, double span, double seconds);

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace zv::optimal_group_photo
