#include "bridge/arg_reader.hpp"

#include <string>

#include "bridge/float_array_pool.hpp"
#include "bridge/utf8.hpp"
#include "bridge/wire_fault.hpp"

namespace zv::bridge {

ArgReader::ArgReader(const std::uint8_t* data, std::int32_t capacity, std::int32_t written)
    : data_(data),
      capacity_(capacity > 0 ? static_cast<std::size_t>(capacity) : 0),
      written_(written > 0 ? static_cast<std::size_t>(written) : 0) {}

void ArgReader::need(std::size_t n) {
  if (n > capacity_ - pos_) {
    const std::size_t at = pos_;
    pos_ = capacity_;
    throw WireFault("argument buffer too short: " + std::to_string(n) + " bytes needed at offset " +
                    std::to_string(at) + " of " + std::to_string(capacity_));
  }
}

std::uint8_t ArgReader::u8() {
  need(1);
  return data_[pos_++];
}

std::pair<float, float> ArgReader::f32_pair() {
  const float x = f32();
  const float y = f32();
  return {x, y};
}

std::string ArgReader::string() {
  const std::int32_t n = i32();
  if (n <= 0) return {};
  need(static_cast<std::size_t>(n));
  std::string out(reinterpret_cast<const char*>(data_ + pos_), static_cast<std::size_t>(n));
  pos_ += out.size();
  if (!is_valid_utf8(out)) throw WireFault("argument text is not valid UTF-8");
  return out;
}

std::vector<std::uint8_t> ArgReader::bytes() {
  const std::int32_t n = i32();
  if (n <= 0) return {};
  need(static_cast<std::size_t>(n));
  std::vector<std::uint8_t> out(data_ + pos_, data_ + pos_ + n);
  pos_ += out.size();
  return out;
}

StreamSink ArgReader::sink() { return StreamSink(parse_sink_port(string())); }

FloatArray2D ArgReader::take_float_array() { return FloatArrayPool::instance().take(u64()); }

void ArgReader::finish() const {
  if (pos_ != written_) {
    throw WireFault("argument buffer not consumed exactly: read " + std::to_string(pos_) + " of " +
                    std::to_string(written_) + " bytes written");
  }
}

}  // namespace zv::bridge
