#pragma once

// A stage thread of one photo: runs its body on a plain thread and keeps its
// return value, or the text of the exception that ended it (a panic). join()
// waits for it. A StageThread dropped without join() lets its thread end by
// itself, so the body must own what it uses (shared references, channel
// ends), never pointers into the starting frame.
//
//   StageThread<double> crop([ctx = std::move(ctx)]() mutable { return crop_dispatcher(std::move(ctx)); });
//   auto wall = crop.join();  // the value, or the panic text as error

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "common/result.hpp"
#include "common/system/panic_text.hpp"

namespace zv::optimal_group_photo {

template <typename T>
class StageThread {
 public:
  // Throws std::system_error when no thread can be started.
  template <typename Body>
  explicit StageThread(Body body) : outcome_(std::make_shared<std::optional<Result<T>>>()) {
    thread_ = std::thread([outcome = outcome_, body = std::move(body)]() mutable {
      try {
        outcome->emplace(body());
      } catch (...) {
        outcome->emplace(make_error(system::panic_payload_text(std::current_exception())));
      }
    });
  }
  ~StageThread() {
    if (thread_.joinable()) thread_.detach();
  }
  StageThread(StageThread&&) noexcept = default;
  StageThread(const StageThread&) = delete;
  StageThread& operator=(const StageThread&) = delete;

  // Waits for the body; its value, or an error holding the panic text.
  Result<T> join() {
    if (thread_.joinable()) thread_.join();
    return std::move(**outcome_);
  }

 private:
  std::shared_ptr<std::optional<Result<T>>> outcome_;
  std::thread thread_;
};

}  // namespace zv::optimal_group_photo
