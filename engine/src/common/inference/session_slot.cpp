#include "common/inference/session_slot.hpp"

#include "common/log/log.hpp"

namespace zv {

SessionSlot::Guard SessionSlot::lock() {
  PoisonMutex::Guard g = mu_.lock();
  if (mu_.poisoned()) log::warn("zorvik_ai_native::common::onnx_runtime", "[onnx] SessionSlot 锁已中毒，恢复后继续");
  return Guard(this, std::move(g));
}

void SessionSlot::replace(std::unique_ptr<OnnxSession> session) {
  Guard g = lock();
  session_ = std::move(session);
}

}  // namespace zv
