#pragma once

// One ONNX session behind one lock. Shared by the registry and every model
// handle; a rebuild swaps the session in place so all holders see it.

#include <memory>

#include "common/inference/onnx_session.hpp"
#include "common/inference/poison_mutex.hpp"

namespace zv {

class SessionSlot {
 public:
  explicit SessionSlot(std::unique_ptr<OnnxSession> session) : session_(std::move(session)) {}

  class Guard {
   public:
    OnnxSession& session() { return *slot_->session_; }
    OnnxSession* operator->() { return slot_->session_.get(); }

   private:
    friend class SessionSlot;
    Guard(SessionSlot* slot, PoisonMutex::Guard lock) : slot_(slot), lock_(std::move(lock)) {}
    SessionSlot* slot_;
    PoisonMutex::Guard lock_;
  };

  // Held for one run. A slot whose earlier holder failed is used anyway,
  // with a warning at every lock.
  Guard lock();
  // Drops the old session and moves the new one in, under the lock.
  void replace(std::unique_ptr<OnnxSession> session);

  PoisonMutex& mutex_for_testing() { return mu_; }

 private:
  PoisonMutex mu_;
  std::unique_ptr<OnnxSession> session_;
};

using SlotPtr = std::shared_ptr<SessionSlot>;

namespace onnx_runtime {
inline SessionSlot::Guard lock_session_slot(SessionSlot& slot) { return slot.lock(); }
inline void replace_session(SessionSlot& slot, std::unique_ptr<OnnxSession> session) {
  slot.replace(std::move(session));
}
}  // namespace onnx_runtime

}  // namespace zv
