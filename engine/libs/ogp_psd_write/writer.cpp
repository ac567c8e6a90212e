#include "ogp_psd_write/writer.hpp"

#include <algorithm>
#include <cmath>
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
  const int64_t sum = int64_t(start) + int64_t(size);
  if (sum < 0) return 0;
  return int32_t(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
}

// One channel: compression 1, the u16 byte count of each row, the rows.
Result<std::vector<uint8_t>> encode_channel(std::span<const uint8_t> plane, uint32_t width, uint32_t height) {
  std::vector<uint8_t> rows;
  std::vector<uint8_t> block;
  block.reserve(2 + size_t(height) * 2);
  put_u16(block, 1);
  for (uint32_t r = 0; r < height; ++r) {
    const size_t n = rle_append_row(plane.subspan(size_t(r) * width, width), rows);
    if (n > 0xFFFF) return pixel_overflow_error();
    put_u16(block, uint16_t(n));
  }
  if (uint64_t(block.size()) + rows.size() > kU32Max) return pixel_overflow_error();
  block.insert(block.end(), rows.begin(), rows.end());
  return block;
}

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
      if (i + len > utf8.size()) {
        cp = 0xFFFD;
        len = utf8.size() - i;
      } else {
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (uint8_t(utf8[i + k]) & 0x3F);
      }
    }
    i += len;
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      put_u16(be, uint16_t(0xD800 + (cp >> 10)));
      put_u16(be, uint16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      put_u16(be, uint16_t(cp));
    }
  }
  return be;
}

void tagged_block(std::vector<uint8_t>& out, std::string_view key, const std::vector<uint8_t>& data) {
  put_text(out, "8BIM");
  put_text(out, key);
  const size_t padded = (data.size() + 3) / 4 * 4;
  put_u32(out, uint32_t(padded));
  out.insert(out.end(), data.begin(), data.end());
  out.resize(out.size() + (padded - data.size()), 0);
}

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
  put_u32(x, 40);
  for (int k = 0; k < 10; ++k) x.insert(x.end(), {0x00, 0x00, 0xFF, 0xFF});

  // The short name holds ASCII only; any other name is in "luni" alone.
  const bool ascii = std::all_of(rec.name.begin(), rec.name.end(), [](char c) { return uint8_t(c) < 0x80; });
  const size_t name_start = x.size();
  const size_t short_len = ascii ? std::min<size_t>(rec.name.size(), 255) : 0;
  x.push_back(uint8_t(short_len));
  x.insert(x.end(), rec.name.begin(), rec.name.begin() + ptrdiff_t(short_len));
  pad_to(x, name_start, 4);

  const std::vector<uint8_t> units = utf16_units(rec.name);
  std::vector<uint8_t> luni;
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
  if (rec.kind == kGroupStart) {
    tagged_block(x, "lsct", {0, 0, 0, 1, '8', 'B', 'I', 'M', 'p', 'a', 's', 's'});
  } else if (rec.kind != kPixelLayer) {
    tagged_block(x, "lsct", {0, 0, 0, 3});
  }
  return x;
}

void layer_record(std::vector<uint8_t>& out, const PsdLayerRecord& rec, uint32_t layer_id) {
  put_i32(out, rec.top);
  put_i32(out, rec.left);
  put_i32(out, far_edge(rec.top, rec.height));
  put_i32(out, far_edge(rec.left, rec.width));
  put_u16(out, uint16_t(rec.channel_ids.size()));
  for (size_t c = 0; c < rec.channel_ids.size(); ++c) {
    put_u16(out, uint16_t(rec.channel_ids[c]));
    put_u32(out, rec.channel_lengths[c]);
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

Error pixel_overflow_error() { return make_error("图层像素溢出"); }

Result<PsdLayerRecord> encode_layer(const PsdLayerInput& input) {
  const uint64_t n = uint64_t(input.width) * input.height;
  if (n * 4 > kU32Max) return pixel_overflow_error();
  if (input.rgba.size() != n * 4) {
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
  for (auto* plane : {&rec.alpha, &rec.red, &rec.green, &rec.blue}) plane->resize(size_t(n));
  for (size_t i = 0; i < n; ++i) {
    rec.red[i] = input.rgba[i * 4];
    rec.green[i] = input.rgba[i * 4 + 1];
    rec.blue[i] = input.rgba[i * 4 + 2];
    rec.alpha[i] = input.rgba[i * 4 + 3];
  }
  auto add_channel = [&](int16_t id, std::span<const uint8_t> plane) -> Status {
    Result<std::vector<uint8_t>> block = encode_channel(plane, rec.width, rec.height);
    if (!block) return block.error();
    rec.channel_ids.push_back(id);
    rec.channel_lengths.push_back(uint32_t(block->size()));
    rec.channel_data.push_back(std::move(block).value());
    return ok_status();
  };
  for (auto [id, plane] : {std::pair<int16_t, const std::vector<uint8_t>*>{-1, &rec.alpha}, {0, &rec.red},
                           {1, &rec.green}, {2, &rec.blue}}) {
    if (Status s = add_channel(id, *plane); !s) return s.error();
  }
  if (input.user_mask) {
    if (Status s = add_channel(-2, *input.user_mask); !s) return s.error();
  }
  return rec;
}

std::vector<uint8_t> flatten_layers(uint32_t width, uint32_t height, std::span<const PsdLayerRecord> layers) {
  std::vector<uint8_t> canvas(size_t(width) * height * 3, 0);
  for (const PsdLayerRecord& l : layers) {
    if (!l.visible || l.kind != kPixelLayer) continue;
    const float op = float(l.opacity) / 255.0f;
    for (uint32_t j = 0; j < l.height; ++j) {
      const int64_t y = int64_t(l.top) + j;
      if (y < 0 || y >= int64_t(height)) continue;
      for (uint32_t i = 0; i < l.width; ++i) {
        const int64_t x = int64_t(l.left) + i;
        if (x < 0 || x >= int64_t(width)) continue;
        const size_t src = size_t(j) * l.width + i;
        const float a = float(l.alpha[src]) / 255.0f * op;
        if (!(a > 0.0f)) continue;
        uint8_t* px = &canvas[(size_t(y) * width + size_t(x)) * 3];
        const uint8_t layer[3] = {l.red[src], l.green[src], l.blue[src]};
        for (int c = 0; c < 3; ++c) {
          const float v = std::round(float(layer[c]) * a + float(px[c]) * (1.0f - a));
          px[c] = uint8_t(std::clamp(v, 0.0f, 255.0f));
        }
      }
    }
  }
  return canvas;
}

Result<std::vector<uint8_t>> write_psd(uint32_t width, uint32_t height, std::span<const PsdLayerRecord> layers,
                                       std::span<const uint8_t> composite_rgb) {
  if (composite_rgb.size() != uint64_t(width) * height * 3) return make_error("合并图 RGB 长度错误");
  if (layers.size() > size_t(std::numeric_limits<int16_t>::max())) return pixel_overflow_error();

  std::vector<uint8_t> info;
  put_u16(info, uint16_t(layers.size()));
  for (size_t k = 0; k < layers.size(); ++k) layer_record(info, layers[k], uint32_t(k + 1));
  uint64_t info_len = info.size();
  for (const PsdLayerRecord& l : layers)
    for (const auto& block : l.channel_data) info_len += block.size();
  info_len = (info_len + 3) / 4 * 4;
  // Lengths are u32 fields: a document past them would be read as garbage.
  if (info_len + 8 > kU32Max) return pixel_overflow_error();

  std::vector<uint8_t> merged;
  put_u16(merged, 1);
  std::vector<uint8_t> rows;
  std::vector<uint8_t> plane(width);
  for (int c = 0; c < 3; ++c) {
    for (uint32_t r = 0; r < height; ++r) {
      const uint8_t* src = composite_rgb.data() + size_t(r) * width * 3 + size_t(c);
      for (uint32_t i = 0; i < width; ++i) plane[i] = src[size_t(i) * 3];
      const size_t n = rle_append_row(plane, rows);
      if (n > 0xFFFF) return pixel_overflow_error();
      put_u16(merged, uint16_t(n));
    }
  }

  std::vector<uint8_t> out;
  out.reserve(size_t(26 + 4 + 32 + 12 + info_len) + merged.size() + rows.size());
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
    put_u32(out, 72u << 16);
    put_u16(out, 1);
    put_u16(out, 1);
  }
  put_u32(out, uint32_t(info_len + 8));
  put_u32(out, uint32_t(info_len));
  const size_t info_start = out.size();
  out.insert(out.end(), info.begin(), info.end());
  info = {};
  for (const PsdLayerRecord& l : layers)
    for (const auto& block : l.channel_data) out.insert(out.end(), block.begin(), block.end());
  pad_to(out, info_start, 4);
  put_u32(out, 0);
  out.insert(out.end(), merged.begin(), merged.end());
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

Status write_layered_psd_file(const std::string& path, uint32_t width, uint32_t height,
                              std::span<const PsdLayerInput> layers,
                              std::optional<std::span<const uint8_t>> composite_rgb) {
  if (width == 0 || height == 0) return make_error("画布宽高须大于 0");
  if (width > kMaxSide || height > kMaxSide) {
    return make_error("画布 " + std::to_string(width) + "x" + std::to_string(height) + " 超过 PSD 单边上限 " +
                      std::to_string(kMaxSide));
  }
  if (layers.empty()) return make_error("至少需要一个图层");
  std::vector<PsdLayerRecord> records;
  records.reserve(layers.size());
  for (const PsdLayerInput& in : layers) {
    Result<PsdLayerRecord> rec = encode_layer(in);
    if (!rec) return rec.error();
    records.push_back(std::move(rec).value());
  }
  std::vector<uint8_t> flat;
  std::span<const uint8_t> composite;
  if (composite_rgb) {
    composite = *composite_rgb;
  } else {
    flat = flatten_layers(width, height, records);
    composite = flat;
  }
  if (composite.size() != uint64_t(width) * height * 3) return make_error("composite_rgb 长度与画布不匹配");
  Result<std::vector<uint8_t>> doc = write_psd(width, height, records, composite);
  if (!doc) return doc.error();
  records = {};
  flat = {};
  if (Status s = image_utils::replace_file_contents(path, *doc); !s) {
    return error_text::with_context("创建 " + path, s.error());
  }
  return ok_status();
}

}  // namespace zv::ogp_psd_write
