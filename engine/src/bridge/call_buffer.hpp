#pragma once

#include <cstdint>
#include <memory>

namespace zv::bridge {

// A call's argument buffer, freed exactly once on every path: when its owner
// lets go of it, or, once it was lent to views of its bytes, when the last
// of them goes.
class CallBuffer {
 public:
  CallBuffer(std::uint8_t* data, std::int32_t capacity) : data_(data), capacity_(capacity) {}
  ~CallBuffer() { release(); }
  CallBuffer(const CallBuffer&) = delete;
  CallBuffer& operator=(const CallBuffer&) = delete;

  // Frees the buffer now, unless views of it hold it.
  void release();

  // A share in the buffer for a view of its bytes.
  std::shared_ptr<const void> lend();

 private:
  std::uint8_t* data_;
  std::int32_t capacity_;
  std::shared_ptr<const void> lent_;
};

}  // namespace zv::bridge
