#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/parallel/parallel_prefault.hpp"
#include "zorvik/bridge/wire_codec.hpp"

namespace zv::bridge {

// Leaves the bytes a message grows by as they come: the writer fills every
// one it hands on, and zeroing a large reply first touches each page twice.
template <typename T>
struct UnfilledAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  UnfilledAllocator() = default;
  template <typename U>
  UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};

// One message as it is posted: action byte, then payload.
using Message = std::vector<std::uint8_t, UnfilledAllocator<std::uint8_t>>;

// Builds one message in a growable byte array.
class WireWriter : public wire::Writer {
 public:
  WireWriter() = default;
  explicit WireWriter(std::uint8_t action) { u8(action); }
  WireWriter(WireWriter&&) = default;

  Message take() && {
    out_.resize(size_);
    return std::move(out_);
  }

 private:
  void grow(std::size_t needed) override {
    const std::size_t had = out_.size();
    out_.resize(std::max({needed, out_.size() * 2, std::size_t{16}}));
    // A reply of megabytes (a preview's picture) is then copied in at memory
    // speed, its fresh pages faulted in on the pool instead of one by one.
    prefault_in_parallel(out_.data() + had, out_.size() - had);
    data_ = out_.data();
    capacity_ = out_.size();
  }

  Message out_;
};

}  // namespace zv::bridge
