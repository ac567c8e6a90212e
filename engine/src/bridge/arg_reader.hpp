#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/float_array.hpp"
#include "bridge/stream_sink.hpp"

namespace zv::bridge {

// Cursor over a call's argument buffer. Every read is bounded by the
// allocated length and throws WireFault on a short read; `finish` then
// requires that exactly the written bytes were consumed. Counts of 0 or less
// give empty values; element counts are never trusted for allocation.
class ArgReader {
 public:
  ArgReader(const std::uint8_t* data, std::int32_t capacity, std::int32_t written);

  std::uint8_t u8();
  bool boolean() { return u8() != 0; }
  std::int32_t i32() { return get<std::int32_t>(); }
  std::uint32_t u32() { return get<std::uint32_t>(); }
  std::int64_t i64() { return get<std::int64_t>(); }
  std::uint64_t u64() { return get<std::uint64_t>(); }
  float f32() { return get<float>(); }
  double f64() { return get<double>(); }
  std::pair<float, float> f32_pair();

  std::string string();  // UTF-8 checked
  std::vector<std::uint8_t> bytes();

  std::vector<float> list_f32() { return packed<float>(); }
  std::vector<std::int32_t> list_i32() { return packed<std::int32_t>(); }
  std::vector<std::uint64_t> list_u64() { return packed<std::uint64_t>(); }
  std::vector<std::string> list_string() {
    return list([this] { return string(); });
  }

  // Reads a count, then elements through `read` until it has that many.
  template <typename F>
  auto list(F&& read) -> std::vector<std::invoke_result_t<F&>> {
    const std::int32_t n = i32();
    std::vector<std::invoke_result_t<F&>> items;
    for (std::int32_t k = 0; k < n; ++k) items.push_back(read());
    return items;
  }

  // Reads the presence byte and, when it is not 0, the value through `read`.
  template <typename F>
  auto optional(F&& read) -> std::optional<std::invoke_result_t<F&>> {
    if (u8() == 0) return std::nullopt;
    return read();
  }

  // A progress sink: its port number as decimal text.
  StreamSink sink();

  // A FloatArrayHandle passed by value: the array leaves the handle pool.
  FloatArray2D take_float_array();

  std::size_t position() const { return pos_; }

  // Throws WireFault unless the position equals the number of bytes written.
  void finish() const;

 private:
  void need(std::size_t n);
  template <typename T>
  T get() {
    need(sizeof(T));
    T v;
    std::memcpy(&v, data_ + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  template <typename T>
  std::vector<T> packed() {
    const std::int32_t n = i32();
    std::vector<T> out;
    if (n <= 0) return out;
    need(static_cast<std::size_t>(n) * sizeof(T));
    out.resize(static_cast<std::size_t>(n));
    std::memcpy(out.data(), data_ + pos_, out.size() * sizeof(T));
    pos_ += out.size() * sizeof(T);
    return out;
  }

  const std::uint8_t* data_;
  std::size_t capacity_;
  std::size_t written_;
  std::size_t pos_ = 0;
};

}  // namespace zv::bridge
