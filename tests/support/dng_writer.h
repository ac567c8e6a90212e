/*
 * Builds a complete little-endian DNG file in memory and returns its bytes. The public methods
 * fill a row-by-row buffer of 16-bit samples and hand it to one private method, which lays out
 * header, pixels, directory and larger values in that order. Offsets are computed before the bytes
 * they point at are appended, so a change of layout must change that arithmetic too.
 */
#pragma once

// Test photos in camera RAW form, without Qt.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace zv::testing_support {

// A small uncompressed 16-bit Bayer DNG: a bright left half, a dark right half.
class DngWriter {
 public:
  std::vector<uint8_t> write(uint32_t w, uint32_t h) {
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) put16(pixels, x < w / 2 ? 40000 : 4000);
    return write_pixels(w, h, std::move(pixels), 1);
  }

  // A picture no turn or mirror leaves alike, without edges (demosaicing
  // methods agree on it): a ramp steeper down than across, stored with the
  // given EXIF orientation (1 to 8).
  std::vector<uint8_t> write_oriented(uint32_t w, uint32_t h, uint16_t orientation) {
    std::vector<uint8_t> pixels;
    // The fraction stays below 1, so samples stay under 42000 and fit 16 bits; the ull widens the
    // product past 32 bits. With w=4 and h=2, one step right adds 5000 and one step down 10000.
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) put16(pixels, uint16_t(2000 + 40000ull * (x + 2 * y) / (w + 2 * h)));
    return write_pixels(w, h, std::move(pixels), orientation);
  }

 private:
  std::vector<uint8_t> write_pixels(uint32_t w, uint32_t h, std::vector<uint8_t> pixels, uint16_t orientation) {
    struct Entry {
      uint16_t tag, type;
      uint32_t count;
      std::vector<uint8_t> data;
    };
    std::vector<Entry> entries;
    auto shorts = [](std::initializer_list<uint16_t> v) {
      std::vector<uint8_t> d;
      for (uint16_t s : v) put16(d, s);
      return d;
    };
    auto longs = [](std::initializer_list<uint32_t> v) {
      std::vector<uint8_t> d;
      for (uint32_t s : v) put32(d, s);
      return d;
    };
    auto text = [](const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s) + 1); };
    std::vector<uint8_t> matrix;
    // Indices 0, 4 and 8 are the diagonal, giving an identity matrix of nine numerator and
    // denominator pairs, 72 bytes.
    for (int i = 0; i < 9; ++i) {
      put32(matrix, i % 4 == 0 ? 1 : 0);
      put32(matrix, 1);
    }
    std::vector<uint8_t> neutral;
    for (int i = 0; i < 3; ++i) {
      put32(neutral, 1);
      put32(neutral, 1);
    }
    const uint32_t pixel_offset = 8;
    // TIFF wants entries in ascending tag order. The count is in elements, not bytes, and text
    // includes its terminator: "Test" counts 5.
    entries = {{254, 4, 1, longs({0})},
               {256, 4, 1, longs({w})},
               {257, 4, 1, longs({h})},
               {258, 3, 1, shorts({16})},
               {259, 3, 1, shorts({1})},
               {262, 3, 1, shorts({32803})},
               {271, 2, 5, text("Test")},
               {272, 2, 4, text("DNG")},
               {273, 4, 1, longs({pixel_offset})},
               {274, 3, 1, shorts({orientation})},
               {277, 3, 1, shorts({1})},
               {278, 4, 1, longs({h})},
               {279, 4, 1, longs({uint32_t(pixels.size())})},
               {284, 3, 1, shorts({1})},
               {33421, 3, 2, shorts({2, 2})},
               {33422, 1, 4, {0, 1, 1, 2}},
               {50706, 1, 4, {1, 4, 0, 0}},
               {50708, 2, 9, text("Test DNG")},
               {50717, 4, 1, longs({65535})},
               {50721, 10, 9, matrix},
               {50728, 5, 3, neutral},
               {50778, 3, 1, shorts({21})}};
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    const uint32_t ifd_offset = pixel_offset + uint32_t(pixels.size());
    put32(out, ifd_offset);
    out.insert(out.end(), pixels.begin(), pixels.end());
    // Skips the entry count, 12 bytes per entry and the closing 4 bytes. For 4 by 2 pixels the
    // directory starts at 24, and its 22 entries put this at 294.
    const uint32_t data_start = ifd_offset + 2 + uint32_t(entries.size()) * 12 + 4;
    std::vector<uint8_t> extra;
    put16(out, uint16_t(entries.size()));
    for (const Entry& e : entries) {
      put16(out, e.tag);
      put16(out, e.type);
      put32(out, e.count);
      // A value of up to 4 bytes sits in the entry itself, zero-padded at the end; a longer one is
      // replaced by its file offset.
      if (e.data.size() <= 4) {
        std::vector<uint8_t> inline_data = e.data;
        inline_data.resize(4, 0);
        out.insert(out.end(), inline_data.begin(), inline_data.end());
      } else {
        put32(out, data_start + uint32_t(extra.size()));
        extra.insert(extra.end(), e.data.begin(), e.data.end());
        // Keeps the next value's offset even: the 5 bytes of "Test" take 6, so "Test DNG" starts
        // at data_start + 6.
        if (extra.size() % 2) extra.push_back(0);
      }
    }
    // A zero next-directory offset ends the chain.
    put32(out, 0);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
  }

  // Low byte first, as the "II" header declares: 40000 is stored as 0x40, 0x9C.
  static void put16(std::vector<uint8_t>& d, uint16_t v) {
    d.push_back(uint8_t(v));
    d.push_back(uint8_t(v >> 8));
  }
  static void put32(std::vector<uint8_t>& d, uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back(uint8_t(v >> (8 * i)));
  }
};

}  // namespace zv::testing_support
