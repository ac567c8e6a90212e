#include "bridge/call_buffer.hpp"

#include "bridge/byte_buffer.hpp"

namespace zv::bridge {
namespace {

struct LentCallBuffer {
  LentCallBuffer(std::uint8_t* d, std::int32_t n) : data(d), capacity(n) {}
  ~LentCallBuffer() { byte_buffer_free(data, capacity); }
  LentCallBuffer(const LentCallBuffer&) = delete;
  LentCallBuffer& operator=(const LentCallBuffer&) = delete;
  std::uint8_t* data;
  std::int32_t capacity;
};

}  // namespace

void CallBuffer::release() {
  byte_buffer_free(data_, capacity_);
  data_ = nullptr;
  lent_.reset();
}

std::shared_ptr<const void> CallBuffer::lend() {
  if (lent_ == nullptr && data_ != nullptr) {
    // The holder is made before the buffer changes hands: a failed
    // allocation leaves it with this owner.
    lent_ = std::make_shared<const LentCallBuffer>(data_, capacity_);
    data_ = nullptr;
  }
  return lent_;
}

}  // namespace zv::bridge
