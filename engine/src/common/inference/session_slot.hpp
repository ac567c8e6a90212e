#pragma once

// One ONNX session behind one gate. Shared by the registry and every model
// handle; a rebuild swaps the session in place so all holders see it.
// A slot lets up to `runs_at_once` runs go side by side on a CPU session
// (the runtime's CPU runs are safe from several threads); a GPU session
// runs one at a time, and a swap waits until no run holds the session.

#include <condition_variable>
#include <memory>
#include <mutex>

#include "common/inference/onnx_session.hpp"

namespace zv {

class SessionSlot {
 public:
  explicit SessionSlot(std::unique_ptr<OnnxSession> session, unsigned runs_at_once = 1);

  class Guard {
   public:
    Guard(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard();
    OnnxSession& session() { return *session_; }
    OnnxSession* operator->() { return session_; }

   private:
    friend class SessionSlot;
    Guard(SessionSlot* slot, OnnxSession* session);
    SessionSlot* slot_;
    OnnxSession* session_;
    int exceptions_;
  };

  // Held for one run. A slot whose earlier holder failed is used anyway,
  // with a warning at every lock.
  Guard lock();
  // Drops the old session and moves the new one in once no run holds it;
  // runs asked for meanwhile wait for the new one.
  void replace(std::unique_ptr<OnnxSession> session);

  // As the slot was made; a GPU session is held to one whatever it says.
  unsigned runs_at_once() const { return runs_at_once_; }
  // How many runs hold the session now.
  unsigned running() const;
  void mark_poisoned_for_testing();

 private:
  // Under mu_.
  unsigned width() const;
  void release(bool failed);

  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::unique_ptr<OnnxSession> session_;
  const unsigned runs_at_once_;
  unsigned running_ = 0;
  unsigned replacing_ = 0;
  bool poisoned_ = false;
};

using SlotPtr = std::shared_ptr<SessionSlot>;

namespace onnx_runtime {
inline SessionSlot::Guard lock_session_slot(SessionSlot& slot) { return slot.lock(); }
inline void replace_session(SessionSlot& slot, std::unique_ptr<OnnxSession> session) {
  slot.replace(std::move(session));
}
}  // namespace onnx_runtime

}  // namespace zv
