#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zorvik/bridge/wire_codec.hpp"

namespace zv::bridge {

// One message as it is posted: action byte, then payload.
using Message = std::vector<std::uint8_t>;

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
    out_.resize(std::max({needed, out_.size() * 2, std::size_t{16}}));
    data_ = out_.data();
    capacity_ = out_.size();
  }

  Message out_;
};

}  // namespace zv::bridge
