#pragma once

// The bridge's byte codec, compiled into both the engine and the
// application: little endian, no padding, no tags. Counts travel as i32 (the
// low 32 bits of the length); a count below 1 reads as empty. Plain C++ only:
// each half plugs in its own storage (an engine buffer, a reply message).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace zv::wire {

using Bytes = std::vector<std::uint8_t>;
using F32Pair = std::pair<float, float>;

// Nothing on the wire: the result of an operation without a value.
struct Unit {
  friend bool operator==(const Unit&, const Unit&) = default;
};

// Bytes that do not follow the format: a short read, bad UTF-8, a bad sink
// text or an unusable handle. Each half turns it into its own failure.
class WireError : public std::runtime_error {
 public:
  explicit WireError(const std::string& what) : std::runtime_error(what) {}
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
constexpr bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra = 0;
    std::uint32_t cp = 0;
    std::uint32_t min = 0;
    if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i <= static_cast<std::size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// A record lists its fields once, in wire order; the codec and equality
// follow that list. The members are templates so that a file which only
// names a record never builds the call of its fields: the parameter block
// has over 160 of them.
#define ZV_WIRE_FIELDS(...)                                        \
  using wire_record = void;                                        \
  template <typename F>                                            \
  decltype(auto) visit_wire_fields(F&& f) {                        \
    return f(__VA_ARGS__);                                         \
  }                                                                \
  template <typename F>                                            \
  decltype(auto) visit_wire_fields(F&& f) const {                  \
    return f(__VA_ARGS__);                                         \
  }

template <typename T>
concept WireRecord = requires { typename T::wire_record; };

template <typename T, typename = void>
struct Codec;

// Calls fn(index, field) for every field of a record, in wire order. A fold
// over the field list: a tuple of a long record's fields costs seconds to
// compile in every file that builds one.
template <WireRecord T, typename Fn>
void for_each_wire_field(T& record, Fn&& fn) {
  record.visit_wire_fields([&](auto&... field) {
    std::size_t index = 0;
    (fn(index++, field), ...);
  });
}

struct WireFieldCounter {
  template <typename... F>
  std::integral_constant<std::size_t, sizeof...(F)> operator()(const F&...) const {
    return {};
  }
};

// The number of fields of a record.
template <WireRecord T>
inline constexpr std::size_t kWireFieldCount =
    decltype(std::declval<const T&>().visit_wire_fields(WireFieldCounter{}))::value;

class Writer;
class Reader;

template <typename T>
inline constexpr bool kPacked = std::is_same_v<T, float> || std::is_same_v<T, std::int32_t> ||
                                std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::uint8_t>;

// Appends values; the storage grows through `grow`, which each half provides.
class Writer {
 public:
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void u8(std::uint8_t v) { put(&v, 1); }
  void boolean(bool v) { u8(v ? 1 : 0); }
  void i32(std::int32_t v) { put(&v, 4); }
  void u32(std::uint32_t v) { put(&v, 4); }
  void i64(std::int64_t v) { put(&v, 8); }
  void u64(std::uint64_t v) { put(&v, 8); }
  void f32(float v) { put(&v, 4); }
  void f64(double v) { put(&v, 8); }
  void count(std::size_t n) { u32(static_cast<std::uint32_t>(n)); }

  void string(std::string_view s) { counted(s.data(), s.size()); }
  void bytes(const Bytes& b) { counted(b.data(), b.size()); }
  void bytes(std::string_view b) { counted(b.data(), b.size()); }
  void list_f32(const std::vector<float>& v) { counted(v.data(), v.size(), sizeof(float)); }
  void list_i32(const std::vector<std::int32_t>& v) { counted(v.data(), v.size(), 4); }
  void list_u64(const std::vector<std::uint64_t>& v) { counted(v.data(), v.size(), 8); }

  template <typename T, typename F>
  void optional(const std::optional<T>& v, F&& write) {
    boolean(v.has_value());
    if (v) write(*v);
  }
  template <typename T, typename F>
  void list(const std::vector<T>& items, F&& write) {
    count(items.size());
    for (const auto& item : items) write(item);
  }

  // Any value the codec knows, in its wire form.
  template <typename T>
  void write(const T& v) {
    Codec<T>::encode(*this, v);
  }

  // `n` elements of `element` bytes each, after their count. Room for the
  // whole blob is made at once, with a little to spare, so the small fields
  // after a large blob do not double its buffer.
  void counted(const void* p, std::size_t n, std::size_t element = 1) {
    const std::size_t bytes = n * element;
    if (bytes + 4 > capacity_ - size_) grow(size_ + 4 + bytes + kRoomAfterBlob);
    count(n);
    put(p, bytes);
  }
  static constexpr std::size_t kRoomAfterBlob = 256;
  void put(const void* p, std::size_t n) {
    static_assert(std::endian::native == std::endian::little, "the wire is little endian");
    if (n == 0) return;
    if (n > capacity_ - size_) grow(size_ + n);
    std::memcpy(data_ + size_, p, n);
    size_ += n;
  }

  std::size_t size() const { return size_; }

 protected:
  Writer() = default;
  Writer(Writer&&) = default;
  ~Writer() = default;
  // Makes room for at least `needed` bytes: sets data_ and capacity_.
  virtual void grow(std::size_t needed) = 0;

  std::uint8_t* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// A cursor over bytes; every read checks what remains and throws WireError.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t u8() {
    need(1);
    return data_[pos_++];
  }
  bool boolean() { return u8() != 0; }
  std::int32_t i32() { return get<std::int32_t>(); }
  std::uint32_t u32() { return get<std::uint32_t>(); }
  std::int64_t i64() { return get<std::int64_t>(); }
  std::uint64_t u64() { return get<std::uint64_t>(); }
  float f32() { return get<float>(); }
  double f64() { return get<double>(); }
  F32Pair f32_pair() {
    const float x = f32();
    return {x, f32()};
  }

  std::string string() {
    const auto n = length(1);
    std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    if (!is_valid_utf8(out)) throw WireError("text is not valid UTF-8");
    return out;
  }
  Bytes bytes() { return packed<std::uint8_t>(); }
  // The next bytes in place, without a copy: valid while the bytes under the
  // reader are.
  std::span<const std::uint8_t> bytes_view() {
    const auto n = length(1);
    const std::span<const std::uint8_t> out(data_ + pos_, n);
    pos_ += n;
    return out;
  }
  std::vector<float> list_f32() { return packed<float>(); }
  std::vector<std::int32_t> list_i32() { return packed<std::int32_t>(); }
  std::vector<std::uint64_t> list_u64() { return packed<std::uint64_t>(); }
  std::vector<std::string> list_string() {
    return list([this] { return string(); });
  }

  // Reads a count, then elements through `read`; the count is never trusted
  // for allocation.
  template <typename F>
  auto list(F&& read) -> std::vector<std::invoke_result_t<F&>> {
    const std::int32_t n = i32();
    std::vector<std::invoke_result_t<F&>> items;
    for (std::int32_t k = 0; k < n; ++k) items.push_back(read());
    return items;
  }
  template <typename F>
  auto optional(F&& read) -> std::optional<std::invoke_result_t<F&>> {
    if (u8() == 0) return std::nullopt;
    return read();
  }

  template <typename T>
  T read() {
    return Codec<T>::decode(*this);
  }

  template <typename T>
  std::vector<T> packed() {
    const auto n = length(sizeof(T));
    if constexpr (std::is_same_v<T, std::uint8_t>) {
      // Bytes are copied in one pass, without zeroing the vector first.
      std::vector<T> out(data_ + pos_, data_ + pos_ + n);
      pos_ += n;
      return out;
    } else {
      std::vector<T> out(n);
      if (n > 0) std::memcpy(out.data(), data_ + pos_, n * sizeof(T));
      pos_ += n * sizeof(T);
      return out;
    }
  }

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return size_ - pos_; }

 protected:
  void need(std::size_t n) {
    if (n > size_ - pos_) {
      const std::size_t at = pos_;
      pos_ = size_;
      throw WireError("buffer too short: " + std::to_string(n) + " bytes needed at offset " + std::to_string(at) +
                      " of " + std::to_string(size_));
    }
  }

 private:
  // A count of elements of `element` bytes, checked against what remains.
  std::size_t length(std::size_t element) {
    const std::int32_t n = i32();
    if (n <= 0) return 0;
    need(static_cast<std::size_t>(n) * element);
    return static_cast<std::size_t>(n);
  }
  template <typename T>
  T get() {
    need(sizeof(T));
    T v;
    std::memcpy(&v, data_ + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// ---- Codecs -------------------------------------------------------------

template <typename T>
struct Codec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static_assert(sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8, "no such wire primitive");
  static void encode(Writer& w, T v) { w.put(&v, sizeof v); }
  static T decode(Reader& r) {
    if constexpr (sizeof(T) == 1) {
      return static_cast<T>(r.u8());
    } else if constexpr (std::is_same_v<T, float>) {
      return r.f32();
    } else if constexpr (std::is_same_v<T, double>) {
      return r.f64();
    } else if constexpr (sizeof(T) == 4) {
      return static_cast<T>(r.u32());
    } else {
      return static_cast<T>(r.u64());
    }
  }
};

template <>
struct Codec<bool> {
  static void encode(Writer& w, bool v) { w.boolean(v); }
  static bool decode(Reader& r) { return r.boolean(); }
};

template <>
struct Codec<Unit> {
  static void encode(Writer&, const Unit&) {}
  static Unit decode(Reader&) { return {}; }
};

template <>
struct Codec<std::string> {
  static void encode(Writer& w, const std::string& v) { w.string(v); }
  static std::string decode(Reader& r) { return r.string(); }
};

template <>
struct Codec<F32Pair> {
  static void encode(Writer& w, const F32Pair& v) {
    w.f32(v.first);
    w.f32(v.second);
  }
  static F32Pair decode(Reader& r) { return r.f32_pair(); }
};

// Any other pair: its first value, then its second.
template <typename A, typename B>
struct Codec<std::pair<A, B>, std::enable_if_t<!std::is_same_v<std::pair<A, B>, F32Pair>>> {
  static void encode(Writer& w, const std::pair<A, B>& v) {
    Codec<A>::encode(w, v.first);
    Codec<B>::encode(w, v.second);
  }
  static std::pair<A, B> decode(Reader& r) {
    A first = Codec<A>::decode(r);
    return {std::move(first), Codec<B>::decode(r)};
  }
};

// A list of bool is one byte per value, like bytes.
template <>
struct Codec<std::vector<bool>> {
  static void encode(Writer& w, const std::vector<bool>& v) {
    w.count(v.size());
    for (bool b : v) w.boolean(b);
  }
  static std::vector<bool> decode(Reader& r) {
    return r.list([&] { return r.boolean(); });
  }
};

template <typename T>
struct Codec<std::vector<T>, std::enable_if_t<!std::is_same_v<T, bool>>> {
  static void encode(Writer& w, const std::vector<T>& v) {
    if constexpr (kPacked<T>) {
      w.counted(v.data(), v.size(), sizeof(T));
    } else {
      w.count(v.size());
      for (const T& item : v) Codec<T>::encode(w, item);
    }
  }
  static std::vector<T> decode(Reader& r) {
    if constexpr (kPacked<T>) {
      return r.packed<T>();
    } else {
      return r.list([&] { return Codec<T>::decode(r); });
    }
  }
};

template <typename T>
struct Codec<std::optional<T>> {
  static void encode(Writer& w, const std::optional<T>& v) {
    w.boolean(v.has_value());
    if (v) Codec<T>::encode(w, *v);
  }
  static std::optional<T> decode(Reader& r) {
    if (r.u8() == 0) return std::nullopt;
    return Codec<T>::decode(r);
  }
};

template <WireRecord T>
struct Codec<T> {
  static void encode(Writer& w, const T& v) {
    v.visit_wire_fields([&](const auto&... f) { (Codec<std::remove_cvref_t<decltype(f)>>::encode(w, f), ...); });
  }
  // The comma fold reads the fields in order.
  static T decode(Reader& r) {
    T v;
    v.visit_wire_fields([&](auto&... f) { ((f = Codec<std::remove_cvref_t<decltype(f)>>::decode(r)), ...); });
    return v;
  }
};

}  // namespace zv::wire
