/*
 * Reads big-endian numbers and text from a byte range it does not own, checking the bounds before
 * the position moves. Integers, doubles and strings all draw their bytes through ByteCursor::read,
 * so one check covers them and a failed read leaves the position where it was. Failures are thrown
 * as PsdFailure by way of fail. The UTF-16 reader rejects bad text, while utf8_lossy works on a
 * plain span and replaces bad bytes instead.
 */
#include "common/image/psd_cursor.hpp"

#include "common/utf8_scalar.hpp"

#include <bit>
#include <cstring>

namespace zv::psd {

void fail(std::string text) { throw PsdFailure{std::move(text)}; }

namespace {

[[noreturn]] void out_of_bounds(size_t pos, uint64_t count, size_t size) {
  fail("PSD 文件数据不完整: 偏移 " + std::to_string(pos) + " 处需要 " + std::to_string(count) + " 字节, 只有 " +
       std::to_string(size > pos ? size - pos : 0) + " 字节");
}

}  // namespace

void ByteCursor::seek(uint64_t position) {
  // A position equal to the size is accepted: it is the end of the data, where nothing remains to
  // read.
  if (position > bytes_.size()) out_of_bounds(pos_, position - pos_, bytes_.size());
  pos_ = size_t(position);
}

std::span<const uint8_t> ByteCursor::read(uint64_t count) {
  // Comparing with the bytes left, not with pos_ + count, keeps a huge 64-bit count from wrapping
  // past the check.
  if (count > remaining()) out_of_bounds(pos_, count, bytes_.size());
  auto out = bytes_.subspan(pos_, size_t(count));
  pos_ += size_t(count);
  return out;
}

std::span<const uint8_t> ByteCursor::peek(size_t count) const {
  return bytes_.subspan(pos_, count < remaining() ? count : remaining());
}

uint16_t ByteCursor::read_u16() {
  auto b = read(2);
  return uint16_t(b[0] << 8 | b[1]);
}

uint32_t ByteCursor::read_u32() {
  auto b = read(4);
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

uint64_t ByteCursor::read_u64() {
  // The high word needs its own statement, because C++ does not fix which operand of | is
  // evaluated first.
  const uint64_t high = read_u32();
  return high << 32 | read_u32();
}

double ByteCursor::read_f64() { return std::bit_cast<double>(read_u64()); }

std::string read_unicode_string(ByteCursor& cursor, uint32_t padding) {
  const uint32_t count = cursor.read_u32();
  const uint32_t byte_count = uint32_t(count * 2u);  // 32-bit, as stored files expect
  auto units = cursor.read(byte_count);
  std::string out;
  for (size_t i = 0; i + 1 < units.size(); i += 2) {
    uint32_t u = uint32_t(units[i] << 8 | units[i + 1]);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 3 >= units.size()) fail("PSD 文本不是有效的 UTF-16");
      const uint32_t low = uint32_t(units[i + 2] << 8 | units[i + 3]);
      if (low < 0xDC00 || low > 0xDFFF) fail("PSD 文本不是有效的 UTF-16");
      // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      fail("PSD 文本不是有效的 UTF-16");
    }
    append_utf8(out, u);
  }
  // The four count bytes are part of the padded length: three units with padding 4 use 10 bytes,
  // so 2 more are skipped.
  const uint32_t used = 4 + byte_count;
  if (padding > 1 && used % padding != 0) cursor.skip(padding - used % padding);
  return out;
}

std::string utf8_lossy(std::span<const uint8_t> bytes) {
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t b = bytes[i];
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    uint32_t cp = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    bool valid = len != 0 && i + len <= bytes.size();
    for (size_t k = 1; valid && k < len; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) valid = false;
      else cp = cp << 6 | (bytes[i + k] & 0x3F);
    }
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
    if (valid && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    if (!valid) {
      out += "\xEF\xBF\xBD";
      // Only one byte is passed over, so a valid character right after a broken lead byte is still
      // found.
      ++i;
      continue;
    }
    out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
    i += len;
  }
  return out;
}

}  // namespace zv::psd
