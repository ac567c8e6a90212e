// Wire records written into memory, for tests that build an engine reply or
// compare encodings outside a call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zorvik/bridge/wire_codec.hpp"

namespace zv::testing_support {

// Grows to the larger of twice its length and what is needed.
class WireBytesWriter : public zv::wire::Writer {
 public:
  // The bytes written so far.
  std::vector<uint8_t> bytes() const { return {out_.begin(), out_.begin() + std::ptrdiff_t(size_)}; }

 private:
  void grow(std::size_t needed) override {
    out_.resize(std::max(needed, out_.size() * 2));
    data_ = out_.data();
    capacity_ = out_.size();
  }
  std::vector<uint8_t> out_;
};

}  // namespace zv::testing_support
