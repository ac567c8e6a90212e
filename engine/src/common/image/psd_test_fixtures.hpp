/*
 * Builds a layered test file in memory from the inside out. solid_channels fills the planes,
 * solid_layer gives them a rectangle, and layer_section turns the layers into bytes for
 * TestDocument::layers, which psd_bytes puts between the resources and the image data. Fields are
 * not checked against each other, so a test can change one afterwards and get a file that
 * contradicts itself.
 */
#pragma once

// Writes PSD bytes field by field for the reader's tests, including files
// no ordinary writer makes (odd blend keys, 16 bit, CMYK, clipping runs,
// cut or hostile lengths).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::psd::testing {

// Appends big-endian values: u32(0x01020304) adds 01 02 03 04. Calls chain because each returns
// the same object.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint8_t v) { b.push_back(v); return *this; }
  Bytes& u16(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
  Bytes& u32(uint32_t v) { return u16(uint16_t(v >> 16)).u16(uint16_t(v)); }
  Bytes& text(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
  Bytes& raw(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
  // The length is taken from `inner` at the time of the call, so `inner` must be complete by then.
  Bytes& block(const Bytes& inner) { return u32(uint32_t(inner.b.size())).raw(inner.b); }
};

struct TestChannel {
  int16_t id = 0;
  uint16_t compression = 0;
  std::vector<uint8_t> data;  // as stored after the code (RLE: with its row table)
};

struct TestLayer {
  std::string name = "图层";
  // The size is right - left by bottom - top, and is not tied to the length of the channels' data.
  int32_t top = 0, left = 0, bottom = 0, right = 0;  // as stored (exclusive)
  std::vector<TestChannel> channels;
  std::string blend = "norm";
  uint8_t opacity = 255;
  uint8_t clipping = 0;
  uint8_t flags = 0;  // bit 1 set: hidden
  std::optional<uint32_t> divider;
  std::vector<uint8_t> extra_blocks;
};

// Channels of a solid width × height layer, 8 bit raw, RGBA.
inline std::vector<TestChannel> solid_channels(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                                               int bytes_per_sample = 1) {
  std::vector<TestChannel> out;
  const int16_t ids[4] = {0, 1, 2, -1};
  const uint8_t values[4] = {r, g, b, a};
  for (int i = 0; i < 4; ++i) {
    std::vector<uint8_t> plane;
    // The high byte comes first and 0x55 fills the low one: 40 becomes 28 55, so a reader that
    // takes the wrong byte shows it.
    for (size_t n = 0; n < size_t(w) * h; ++n)
      for (int k = 0; k < bytes_per_sample; ++k) plane.push_back(k == 0 ? values[i] : 0x55);
    out.push_back({ids[i], 0, plane});
  }
  return out;
}

inline TestLayer solid_layer(std::string name, int32_t x, int32_t y, uint32_t w, uint32_t h, uint8_t r, uint8_t g,
                             uint8_t b, uint8_t a = 255, int bytes_per_sample = 1) {
  TestLayer l;
  l.name = std::move(name);
  l.left = x;
  l.top = y;
  l.right = x + int32_t(w);
  l.bottom = y + int32_t(h);
  l.channels = solid_channels(w, h, r, g, b, a, bytes_per_sample);
  return l;
}

// The layer and mask section, length field included; `layers` bottom first
// as files store them.
inline Bytes layer_section(const std::vector<TestLayer>& layers, int16_t count_sign = 1) {
  Bytes info;
  // A count_sign of -1 stores the count negated: two layers become FF FE.
  info.u16(uint16_t(int16_t(count_sign * int16_t(layers.size()))));
  for (const auto& l : layers) {
    info.u32(uint32_t(l.top)).u32(uint32_t(l.left)).u32(uint32_t(l.bottom)).u32(uint32_t(l.right));
    info.u16(uint16_t(l.channels.size()));
    // The stored length also covers the two-byte compression code written before the data.
    for (const auto& ch : l.channels) info.u16(uint16_t(ch.id)).u32(uint32_t(ch.data.size() + 2));
    info.text("8BIM").text(l.blend).u8(l.opacity).u8(l.clipping).u8(l.flags).u8(0);
    Bytes extra;
    // Zero lengths for the layer mask data and the blending ranges.
    extra.u32(0).u32(0);
    const size_t k = l.name.size() > 255 ? 255 : l.name.size();
    extra.u8(uint8_t(k)).text(l.name.substr(0, k));
    // Pads length byte, name and zeros to a multiple of 4: the default name has 6 bytes, so one
    // zero makes 1 + 6 + 1 = 8.
    for (size_t p = 0; p < 3 - k % 4; ++p) extra.u8(0);
    if (l.divider) extra.text("8BIM").text("lsct").u32(4).u32(*l.divider);
    extra.raw(l.extra_blocks);
    info.u32(uint32_t(extra.b.size())).raw(extra.b);
  }
  // Channel data follows all the records, in the same layer and channel order, since a reader
  // finds it by adding up the lengths.
  for (const auto& l : layers)
    for (const auto& ch : l.channels) info.u16(ch.compression).raw(ch.data);
  Bytes section;
  Bytes body;
  body.block(info);
  body.u32(0);  // global layer mask info
  section.block(body);
  return section;
}

struct TestDocument {
  uint32_t width = 4, height = 4;
  uint16_t channels = 3;
  uint16_t depth = 8;
  uint16_t mode = 3;
  std::vector<uint8_t> resources;
  // Holds the whole section with its length field; four zero bytes mean an empty one.
  std::vector<uint8_t> layers = {0, 0, 0, 0};
  std::optional<std::vector<uint8_t>> image_data;  // default: raw, all planes 128
};

inline std::vector<uint8_t> header(const TestDocument& d) {
  Bytes out;
  out.text("8BPS").u16(1).u32(0).u16(0).u16(d.channels).u32(d.height).u32(d.width).u16(d.depth).u16(d.mode);
  return out.b;
}

inline std::vector<uint8_t> psd_bytes(const TestDocument& d) {
  Bytes out;
  // The zero is the length of an empty colour mode section.
  out.raw(header(d)).u32(0);
  out.u32(uint32_t(d.resources.size())).raw(d.resources);
  out.raw(d.layers);
  if (d.image_data) {
    out.raw(*d.image_data);
  } else {
    out.u16(0);
    const size_t bytes = size_t(d.width) * d.height * d.channels * (d.depth == 16 ? 2 : 1);
    out.raw(std::vector<uint8_t>(bytes, 128));
  }
  return out.b;
}

// PackBits of one row: literal runs only, enough for tests.
inline std::vector<uint8_t> pack_row(const std::vector<uint8_t>& row) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < row.size(); i += 128) {
    // Each literal run holds at most 128 bytes and is stored as length - 1: 300 bytes become runs
    // of 128, 128 and 44 with headers 127, 127 and 43.
    const size_t n = row.size() - i < 128 ? row.size() - i : 128;
    out.push_back(uint8_t(n - 1));
    out.insert(out.end(), row.begin() + std::ptrdiff_t(i), row.begin() + std::ptrdiff_t(i + n));
  }
  return out;
}

}  // namespace zv::psd::testing
