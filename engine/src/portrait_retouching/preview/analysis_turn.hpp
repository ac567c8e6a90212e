#pragma once

// One photo's analysis at a time, among the preview sessions' openings and
// the exports. Two at once (a jump while the photo left is still analysed, a
// photo opened ahead while the shown one opens, a thumbnail rebuilt meanwhile)
// held both analyses' networks and results, some 400 MiB over the sessions'
// budget, and shared the cores, so the photo asked for came no sooner. The
// opening begun last goes first, being the photo the user asked for last;
// exports (opening 0) go when no opening waits.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

namespace zv::retouch_preview {

class AnalysisTurn {
 public:
  // The turn while it lives; empty when the opening stopped while it waited.
  class Held {
   public:
    Held() = default;
    Held(Held&& other) noexcept : turn_(other.turn_) { other.turn_ = nullptr; }
    Held& operator=(Held&& other) noexcept;
    ~Held();
    explicit operator bool() const { return turn_ != nullptr; }

   private:
    friend class AnalysisTurn;
    explicit Held(AnalysisTurn* turn) : turn_(turn) {}
    AnalysisTurn* turn_ = nullptr;
  };

  static AnalysisTurn& instance();

  // Waits until no analysis runs and no later `opening` waits; `stopped` is
  // asked every few milliseconds meanwhile, and when it says so the opening
  // leaves the queue with an empty Held.
  Held take(uint64_t opening, const std::function<bool()>& stopped);

 private:
  void give();

  std::mutex mu_;
  std::condition_variable cv_;
  std::multiset<uint64_t> waiting_;
  bool busy_ = false;
};

}  // namespace zv::retouch_preview
