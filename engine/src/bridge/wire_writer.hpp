#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::bridge {

// One message as it is posted: action byte, then payload.
using Message = std::vector<std::uint8_t>;

// Appends values in the bridge's byte form: little endian, no padding, counts
// as the low 32 bits of the real length.
class WireWriter {
 public:
  WireWriter() = default;
  explicit WireWriter(std::uint8_t action) { u8(action); }

  void u8(std::uint8_t v) { out_.push_back(v); }
  void boolean(bool v) { u8(v ? 1 : 0); }
  void i32(std::int32_t v) { put(v); }
  void u32(std::uint32_t v) { put(v); }
  void i64(std::int64_t v) { put(v); }
  void u64(std::uint64_t v) { put(v); }
  void f32(float v) { put(v); }
  void f64(double v) { put(v); }
  void count(std::size_t n) { u32(static_cast<std::uint32_t>(n)); }

  void string(std::string_view s) { raw_with_count(s.data(), s.size()); }
  void bytes(const std::vector<std::uint8_t>& b) { raw_with_count(b.data(), b.size()); }
  void bytes(std::string_view b) { raw_with_count(b.data(), b.size()); }

  // Writes the presence byte and, when present, the value through `write`.
  template <typename T, typename F>
  void optional(const std::optional<T>& v, F&& write) {
    boolean(v.has_value());
    if (v) write(*v);
  }

  // Writes the count, then every element through `write`.
  template <typename T, typename F>
  void list(const std::vector<T>& items, F&& write) {
    count(items.size());
    for (const auto& item : items) write(item);
  }

  // Number lists travel as one packed block.
  void list_f32(const std::vector<float>& v) { packed(v); }
  void list_i32(const std::vector<std::int32_t>& v) { packed(v); }
  void list_u64(const std::vector<std::uint64_t>& v) { packed(v); }

  std::size_t size() const { return out_.size(); }
  Message take() && { return std::move(out_); }

 private:
  template <typename T>
  void put(T v) {
    static_assert(std::endian::native == std::endian::little, "the wire is little endian");
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out_.insert(out_.end(), p, p + sizeof(T));
  }
  void raw_with_count(const void* data, std::size_t n) {
    count(n);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
  }
  template <typename T>
  void packed(const std::vector<T>& v) {
    count(v.size());
    const auto* p = reinterpret_cast<const std::uint8_t*>(v.data());
    out_.insert(out_.end(), p, p + v.size() * sizeof(T));
  }

  Message out_;
};

}  // namespace zv::bridge
