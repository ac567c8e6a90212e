#pragma once

// Big-endian reading over a borrowed byte range. A read that would pass the
// end throws PsdFailure, which psd::read_document turns into its error; no
// exception leaves the reader.

#include <cstdint>
#include <span>
#include <string>

namespace zv::psd {

struct PsdFailure {
  std::string text;
};

[[noreturn]] void fail(std::string text);

class ByteCursor {
 public:
  explicit ByteCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t position() const { return pos_; }
  size_t size() const { return bytes_.size(); }
  size_t remaining() const { return bytes_.size() - pos_; }
  void seek(uint64_t position);
  void skip(uint64_t count) { seek(pos_ + count); }
  std::span<const uint8_t> read(uint64_t count);
  // The next bytes without consuming them; shorter near the end.
  std::span<const uint8_t> peek(size_t count) const;

  uint8_t read_u8() { return read(1)[0]; }
  uint16_t read_u16();
  int16_t read_i16() { return int16_t(read_u16()); }
  uint32_t read_u32();
  int32_t read_i32() { return int32_t(read_u32()); }
  uint64_t read_u64();
  double read_f64();

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// u32 count of UTF-16 code units, the units, then padding to a multiple of
// `padding` counted from the count field.
std::string read_unicode_string(ByteCursor& cursor, uint32_t padding);

// Bytes as UTF-8 with invalid sequences as U+FFFD.
std::string utf8_lossy(std::span<const uint8_t> bytes);

}  // namespace zv::psd
