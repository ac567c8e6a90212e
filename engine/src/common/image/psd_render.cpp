// Layer channels into RGBA and the per-pixel stack walk of flattening.
// Each layer keeps only the part of its pixels that lies in the document,
// built on its first use.

#include "common/image/psd_render.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "common/image/psd_reader.hpp"
#include "common/parallel/parallel_rows.hpp"

namespace zv::psd {

namespace {

uint8_t cmyk_to_rgb(uint8_t v, uint8_t k) {
  const float c = ((1.0f - (255.0f - float(v)) / 255.0f) * 255.0f) * (1.0f - (255.0f - float(k)) / 255.0f);
  return uint8_t(std::clamp(c, 0.0f, 255.0f));
}

// A packet of a PackBits plane where unpacking may start, with the output
// position it writes at: planes are cut about every kRleSegmentBytes so that
// one large plane unpacks across the pool.
struct RleSegmentStart {
  size_t in = 0, out = 0;
};
constexpr size_t kRleSegmentBytes = size_t(1) << 20;

// One walk of the packet headers up to `limit` output bytes: the segment
// starts and the unpacked length. None when a packet runs past the data, so
// that the one-piece unpacking names the fault.
std::optional<std::pair<std::vector<RleSegmentStart>, size_t>> rle_segment_starts(std::span<const uint8_t> packed,
                                                                                    size_t limit) {
  std::vector<RleSegmentStart> starts{{0, 0}};
  size_t i = 0, o = 0, next = kRleSegmentBytes;
  while (i < packed.size() && o < limit) {
    if (o >= next) {
      starts.push_back({i, o});
      next = o + kRleSegmentBytes;
    }
    const int8_t h = int8_t(packed[i]);
    if (h == -128) {
      ++i;
    } else if (h >= 0) {
      const size_t n = size_t(h) + 1;
      if (n > packed.size() - i - 1) return std::nullopt;
      i += 1 + n;
      o += n;
    } else {
      if (i + 1 >= packed.size()) return std::nullopt;
      i += 2;
      o += size_t(1 - h);
    }
  }
  return std::make_pair(std::move(starts), std::min(o, limit));
}

// Unpacks from `from` until the output reaches `out_end`, sample k going to
// out[k * stride] (one channel of interleaved pixels when stride is 4).
void rle_unpack_segment(std::span<const uint8_t> packed, RleSegmentStart from, size_t out_end, uint8_t* out,
                        size_t stride) {
  size_t i = from.in, o = from.out;
  while (i < packed.size() && o < out_end) {
    const int8_t h = int8_t(packed[i++]);
    if (h == -128) continue;
    const size_t n = h >= 0 ? size_t(h) + 1 : size_t(1 - h);
    const size_t k = std::min(n, out_end - o);
    uint8_t* to = out + o * stride;
    if (h >= 0) {
      if (stride == 1) std::memcpy(to, packed.data() + i, k);
      else
        for (size_t j = 0; j < k; ++j) to[j * stride] = packed[i + j];
      i += n;
    } else {
      const uint8_t v = packed[i++];
      if (stride == 1) std::memset(to, v, k);
      else
        for (size_t j = 0; j < k; ++j) to[j * stride] = v;
    }
    o += n;
  }
}

// The first `needed` of a plane's n samples, unpacked when packed. Whether
// it holds two bytes a sample is decided on the whole plane, as
// to_8bit_samples does; nothing past `needed` samples is unpacked.
Result<std::vector<uint8_t>> plane_samples(const ChannelData& data, size_t n, size_t needed) {
  if (data.compression != ChannelCompression::Rle) {
    if (needed == n) return to_8bit_samples(data.bytes, n);
    const bool wide = data.bytes.size() / 2 >= n;
    return to_8bit_samples(std::span(data.bytes).first(std::min(data.bytes.size(), needed * (wide ? 2 : 1))),
                           needed);
  }
  const bool wide = rle_unpacked_length(data.bytes, n * 2) >= n * 2;
  auto unpacked = rle_unpack(data.bytes, needed * (wide ? 2 : 1));
  if (!unpacked) return unpacked.error();
  if (wide && unpacked->size() < needed * 2) unpacked->resize(needed * 2, 0);
  if (wide) return to_8bit_samples(*unpacked, needed);
  // One byte a sample: the unpacked bytes are the samples, zero-padded.
  unpacked->resize(needed, 0);
  return std::move(*unpacked);
}

Result<std::vector<uint8_t>> plane_samples(const ChannelData& data, size_t n) { return plane_samples(data, n, n); }

// Planes side by side; the first failure in plane order.
Status planes_side_by_side(const ChannelData* const* src, size_t count, size_t n, size_t needed,
                           std::vector<uint8_t>* planes) {
  std::vector<std::optional<Error>> errors(count);
  parallel_rows(count, [&](size_t b, size_t e) {
    for (size_t i = b; i < e; ++i) {
      if (!src[i]) continue;
      auto s = plane_samples(*src[i], n, needed);
      if (s) planes[i] = std::move(*s);
      else errors[i] = s.error();
    }
  });
  for (auto& e : errors)
    if (e) return *e;
  return ok_status();
}

// The in-document part of one layer: rows y0..y1, columns x0..x1 (exclusive).
struct LayerPixels {
  bool built = false;
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<uint8_t> rgba;
};

Status build_layer(const DocumentLayer& layer, uint32_t doc_w, uint32_t doc_h, LayerPixels& out) {
  out.built = true;
  const uint32_t w = uint16_t(uint32_t(layer.right) - uint32_t(layer.left) + 1u);
  const uint32_t h = uint16_t(uint32_t(layer.bottom) - uint32_t(layer.top) + 1u);
  const uint64_t n64 = uint64_t(w) * h;
  out.x0 = std::max<int64_t>(layer.left, 0);
  out.y0 = std::max<int64_t>(layer.top, 0);
  out.x1 = std::min<int64_t>(int64_t(layer.left) + w, doc_w);
  out.y1 = std::min<int64_t>(int64_t(layer.top) + h, doc_h);
  if (n64 == 0 || out.x1 <= out.x0 || out.y1 <= out.y0) {
    out.x1 = out.x0;  // nothing of it is in the document
    return ok_status();
  }
  // Samples are unpacked only down to the last row inside the document.
  const uint64_t needed64 = uint64_t(out.y1 - layer.top) * w;
  if (needed64 > kMaxLayerSamples)
    return make_error("PSD 图层过大, 无法渲染: '" + layer.name + "' (" + std::to_string(w) + " × " +
                      std::to_string(h) + ")");
  const size_t n = size_t(n64), needed = size_t(needed64);
  const size_t bw = size_t(out.x1 - out.x0);
  out.rgba.assign(bw * size_t(out.y1 - out.y0) * 4, 0);
  auto channel = [&](ChannelKind k) { auto it = layer.channels.find(k); return it == layer.channels.end() ? nullptr : &it->second; };
  // Sample i of the layer, or nullptr-free index into the box.
  auto each_sample = [&](auto&& write) {
    parallel_rows(size_t(out.y1 - out.y0), [&](size_t r0, size_t r1) {
      for (int64_t y = out.y0 + int64_t(r0); y < out.y0 + int64_t(r1); ++y) {
        const size_t row = size_t(y - layer.top) * w;
        uint8_t* dst = out.rgba.data() + size_t(y - out.y0) * bw * 4;
        for (int64_t x = out.x0; x < out.x1; ++x) write(row + size_t(x - layer.left), dst + size_t(x - out.x0) * 4);
      }
    }, 16);
  };
  const ChannelData* red = channel(ChannelKind::Red);
  const ChannelData* green = channel(ChannelKind::Green);
  const ChannelData* blue = channel(ChannelKind::Blue);
  const ChannelData* key = channel(ChannelKind::CmykKey);
  const ChannelData* alpha = channel(ChannelKind::TransparencyMask);
  if (key) {
    if (!red || !green || !blue) return ok_status();
    std::vector<uint8_t> p[5];
    const ChannelData* src[5] = {red, green, blue, key, alpha};
    if (auto s = planes_side_by_side(src, 5, n, needed, p); !s) return s.error();
    const std::vector<uint8_t>& a = p[4];
    each_sample([&](size_t i, uint8_t* px) {
      const uint8_t al = alpha ? a[i] : 255;
      if (al == 0) return;
      for (int c = 0; c < 3; ++c) px[c] = cmyk_to_rgb(p[c][i], p[3][i]);
      px[3] = al;
    });
    return ok_status();
  }
  if (!red)
    return make_error(family_text(kLayerError, "Could not combine Red, Green, Blue and Alpha.\n        This layer is missing channel: Red"));
  // A channel standing in for a missing one is unpacked once.
  const ChannelData* distinct[4] = {red, green && green != red ? green : nullptr,
                                    blue && blue != red && blue != green ? blue : nullptr, alpha};
  std::vector<uint8_t> p[4];
  if (auto s = planes_side_by_side(distinct, 4, n, needed, p); !s) return s.error();
  const std::vector<uint8_t>& r = p[0];
  const std::vector<uint8_t>& g = green ? (green == red ? r : p[1]) : r;
  const std::vector<uint8_t>& b = blue ? (blue == red ? r : blue == green ? g : p[2]) : r;
  const std::vector<uint8_t>* a = alpha ? &p[3] : nullptr;
  each_sample([&](size_t i, uint8_t* px) {
    px[0] = r[i], px[1] = g[i], px[2] = b[i];
    px[3] = a ? (*a)[i] : 255;
  });
  return ok_status();
}

int64_t round_half_away(float v) { return int64_t(std::round(v)); }

// Source over backdrop; false when the source mode has no formula.
bool composite(const uint8_t* backdrop, const uint8_t* source, LayerBlendMode mode, uint8_t* out) {
  const float ab = float(backdrop[3]) / 255.0f;
  const float as = float(source[3]) / 255.0f;
  const float ao = ab * (1.0f - as) + as;
  for (int c = 0; c < 3; ++c) {
    const float cb = float(backdrop[c]) / 255.0f;
    const float cs = float(source[c]) / 255.0f;
    float b = 0;
    if (!blend_channel(mode, cb, cs, b)) return false;
    const float v = float(round_half_away(((cb * ab) * (1.0f - as) + (b * ab + cs * (1.0f - ab)) * as) * 255.0f));
    out[c] = ao == 0.0f ? 0 : uint8_t(std::clamp(v / ao, 0.0f, 255.0f));
  }
  out[3] = uint8_t(std::clamp(float(round_half_away(ao * 255.0f)), 0.0f, 255.0f));
  return true;
}

}  // namespace

std::vector<uint8_t> to_8bit_samples(std::span<const uint8_t> plane, size_t n) {
  std::vector<uint8_t> out(n, 0);
  if (n == 0) return out;
  if (plane.size() / 2 >= n) {
    for (size_t i = 0; i < n; ++i) out[i] = plane[2 * i];
  } else {
    std::copy_n(plane.begin(), std::min(n, plane.size()), out.begin());
  }
  return out;
}

namespace {

// The composite as RGBA (bpp 4) or, for one without alpha that is not CMYK, RGB (bpp 3).
std::vector<uint8_t> composite_pixels(const PsdDocument& doc, bool cmyk, size_t bpp) {
  const size_t n = size_t(doc.width) * doc.height;
  std::vector<uint8_t> out(n * bpp, 0);
  const CompositeImage& c = doc.composite;
  const ChannelData* green = doc.color_mode != PsdColorMode::Grayscale && c.green ? &*c.green : nullptr;
  const ChannelData* src[4] = {&c.red, cmyk ? &*c.green : green, c.blue ? &*c.blue : nullptr,
                               c.alpha ? &*c.alpha : nullptr};
  // An unreadable plane reads as zeros. Packed planes of one byte a sample
  // (two-byte ones unpack to at least 2n) unpack in segments across the
  // pool, straight into their channel unless CMYK needs its planes whole;
  // the others unpack in one piece each.
  std::vector<uint8_t> p[4];
  std::vector<RleSegmentStart> starts[4];
  parallel_rows(4, [&](size_t b, size_t e) {
    for (size_t i = b; i < e; ++i) {
      if (!src[i]) continue;
      if (src[i]->compression == ChannelCompression::Rle) {
        auto cut = rle_segment_starts(src[i]->bytes, n * 2);
        if (cut && cut->second < n * 2) {
          starts[i] = std::move(cut->first);
          if (cmyk) p[i].assign(n, 0);
          continue;
        }
      }
      auto s = plane_samples(*src[i], n);
      p[i] = s ? std::move(*s) : std::vector<uint8_t>(n, 0);
    }
  });
  std::vector<std::pair<size_t, size_t>> segments;  // (plane, segment)
  for (size_t i = 0; i < 4; ++i)
    for (size_t k = 0; k < starts[i].size(); ++k) segments.emplace_back(i, k);
  parallel_rows(segments.size(), [&](size_t b, size_t e) {
    for (size_t j = b; j < e; ++j) {
      const auto [i, k] = segments[j];
      const size_t end = k + 1 < starts[i].size() ? std::min(starts[i][k + 1].out, n) : n;
      if (cmyk) rle_unpack_segment(src[i]->bytes, starts[i][k], end, p[i].data(), 1);
      else rle_unpack_segment(src[i]->bytes, starts[i][k], end, out.data() + i, bpp);
    }
  });
  if (cmyk) {
    parallel_rows(n, [&](size_t i0, size_t i1) {
      uint8_t* o = out.data() + i0 * 4;
      const uint8_t *r = p[0].data(), *g = p[1].data(), *b = p[2].data(), *a = p[3].data();
      for (size_t i = i0; i < i1; ++i, o += 4)
        o[0] = cmyk_to_rgb(r[i], a[i]), o[1] = cmyk_to_rgb(g[i], a[i]), o[2] = cmyk_to_rgb(b[i], a[i]), o[3] = 255;
    }, 65536);
    return out;
  }
  // What is not in place yet: planes unpacked whole, red standing in for a
  // missing green or blue, and an opaque alpha when there is none.
  const bool placed[4] = {!starts[0].empty(), !starts[1].empty(), !starts[2].empty(), !starts[3].empty()};
  const bool copy_red[3] = {false, !src[1], !src[2]};
  bool pending = bpp == 4 && !src[3];
  for (size_t i = 0; i < 4; ++i) pending = pending || (src[i] && !placed[i]) || (i < 3 && copy_red[i]);
  if (!pending) return out;
  parallel_rows(n, [&](size_t i0, size_t i1) {
    uint8_t* o = out.data() + i0 * bpp;
    for (size_t i = i0; i < i1; ++i, o += bpp) {
      for (size_t ch = 0; ch < bpp; ++ch)
        if (src[ch] && !placed[ch]) o[ch] = p[ch][i];
      if (copy_red[1]) o[1] = o[0];
      if (copy_red[2]) o[2] = o[0];
      if (bpp == 4 && !src[3]) o[3] = 255;
    }
  }, 65536);
  return out;
}

}  // namespace

std::vector<uint8_t> composite_rgba(const PsdDocument& doc) {
  const CompositeImage& c = doc.composite;
  return composite_pixels(doc, doc.color_mode == PsdColorMode::Cmyk && c.green && c.blue && c.alpha, 4);
}

std::optional<std::vector<uint8_t>> composite_opaque_rgb(const PsdDocument& doc) {
  if (doc.composite.alpha) return std::nullopt;
  return composite_pixels(doc, false, 3);
}

Result<FlatBox> flatten_layers_boxed(const PsdDocument& doc, std::span<const size_t> layer_indices) {
  const auto& layers = doc.layer_section.layers;
  const uint32_t W = doc.width, H = doc.height;
  if (layers.empty()) return FlatBox{0, 0, W, H, composite_rgba(doc)};
  std::vector<size_t> kept;
  for (size_t i = 0; i < layers.size(); ++i) {
    const auto& l = layers[i];
    if (std::find(layer_indices.begin(), layer_indices.end(), i) == layer_indices.end()) continue;
    if ((l.visible && l.opacity != 0) || l.clipping_base) kept.push_back(i);
  }
  if (kept.empty()) return FlatBox{};
  // Pixels outside every kept layer stay transparent black.
  int64_t bx0 = W, by0 = H, bx1 = 0, by1 = 0;
  for (size_t k : kept) {
    const auto& l = layers[k];
    bx0 = std::min<int64_t>(bx0, std::max<int64_t>(l.left, 0));
    by0 = std::min<int64_t>(by0, std::max<int64_t>(l.top, 0));
    bx1 = std::max<int64_t>(bx1, std::min<int64_t>(int64_t(l.right) + 1, W));
    by1 = std::max<int64_t>(by1, std::min<int64_t>(int64_t(l.bottom) + 1, H));
  }
  if (bx1 <= bx0 || by1 <= by0) return FlatBox{};
  FlatBox out{uint32_t(bx0), uint32_t(by0), uint32_t(bx1 - bx0), uint32_t(by1 - by0), {}};
  const size_t box_bytes = size_t(out.width) * out.height * 4;
  // Every kept layer is built up front, side by side; a layer that fails
  // to build fails the call only where the walk reaches it, as a lazy
  // build would.
  std::vector<LayerPixels> pixels(kept.size());
  std::vector<std::optional<Error>> build_errors(kept.size());
  parallel_rows(kept.size(), [&](size_t b, size_t e) {
    for (size_t k = b; k < e; ++k)
      if (auto s = build_layer(layers[kept[k]], W, H, pixels[k]); !s) build_errors[k] = s.error();
  });
  // Alpha times opacity, as the walk scales it, per layer.
  std::vector<std::array<uint8_t, 256>> scaled(kept.size());
  for (size_t k = 0; k < kept.size(); ++k)
    for (int v = 0; v < 256; ++v)
      scaled[k][size_t(v)] =
          uint8_t(std::clamp(float(v) * (float(layers[kept[k]].opacity) / 255.0f), 0.0f, 255.0f));
  // One layer alone: its pixels with the opacity, as the walk would give.
  if (kept.size() == 1) {
    if (build_errors[0]) return *build_errors[0];
    LayerPixels& lp = pixels[0];
    const std::array<uint8_t, 256>& lut = scaled[0];
    // A layer that fills the box is the box: its pixels are taken as they
    // are, with the opacity on their alpha.
    if (lp.x0 == bx0 && lp.y0 == by0 && lp.x1 == bx1 && lp.y1 == by1 && lp.rgba.size() == box_bytes) {
      out.rgba = std::move(lp.rgba);
      if (layers[kept[0]].opacity != 255) {
        parallel_rows(out.rgba.size() / 4, [&](size_t i0, size_t i1) {
          for (size_t i = i0; i < i1; ++i) out.rgba[i * 4 + 3] = lut[out.rgba[i * 4 + 3]];
        }, 65536);
      }
      return out;
    }
    out.rgba.assign(box_bytes, 0);
    const int64_t lw = lp.x1 - lp.x0, x0 = std::max(bx0, lp.x0), x1 = std::min(bx1, lp.x1);
    parallel_rows(size_t(by1 - by0), [&](size_t r0, size_t r1) {
      for (int64_t y = by0 + int64_t(r0); y < by0 + int64_t(r1); ++y) {
        if (y < lp.y0 || y >= lp.y1) continue;
        const uint8_t* src = lp.rgba.data() + (size_t(y - lp.y0) * size_t(lw) + size_t(x0 - lp.x0)) * 4;
        uint8_t* dst = out.rgba.data() + (size_t(y - by0) * out.width + size_t(x0 - bx0)) * 4;
        for (int64_t x = x0; x < x1; ++x, src += 4, dst += 4)
          dst[0] = src[0], dst[1] = src[1], dst[2] = src[2], dst[3] = lut[src[3]];
      }
    }, 16);
    return out;
  }
  out.rgba.assign(box_bytes, 0);
  struct Entry {
    uint8_t px[4];
    LayerBlendMode mode;
  };
  std::mutex failure_mutex;
  std::optional<Error> failure;
  std::atomic<bool> failed{false};
  auto fail = [&](Error e) {
    std::lock_guard<std::mutex> lock(failure_mutex);
    if (!failure) failure = std::move(e);
    failed = true;
  };
  parallel_rows(size_t(by1 - by0), [&](size_t r0, size_t r1) {
    std::vector<Entry> stack;
    stack.reserve(kept.size());
    std::vector<size_t> row_layers;
    for (uint32_t y = uint32_t(by0 + int64_t(r0)); int64_t(y) < by0 + int64_t(r1); ++y) {
      if (failed) return;
      row_layers.clear();
      for (size_t k = 0; k < kept.size(); ++k) {
        const auto& l = layers[kept[k]];
        if (l.top <= int64_t(y) && int64_t(y) <= l.bottom) row_layers.push_back(k);
      }
      for (uint32_t x = uint32_t(bx0); int64_t(x) < bx1; ++x) {
        stack.clear();
        for (size_t k : row_layers) {
          const auto& l = layers[kept[k]];
          if (!(l.left <= int64_t(x) && int64_t(x) <= l.right)) continue;
          if (build_errors[k]) return fail(*build_errors[k]);
          const auto& lp = pixels[k];
          Entry e{{0, 0, 0, 0}, l.blend_mode};
          if (x >= lp.x0 && x < lp.x1 && y >= lp.y0 && y < lp.y1) {
            const uint8_t* p = lp.rgba.data() + (size_t(y - lp.y0) * size_t(lp.x1 - lp.x0) + size_t(x - lp.x0)) * 4;
            std::copy_n(p, 4, e.px);
          }
          e.px[3] = scaled[k][e.px[3]];
          stack.push_back(e);
          // Only a normal layer hides what lies below it.
          if (e.px[3] == 255 && l.opacity == 255 && l.blend_mode == LayerBlendMode::Normal) break;
        }
        if (stack.empty()) continue;
        uint8_t result[4];
        std::copy_n(stack.back().px, 4, result);
        for (size_t i = stack.size() - 1; i-- > 0;) {
          uint8_t next[4];
          if (!composite(result, stack[i].px, stack[i].mode, next)) return fail(make_error(kNotImplemented));
          std::copy_n(next, 4, result);
        }
        std::copy_n(result, 4, out.rgba.data() + (size_t(y - out.y) * out.width + (x - out.x)) * 4);
      }
    }
  });
  if (failure) return *failure;
  return out;
}

Result<std::vector<uint8_t>> flatten_layers(const PsdDocument& doc, std::span<const size_t> layer_indices) {
  auto box = flatten_layers_boxed(doc, layer_indices);
  if (!box) return box.error();
  const uint32_t W = doc.width, H = doc.height;
  if (box->width == W && box->height == H) return std::move(box->rgba);
  std::vector<uint8_t> out(size_t(W) * H * 4, 0);
  for (uint32_t r = 0; r < box->height; ++r)
    std::copy_n(box->rgba.data() + size_t(r) * box->width * 4, size_t(box->width) * 4,
                out.data() + (size_t(box->y + r) * W + box->x) * 4);
  return out;
}

}  // namespace zv::psd
