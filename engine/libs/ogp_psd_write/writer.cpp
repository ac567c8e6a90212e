/*
 * Builds a layered PSD document: each layer becomes a record of compressed channels, and the head,
 * the channel data and the merged picture are then sent in file order to a byte sink. write_psd
 * sinks into memory and write_layered_psd_file into a replacement file, both through
 * psd_document_head and psd_emit_body. The head holds lengths of data that follows it, so encoding
 * must be finished before the first byte goes out, and the padding computed for the head must be
 * handed on to the body. Buffers are dropped along the way, which is why layers and records are
 * taken by value.
 */
#include "ogp_psd_write/writer.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <limits>

#include "common/image/file_replace.hpp"
#include "common/inference/error_text.hpp"
#include "ogp_psd_write/rle.hpp"

namespace zv::ogp_psd_write {

namespace {

constexpr uint64_t kU32Max = std::numeric_limits<uint32_t>::max();

void put_u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void put_i32(std::vector<uint8_t>& out, int32_t v) { put_u32(out, uint32_t(v)); }
void put_text(std::vector<uint8_t>& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
void pad_to(std::vector<uint8_t>& out, size_t from, size_t multiple) {
  while ((out.size() - from) % multiple != 0) out.push_back(0);
}

// Bottom or right edge; a sum below 0 is written as 0.
int32_t far_edge(int32_t start, uint32_t size) {
  // Summed in 64 bits, as start + size can pass the 32-bit range; -5 + 2 = -3 gives 0.
  const int64_t sum = int64_t(start) + int64_t(size);
  if (sum < 0) return 0;
  return int32_t(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
}

// Big-endian UTF-16 of a UTF-8 name. A byte that cannot start a character becomes U+FFFD and is
// stepped over alone, so the loop moves forward on malformed input as well.
std::vector<uint8_t> utf16_units(std::string_view utf8) {
  std::vector<uint8_t> be;
  size_t i = 0;
  while (i < utf8.size()) {
    const uint8_t b = uint8_t(utf8[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if ((b >> 5) == 0x6) {
      len = 2;
      cp = b & 0x1F;
    } else if ((b >> 4) == 0xE) {
      len = 3;
      cp = b & 0x0F;
    } else if ((b >> 3) == 0x1E) {
      len = 4;
      cp = b & 0x07;
    }
    if (len > 1) {
      // A sequence cut off by the end of the name gives a single U+FFFD for what is left.
      if (i + len > utf8.size()) {
        cp = 0xFFFD;
        len = utf8.size() - i;
      } else {
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (uint8_t(utf8[i + k]) & 0x3F);
      }
    }
    i += len;
    if (cp > 0xFFFF) {
      // U+1F600 less 0x10000 is 0xF600: its upper ten bits 0x3D give D83D and its lower ten 0x200
      // give DE00.
      cp -= 0x10000;
      put_u16(be, uint16_t(0xD800 + (cp >> 10)));
      put_u16(be, uint16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      put_u16(be, uint16_t(cp));
    }
  }
  return be;
}

// The length field holds the padded size, so a reader that steps by it lands on the next block: 10
// bytes of data are written as 12.
void tagged_block(std::vector<uint8_t>& out, std::string_view key, const std::vector<uint8_t>& data) {
  put_text(out, "8BIM");
  put_text(out, key);
  const size_t padded = (data.size() + 3) / 4 * 4;
  put_u32(out, uint32_t(padded));
  out.insert(out.end(), data.begin(), data.end());
  out.resize(out.size() + (padded - data.size()), 0);
}

// The mask, the blending ranges and the short name have no keys and are found by their order, so
// they must come first and in this sequence; the tagged blocks follow.
std::vector<uint8_t> extra_data(const PsdLayerRecord& rec, uint32_t layer_id) {
  std::vector<uint8_t> x;
  const bool has_mask = std::find(rec.channel_ids.begin(), rec.channel_ids.end(), int16_t(-2)) != rec.channel_ids.end();
  if (has_mask) {
    put_u32(x, 20);
    put_i32(x, rec.top);
    put_i32(x, rec.left);
    put_i32(x, far_edge(rec.top, rec.height));
    put_i32(x, far_edge(rec.left, rec.width));
    x.insert(x.end(), {0, 0, 0, 0});  // default colour, flags, pad
  } else {
    put_u32(x, 0);
  }
  // 40 bytes are five pairs of source and destination ranges, each 0 to 255; the number stays the
  // same when a mask channel is present.
  put_u32(x, 40);
  for (int k = 0; k < 10; ++k) x.insert(x.end(), {0x00, 0x00, 0xFF, 0xFF});

  // The short name holds ASCII only; any other name is in "luni" alone.
  const bool ascii = std::all_of(rec.name.begin(), rec.name.end(), [](char c) { return uint8_t(c) < 0x80; });
  const size_t name_start = x.size();
  // The length byte ends at 255, so a longer ASCII name is cut here but stays whole in luni.
  const size_t short_len = ascii ? std::min<size_t>(rec.name.size(), 255) : 0;
  x.push_back(uint8_t(short_len));
  x.insert(x.end(), rec.name.begin(), rec.name.begin() + ptrdiff_t(short_len));
  pad_to(x, name_start, 4);

  const std::vector<uint8_t> units = utf16_units(rec.name);
  std::vector<uint8_t> luni;
  // Two bytes per unit; the zero unit appended below is not part of the count.
  put_u32(luni, uint32_t(units.size() / 2));
  luni.insert(luni.end(), units.begin(), units.end());
  luni.insert(luni.end(), {0, 0});
  tagged_block(x, "luni", luni);
  std::vector<uint8_t> lyid;
  put_u32(lyid, layer_id);
  tagged_block(x, "lyid", lyid);
  tagged_block(x, "clbl", {1, 0, 0, 0});
  tagged_block(x, "infx", {0, 0, 0, 0});
  tagged_block(x, "knko", {0, 0, 0, 0});
  tagged_block(x, "lspf", {0, 0, 0, 0});
  tagged_block(x, "lclr", std::vector<uint8_t>(8, 0));
  // Section type 1 is an open folder and carries its pass-through blend key; 3 is the divider that
  // closes a group.
  if (rec.kind == kGroupStart) {
    tagged_block(x, "lsct", {0, 0, 0, 1, '8', 'B', 'I', 'M', 'p', 'a', 's', 's'});
  } else if (rec.kind != kPixelLayer) {
    tagged_block(x, "lsct", {0, 0, 0, 3});
  }
  return x;
}

// Compression code, row counts, rows.
uint64_t psd_channel_length(const EncodedChannel& c) { return 2 + c.counts.size() + c.data_size; }

// The entries state channel lengths, not data, so a record can be written before its channels.
// encode_layer has already refused a length that would not fit in 32 bits.
void layer_record(std::vector<uint8_t>& out, const PsdLayerRecord& rec, uint32_t layer_id) {
  put_i32(out, rec.top);
  put_i32(out, rec.left);
  put_i32(out, far_edge(rec.top, rec.height));
  put_i32(out, far_edge(rec.left, rec.width));
  put_u16(out, uint16_t(rec.channel_ids.size()));
  for (size_t c = 0; c < rec.channel_ids.size(); ++c) {
    put_u16(out, uint16_t(rec.channel_ids[c]));
    put_u32(out, uint32_t(psd_channel_length(rec.channels[c])));
  }
  put_text(out, "8BIM");
  put_text(out, rec.kind == kGroupStart ? "pass" : "norm");
  out.push_back(rec.opacity);
  out.push_back(0);
  out.push_back(rec.visible ? 0x08 : 0x0A);
  out.push_back(0);
  const std::vector<uint8_t> extra = extra_data(rec, layer_id);
  put_u32(out, uint32_t(extra.size()));
  out.insert(out.end(), extra.begin(), extra.end());
}

std::string layer_label(const std::string& name) { return "图层「" + name + "」"; }

}  // namespace


Result<PsdLayerRecord> encode_layer(const PsdLayerInput& input) {
  const uint64_t n = uint64_t(input.width) * input.height;
  if (n * 4 > kU32Max) return pixel_overflow_error();
  // With both buffers empty the layer counts as RGBA, so a size of 0 passes and a larger one fails
  // with the rgba text.
  const bool opaque = input.rgba.empty() && !input.rgb.empty();
  if (opaque && input.rgb.size() != n * 3) {
    return make_error(layer_label(input.name) + "rgb 长度应为 " + std::to_string(n * 3) + "，实际 " +
                      std::to_string(input.rgb.size()));
  }
  if (!opaque && input.rgba.size() != n * 4) {
    return make_error(layer_label(input.name) + "rgba 长度应为 " + std::to_string(n * 4) + "，实际 " +
                      std::to_string(input.rgba.size()));
  }
  if (input.user_mask && input.user_mask->size() != n) {
    return make_error(layer_label(input.name) + "user_mask 长度应为 " + std::to_string(n) + "，实际 " +
                      std::to_string(input.user_mask->size()));
  }
  PsdLayerRecord rec;
  rec.name = input.name;
  rec.left = input.x;
  rec.top = input.y;
  rec.width = input.width;
  rec.height = input.height;
  rec.visible = input.visible;
  rec.kind = input.kind;
  rec.opacity = input.opacity;
  // Alpha first, as the format lists it; the mask last.
  static constexpr uint32_t kRgbaOffsets[] = {3, 0, 1, 2};
  static constexpr uint32_t kRgbOffsets[] = {0, 1, 2};
  Result<std::vector<EncodedChannel>> colour =
      opaque ? encode_channels(input.rgb, input.width, input.height, 3, kRgbOffsets)
             : encode_channels(input.rgba, input.width, input.height, 4, kRgbaOffsets);
  if (!colour) return colour.error();
  rec.channel_ids = {-1, 0, 1, 2};
  if (opaque) {
    // RGB input has no alpha to read; a constant 255 keeps the record at the same four channels as
    // an RGBA layer.
    rec.channels.push_back(constant_channel(input.width, input.height, 255));
    for (EncodedChannel& c : *colour) rec.channels.push_back(std::move(c));
  } else {
    rec.channels = std::move(colour).value();
  }
  if (input.user_mask) {
    static constexpr uint32_t kMaskOffset[] = {0};
    Result<std::vector<EncodedChannel>> mask = encode_channels(*input.user_mask, input.width, input.height, 1, kMaskOffset);
    if (!mask) return mask.error();
    rec.channel_ids.push_back(-2);
    rec.channels.push_back(std::move(mask->front()));
  }
  for (const EncodedChannel& c : rec.channels)
    if (psd_channel_length(c) > kU32Max) return pixel_overflow_error();
  return rec;
}

// Paints the layers in order onto black, later ones over earlier. It may see layers that
// encode_layer has not checked yet, so one with wrong buffer lengths is skipped rather than read
// out of bounds.
std::vector<uint8_t> flatten_layers(uint32_t width, uint32_t height, std::span<const PsdLayerInput> layers) {
  std::vector<uint8_t> canvas(size_t(width) * height * 3, 0);
  for (const PsdLayerInput& l : layers) {
    if (!l.visible || l.kind != kPixelLayer) continue;
    const uint64_t n = uint64_t(l.width) * l.height;
    const bool opaque = l.rgba.empty() && l.rgb.size() == n * 3;
    if (!opaque && l.rgba.size() != n * 4) continue;
    const uint8_t* pixels = opaque ? l.rgb.data() : l.rgba.data();
    const size_t step = opaque ? 3 : 4;
    const float op = float(l.opacity) / 255.0f;
    for (uint32_t j = 0; j < l.height; ++j) {
      const int64_t y = int64_t(l.y) + j;
      if (y < 0 || y >= int64_t(height)) continue;
      for (uint32_t i = 0; i < l.width; ++i) {
        const int64_t x = int64_t(l.x) + i;
        if (x < 0 || x >= int64_t(width)) continue;
        const uint8_t* src = pixels + (size_t(j) * l.width + i) * step;
        const float a = (opaque ? 1.0f : float(src[3]) / 255.0f) * op;
        if (!(a > 0.0f)) continue;
        uint8_t* px = &canvas[(size_t(y) * width + size_t(x)) * 3];
        for (int c = 0; c < 3; ++c) {
          const float v = std::round(float(src[c]) * a + float(px[c]) * (1.0f - a));
          px[c] = uint8_t(std::clamp(v, 0.0f, 255.0f));
        }
      }
    }
  }
  return canvas;
}

namespace {

using PsdByteSink = std::function<Status(std::span<const uint8_t>)>;

// From this size on a buffer is released on another thread; a 2048 x 2048 RGBA layer is exactly 16
// MiB and qualifies.
constexpr size_t kReleaseAside = size_t(16) << 20;

// Everything before the first layer's channel data: header, resources, the
// section lengths and the layer records. Fails before anything is written.
Result<std::vector<uint8_t>> psd_document_head(uint32_t width, uint32_t height, std::span<const PsdLayerRecord> layers,
                                           uint64_t& info_padding) {
  // The count is a signed 16-bit field in which a negative number has a meaning of its own, so
  // 32767 layers is the limit.
  if (layers.size() > size_t(std::numeric_limits<int16_t>::max())) return pixel_overflow_error();
  std::vector<uint8_t> info;
  put_u16(info, uint16_t(layers.size()));
  for (size_t k = 0; k < layers.size(); ++k) layer_record(info, layers[k], uint32_t(k + 1));
  // Sums in 64 bits what the layer info will hold, so the check below sees the size before it is
  // cut to a field: a 1 x 1 layer named bg needs 2 + 234 + 24 = 260 bytes and no padding.
  uint64_t raw_len = info.size();
  for (const PsdLayerRecord& l : layers)
    for (const EncodedChannel& c : l.channels) raw_len += psd_channel_length(c);
  const uint64_t info_len = (raw_len + 3) / 4 * 4;
  // Lengths are u32 fields: a document past them would be read as garbage.
  if (info_len + 8 > kU32Max) return pixel_overflow_error();
  info_padding = info_len - raw_len;

  std::vector<uint8_t> out;
  out.reserve(26 + 4 + 32 + 8 + info.size());
  put_text(out, "8BPS");
  put_u16(out, 1);
  out.insert(out.end(), 6, 0);
  put_u16(out, 3);
  put_u32(out, height);
  put_u32(out, width);
  put_u16(out, 8);
  put_u16(out, 3);
  put_u32(out, 0);
  put_u32(out, 28);
  put_text(out, "8BIM");
  put_u16(out, 1005);
  put_u16(out, 0);
  put_u32(out, 16);
  for (int axis = 0; axis < 2; ++axis) {
    // Pixels per inch in 16.16 fixed point, 0x00480000.
    put_u32(out, 72u << 16);
    put_u16(out, 1);
    put_u16(out, 1);
  }
  // The section also covers the info's own length field and the empty global mask length that
  // psd_emit_body writes, 4 bytes each.
  put_u32(out, uint32_t(info_len + 8));
  put_u32(out, uint32_t(info_len));
  out.insert(out.end(), info.begin(), info.end());
  return out;
}

Result<std::vector<EncodedChannel>> psd_encode_merged(uint32_t width, uint32_t height, std::span<const uint8_t> rgb) {
  if (rgb.size() != uint64_t(width) * height * 3) return make_error("合并图 RGB 长度错误");
  static constexpr uint32_t kRgbOffsets[] = {0, 1, 2};
  return encode_channels(rgb, width, height, 3, kRgbOffsets);
}

// Frees each block once the sink has taken it, so memory shrinks as the document grows and a
// channel can be written just once.
Status psd_write_blocks(EncodedChannel& c, const PsdByteSink& sink) {
  for (std::vector<uint8_t>& block : c.blocks) {
    if (Status s = sink(block); !s) return s;
    block = {};
  }
  return ok_status();
}

// The document after its head; each layer's codes are dropped once written.
Status psd_emit_body(std::vector<PsdLayerRecord>& layers, uint64_t info_padding, std::vector<EncodedChannel>& merged,
                 const PsdByteSink& sink) {
  static constexpr uint8_t kRleCode[] = {0, 1};
  for (PsdLayerRecord& l : layers) {
    for (EncodedChannel& c : l.channels) {
      if (Status s = sink(kRleCode); !s) return s;
      if (Status s = sink(c.counts); !s) return s;
      if (Status s = psd_write_blocks(c, sink); !s) return s;
    }
    l.channels = {};
  }
  // The tail closes the layer section with the padding promised in the head, then opens the merged
  // picture. There a single code covers the three channels, and their row counts all precede the
  // first row, unlike in the layers above.
  std::vector<uint8_t> tail(info_padding, 0);
  put_u32(tail, 0);  // no global mask
  tail.insert(tail.end(), kRleCode, kRleCode + 2);
  if (Status s = sink(tail); !s) return s;
  for (const EncodedChannel& c : merged)
    if (Status s = sink(c.counts); !s) return s;
  for (EncodedChannel& c : merged)
    if (Status s = psd_write_blocks(c, sink); !s) return s;
  return ok_status();
}

}  // namespace

// `layers` is the function's own because psd_emit_body empties the records. A wrong picture size
// or an overflow returns before the body is appended.
Result<std::vector<uint8_t>> write_psd(uint32_t width, uint32_t height, std::vector<PsdLayerRecord> layers,
                                       std::span<const uint8_t> composite_rgb) {
  Result<std::vector<EncodedChannel>> merged = psd_encode_merged(width, height, composite_rgb);
  if (!merged) return merged.error();
  uint64_t padding = 0;
  Result<std::vector<uint8_t>> out = psd_document_head(width, height, layers, padding);
  if (!out) return out.error();
  std::vector<uint8_t>& doc = *out;
  const PsdByteSink append = [&doc](std::span<const uint8_t> bytes) {
    doc.insert(doc.end(), bytes.begin(), bytes.end());
    return ok_status();
  };
  if (Status s = psd_emit_body(layers, padding, *merged, append); !s) return s.error();
  return out;
}

Status write_layered_psd_file(const std::string& path, uint32_t width, uint32_t height,
                              std::vector<PsdLayerInput> layers,
                              std::optional<std::span<const uint8_t>> composite_rgb) {
  if (width == 0 || height == 0) return make_error("画布宽高须大于 0");
  if (width > kMaxSide || height > kMaxSide) {
    return make_error("画布 " + std::to_string(width) + "x" + std::to_string(height) + " 超过 PSD 单边上限 " +
                      std::to_string(kMaxSide));
  }
  if (layers.empty()) return make_error("至少需要一个图层");
  if (composite_rgb && composite_rgb->size() != uint64_t(width) * height * 3) {
    return make_error("composite_rgb 长度与画布不匹配");
  }
  Result<std::vector<EncodedChannel>> merged = make_error("");
  if (composite_rgb) {
    merged = psd_encode_merged(width, height, *composite_rgb);
  } else {
    // Flattening has to come before the loop below, which empties the layers. A failure is held
    // back until after it, so a layer's own error is reported first.
    merged = psd_encode_merged(width, height, flatten_layers(width, height, layers));
  }
  std::vector<PsdLayerRecord> records;
  records.reserve(layers.size());
  // Handing a large buffer back to the system takes about as long as
  // encoding it, so that is done beside the next layer's encoding.
  std::vector<std::future<void>> released;
  for (PsdLayerInput& in : layers) {
    Result<PsdLayerRecord> rec = encode_layer(in);
    if (!rec) return rec.error();
    records.push_back(std::move(rec).value());
    if (in.rgba.size() + in.rgb.size() >= kReleaseAside) {
      // The input is moved into the task, so its buffers are freed there; the assignment that
      // follows releases what a smaller layer still holds.
      released.push_back(std::async(std::launch::async, [pixels = std::move(in)]() mutable { pixels = {}; }));
    }
    in = {};
  }
  // Dropping a future from std::async waits for its task, so the releases are finished here; an
  // early return waits in the same way when the vector is destroyed.
  released.clear();
  if (!merged) return merged.error();
  uint64_t padding = 0;
  Result<std::vector<uint8_t>> head = psd_document_head(width, height, records, padding);
  if (!head) return head.error();

  const auto create_error = [&path](const Error& cause) { return error_text::with_context("创建 " + path, cause); };
  // Opened after encoding and the size checks, so bad input fails without touching the path.
  Result<image_utils::FileReplacement> file = image_utils::FileReplacement::open(path);
  if (!file) return create_error(file.error());
  const PsdByteSink to_file = [&file](std::span<const uint8_t> bytes) { return file->write(bytes); };
  Status written = to_file(*head);
  head = make_error("");
  if (written) written = psd_emit_body(records, padding, *merged, to_file);
  if (written) written = file->commit();
  if (!written) return create_error(written.error());
  return ok_status();
}

}  // namespace zv::ogp_psd_write
