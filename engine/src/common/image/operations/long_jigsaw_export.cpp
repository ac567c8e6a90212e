/*
 * Joins photos edge to edge into one long column or row, with border, spacing, background and
 * optional shadows, and encodes the strip as a JPEG. compute_layout fixes every size first;
 * export_jpeg_once then fills the canvas, prepares photos in batches, and for each one lays the
 * shadow before the photo. export_jpeg wraps that in a retry loop that drops an unreadable photo
 * and starts again. export_into_slot keeps the result in a process-wide slot, from which
 * take_result fetches it later.
 */
#include "common/image/operations/long_jigsaw_export.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>

#include "common/image/decoded_image.hpp"
#include "common/image/image_decode.hpp"
#include "common/image/jpeg_encode.hpp"
#include "common/image/operations/image_file_ops.hpp"
#include "common/inference/error_text.hpp"
#include "common/image/resample.hpp"
#include "common/log/elapsed.hpp"
#include "common/log/log.hpp"
#include "optimal_group_photo/ogp_result_slots.hpp"

namespace zv::long_jigsaw_export {

namespace {

// Limits how many resized pixels wait in memory at once: at three bytes each, about 72 MB. A
// single photo above the limit still goes through, as a batch of its own.
constexpr uint64_t kStripBatchPixels = 24'000'000;
constexpr uint32_t kStripU32Max = std::numeric_limits<uint32_t>::max();

// Converting an out-of-range float to an integer is undefined in C++, so the ends are handled
// first. The negated test sends NaN to 0 along with negatives. As a float 4294967295 is really
// 2^32, so >= catches the first value that does not fit.
uint32_t strip_rounded_u32(float v) {
  const float r = std::round(v);
  if (!(r > 0)) return 0;
  return r >= 4294967295.0f ? kStripU32Max : uint32_t(r);
}

// NaN has to be tested by itself here, since it fails both range comparisons and would reach the
// cast.
int32_t strip_rounded_i32(float v) {
  const float r = std::round(v);
  if (std::isnan(r)) return 0;
  if (r >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}

uint32_t strip_longer_side(const Layout& l) { return std::max(l.canvas_width, l.canvas_height); }

// One axis of a blurred filled rectangle: the Gaussian of the indicator of
// [start, start + length) sampled at 0 … size − 1. A blurred rectangle is
// the product of its two axes, so the separable blur costs one row and one
// column instead of the whole picture.
std::vector<float> strip_blurred_span(int64_t size, int64_t start, int64_t length, float sigma) {
  // The kernel stops at two sigma and is then divided by its sum, so the cut tails cost no
  // brightness: well inside the span the result is 1. With sigma 1 there are five weights, about
  // 0.054, 0.244, 0.403, 0.244 and 0.054.
  const int64_t radius = int64_t(std::ceil(2 * sigma));
  std::vector<float> kernel(size_t(2 * radius + 1));
  float sum = 0;
  for (int64_t k = -radius; k <= radius; ++k) {
    const float w = std::exp(-float(k * k) / (2 * sigma * sigma));
    kernel[size_t(k + radius)] = w;
    sum += w;
  }
  for (auto& w : kernel) w /= sum;
  // The span is clipped to the sampled range, and samples outside it add nothing. With sigma 1,
  // the first pixel of a long enough span gets 0.403 + 0.244 + 0.054 = 0.70, and the pixel before
  // it 0.30.
  const int64_t lo = std::max<int64_t>(start, 0), hi = std::min<int64_t>(start + length, size);
  std::vector<float> out(size_t(std::max<int64_t>(size, 0)), 0.0f);
  for (int64_t x = 0; x < size; ++x) {
    float v = 0;
    for (int64_t k = -radius; k <= radius; ++k) {
      const int64_t src = x + k;
      if (src >= lo && src < hi) v += kernel[size_t(k + radius)];
    }
    out[size_t(x)] = v;
  }
  return out;
}

using StripMaskKey = std::tuple<uint32_t, uint32_t, uint16_t>;

// Mask pixel (origin, origin) lies on the photo's top left corner at X, Y, which gives the shift
// between mask and canvas. Only the mask's recorded bounds are walked, and whatever falls off the
// canvas is skipped.
void darken_under_shadow(Rgb8Image& canvas, const ShadowMask& m, int64_t X, int64_t Y, uint32_t pw, uint32_t ph) {
  for (int32_t y = m.min_y; y <= m.max_y; ++y) {
    const int64_t cy = Y - m.origin + y;
    if (cy < 0 || cy >= int64_t(canvas.height)) continue;
    // The photo covers its own rectangle right after, so its shade there is skipped.
    const bool photo_row = cy >= Y && cy < Y + int64_t(ph);
    for (int32_t x = m.min_x; x <= m.max_x; ++x) {
      const int64_t cx = X - m.origin + x;
      if (cx < 0 || cx >= int64_t(canvas.width)) continue;
      if (photo_row && cx >= X && cx < X + int64_t(pw)) {
        // Jumps to the last mask column above the photo, and the loop's ++x then moves past it.
        // With origin 10 and pw 100, x becomes 109 and goes on at 110, which is canvas column X +
        // 100. The min keeps x within the bounds.
        x = int32_t(std::min<int64_t>(m.max_x, int64_t(pw) - 1 + m.origin));
        continue;
      }
      const int v = m.gray[size_t(y) * m.width + size_t(x)];
      // The same threshold as in build_shadow_mask, whose bounds enclose the values of 2 and up.
      if (v < 2) continue;
      uint8_t* px = canvas.data.data() + (size_t(cy) * canvas.width + size_t(cx)) * 3;
      // Blends towards black, with 127 added to round to nearest: a channel of 200 under a shade
      // of 51 becomes (200 × 204 + 127) / 255 = 160.
      for (int c = 0; c < 3; ++c) px[c] = uint8_t((px[c] * (255 - v) + 127) / 255);
    }
  }
}

// Copies row by row and clips to the canvas. When X is negative the copy starts x0 − X pixels into
// the photo's row, so the visible part stays in place.
void place_strip_photo(Rgb8Image& canvas, const Rgb8Image& photo, int64_t X, int64_t Y) {
  for (uint32_t r = 0; r < photo.height; ++r) {
    const int64_t cy = Y + r;
    if (cy < 0 || cy >= int64_t(canvas.height)) continue;
    const int64_t x0 = std::max<int64_t>(X, 0), x1 = std::min<int64_t>(X + photo.width, canvas.width);
    if (x1 <= x0) continue;
    std::memcpy(canvas.data.data() + (size_t(cy) * canvas.width + size_t(x0)) * 3,
                photo.data.data() + (size_t(r) * photo.width + size_t(x0 - X)) * 3, size_t(x1 - x0) * 3);
  }
}

// Decodes one photo and brings it to exactly the size compute_layout gave it, whatever size the
// request stated. Resampling is skipped if the size already matches.
Result<Rgb8Image> prepare_strip_photo(const bridge::LongJigsawExportItem& item, Size target) {
  auto decoded = image_utils::open_image(item.path);
  if (!decoded) return decoded.error();
  Rgb8Image rgb = to_rgb8(std::move(*decoded));
  // A symmetric filter commutes with mirroring, so the smaller picture is
  // mirrored after resampling.
  Rgb8Image out = rgb.width == target.width && rgb.height == target.height
                      ? std::move(rgb)
                      : image_utils::resize(rgb, target.width, target.height, image_utils::ResizeFilter::Triangle);
  const size_t w = out.width, h = out.height;
  // The swap meets in the middle, and an odd centre column stays put. w − 1 needs a width of at
  // least 1, which compute_layout's clamps provide.
  if (item.flipHorizontal)
    for (size_t y = 0; y < h; ++y) {
      uint8_t* row = out.data.data() + y * w * 3;
      for (size_t i = 0, j = w - 1; i < j; ++i, --j) std::swap_ranges(row + i * 3, row + i * 3 + 3, row + j * 3);
    }
  if (item.flipVertical)
    for (size_t y = 0; y < h / 2; ++y)
      std::swap_ranges(out.data.data() + y * w * 3, out.data.data() + (y + 1) * w * 3,
                       out.data.data() + (h - 1 - y) * w * 3);
  return out;
}

// A function-local static: one slot shared by all callers in the process, created on first use.
// The second text is the slot's message for when there is no result.
optimal_group_photo::ResultSlot<std::vector<uint8_t>>& long_jigsaw_result() {
  static optimal_group_photo::ResultSlot<std::vector<uint8_t>> slot("long jigsaw export",
                                                                    "no long jigsaw export result available");
  return slot;
}

std::string strip_optional_text(const std::optional<uint32_t>& v) { return v ? std::to_string(*v) : "none"; }

}  // namespace

// base is the canvas side across the strip, and border and spacing are percentages of a fifth of
// it. With base 1000, border 50 and spacing 25, the border is 100 px, the gap 50 px and inner 800.
// Two 1600 × 1200 photos in a column become 800 × 600 each, and the canvas is 1000 × (200 + 600 +
// 50 + 600) = 1000 × 1450.
Layout compute_layout(const std::vector<Size>& sizes, bool vertical, float border, float spacing, uint32_t base) {
  Layout l;
  l.border_pixels = strip_rounded_u32(border / 100.0f * float(base) * 0.2f);
  l.spacing_pixels = strip_rounded_u32(spacing / 100.0f * float(base) * 0.2f);
  const uint64_t twice = std::min<uint64_t>(uint64_t(l.border_pixels) * 2, kStripU32Max);
  // When the borders use up the whole base, the photos still get a side of 1, so later divisions
  // and resizes never meet a zero.
  l.inner = uint32_t(std::max<uint64_t>(base > twice ? base - twice : 0, 1));
  uint64_t length = uint64_t(l.border_pixels) * 2;
  for (const Size& s : sizes) {
    const uint64_t w = std::max<uint32_t>(s.width, 1), h = std::max<uint32_t>(s.height, 1);
    Size t;
    if (vertical) {
      t.width = l.inner;
      // The product of two 32-bit sides fits in 64 bits, and the division rounds down. A 10000 × 1
      // photo at inner 800 would come to 0 rows, so the clamp lifts it to 1.
      t.height = uint32_t(std::clamp<uint64_t>(h * l.inner / w, 1, kStripU32Max));
    } else {
      t.width = uint32_t(std::clamp<uint64_t>(w * l.inner / h, 1, kStripU32Max));
      t.height = l.inner;
    }
    l.photos.push_back(t);
    length += vertical ? t.height : t.width;
  }
  // Gaps lie between photos, one fewer than there are photos. Without the empty check size() − 1
  // would wrap around.
  if (!sizes.empty()) length += uint64_t(sizes.size() - 1) * l.spacing_pixels;
  // Saturates instead of wrapping, so that a huge strip still looks huge to the size checks in
  // export_jpeg_once.
  const uint32_t strip = uint32_t(std::min<uint64_t>(length, kStripU32Max));
  l.canvas_width = vertical ? base : strip;
  l.canvas_height = vertical ? strip : base;
  return l;
}

// Derives all shadow measures from s, which scales with base. Shadow 50 at base 1000 gives s = 25,
// offsets a = 20 and a2 = 12, growths b = 3 and b2 = 2, and sigmas of about 14.9 and 9.2. Then r =
// 45, origin = 70 and margin = 140.
Shadow shadow_parameters(float shadow, uint32_t base) {
  Shadow p;
  p.s = shadow > 0 ? shadow / 100.0f * float(base) * 0.05f : 0.0f;
  // s in tenths, held in 16 bits, as part of the mask cache key.
  p.key = uint16_t(std::clamp<uint32_t>(strip_rounded_u32(10 * p.s), 1, 65535));
  p.a = strip_rounded_i32(0.8f * p.s);
  p.b = strip_rounded_i32(0.1f * p.s);
  p.a2 = strip_rounded_i32(0.6f * float(p.a));
  p.b2 = strip_rounded_i32(0.5f * float(p.b));
  p.sigma1 = std::max(0.57735f * p.s + 0.5f, 0.1f);
  p.sigma2 = std::max(0.57735f * 0.6f * p.s + 0.5f, 0.1f);
  // Three sigma of room is more than the two sigma the blur kernel reaches, so the shade fades out
  // before the mask's edge. margin is twice origin, which leaves equal room on both sides of the
  // photo.
  p.r = int32_t(std::ceil(3 * std::max(p.sigma1, p.sigma2)));
  p.origin = p.r + p.a + p.b + 2;
  p.margin = 2 * (p.r + p.a + p.b) + 4;
  return p;
}

// Adds two soft rectangles, a wide one of strength 102 and a tighter one of 51, so full shade is
// 153 of 255, or 60 percent. The result depends on the photo's size and the shadow alone, which is
// what lets photos of equal size share a mask.
ShadowMask build_shadow_mask(uint32_t w, uint32_t h, const Shadow& p) {
  ShadowMask m;
  m.origin = p.origin;
  const int64_t mw = std::max<int64_t>(int64_t(w) + p.margin, 1), mh = std::max<int64_t>(int64_t(h) + p.margin, 1);
  m.width = uint32_t(mw);
  m.height = uint32_t(mh);
  // Each rectangle is moved right and down by its offset and grown on every side by b or b2. With
  // the numbers for s = 25, the first starts at 70 + 20 − 3 = 87 and is w + 6 wide. The same start
  // serves both axes, as the offsets are equal.
  const int64_t a0 = int64_t(p.origin) + p.a - p.b, a20 = int64_t(p.origin) + p.a2 - p.b2;
  const auto ax = strip_blurred_span(mw, a0, std::max<int64_t>(int64_t(w) + 2 * p.b, 1), p.sigma1);
  const auto ay = strip_blurred_span(mh, a0, std::max<int64_t>(int64_t(h) + 2 * p.b, 1), p.sigma1);
  const auto bx = strip_blurred_span(mw, a20, std::max<int64_t>(int64_t(w) + 2 * p.b2, 1), p.sigma2);
  const auto by = strip_blurred_span(mh, a20, std::max<int64_t>(int64_t(h) + 2 * p.b2, 1), p.sigma2);
  m.gray.resize(size_t(mw) * size_t(mh));
  int64_t x0 = mw, y0 = mh, x1 = -1, y1 = -1;
  for (int64_t y = 0; y < mh; ++y) {
    uint8_t* row = m.gray.data() + size_t(y) * size_t(mw);
    for (int64_t x = 0; x < mw; ++x) {
      const int va = int(std::lround(102.0f * ax[size_t(x)] * ay[size_t(y)]));
      const int vb = int(std::lround(51.0f * bx[size_t(x)] * by[size_t(y)]));
      const int v = std::min(va + vb, 255);
      row[x] = uint8_t(v);
      if (v >= 2) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
  }
  // x1 stays −1 if no pixel reaches 2. The bounds then keep the values ShadowMask starts with.
  if (x1 >= 0) m.min_x = int32_t(x0), m.min_y = int32_t(y0), m.max_x = int32_t(x1), m.max_y = int32_t(y1);
  return m;
}

namespace {

// Means that no photo is to blame. Failures such as an oversized canvas or a failed encode leave
// it in place, and export_jpeg then returns the error instead of dropping a photo.
constexpr size_t kNoItem = size_t(-1);

// One strip of all of q's items; a photo that cannot be read fails it with
// its place in [failed_item].
Result<std::vector<uint8_t>> export_jpeg_once(const Request& q, const PlacedFn& placed, size_t* failed_item) {
  if (q.items.empty()) return make_error("没有可导出的图片");
  const auto started = std::chrono::steady_clock::now();
  const bool vertical = q.mode == 1;
  log::info(kLogTarget, "[jigsaw-export] start: items=" + std::to_string(q.items.size()) +
                            ", mode=" + (vertical ? "vertical" : "horizontal") + ", border=" + std::to_string(q.border) +
                            ", spacing=" + std::to_string(q.spacing) + ", shadow=" + std::to_string(q.shadow) +
                            ", target_base=" + strip_optional_text(q.target_base) + ", quality=" + std::to_string(q.quality) +
                            ", subsample=" + (q.subsample ? "true" : "false"));
  const auto prepare_started = std::chrono::steady_clock::now();
  std::vector<Size> sizes;
  sizes.reserve(q.items.size());
  for (const auto& item : q.items) {
    // When the request states both sides the file is not opened here, so an unreadable photo of
    // this kind comes to light later, in prepare_strip_photo.
    if (item.width && item.height) {
      sizes.push_back({std::max<uint32_t>(*item.width, 1), std::max<uint32_t>(*item.height, 1)});
      continue;
    }
    auto d = image_utils::image_dimensions(item.path);
    // One size has been stored for each earlier item, so sizes.size() is the index of the one that
    // failed.
    if (!d) {
      *failed_item = sizes.size();
      return d.error();
    }
    sizes.push_back({std::max<uint32_t>(d->first, 1), std::max<uint32_t>(d->second, 1)});
  }
  // Without a target the first item in q sets the cross side: its width in a column, its height in
  // a row. If that item was dropped by an earlier attempt, the next one sets it.
  uint32_t base = q.target_base ? *q.target_base : (vertical ? sizes[0].width : sizes[0].height);
  base = std::max<uint32_t>(base, 1);
  Layout layout = compute_layout(sizes, vertical, q.border, q.spacing, base);
  const uint32_t limit = image_utils::kTurboJpegMaxSide;
  if (strip_longer_side(layout) > limit) {
    // Scales base by the overshoot: with a limit of 50000, a base of 2000 and a strip of 80000
    // would give 1250. Border, gaps and photo sides are each rounded, so the new layout can still
    // be slightly too long, and the loop below takes base down one pixel at a time.
    const double scaled = std::floor(double(base) * (double(limit) / double(strip_longer_side(layout))));
    base = uint32_t(std::clamp(scaled, 0.0, double(kStripU32Max)));
    if (base <= 1) base = 1;
    layout = compute_layout(sizes, vertical, q.border, q.spacing, base);
    while (base >= 2 && strip_longer_side(layout) > limit) {
      --base;
      layout = compute_layout(sizes, vertical, q.border, q.spacing, base);
    }
    const std::string canvas = std::to_string(layout.canvas_width) + "x" + std::to_string(layout.canvas_height);
    // Reached with base at 1 if there are simply too many photos, since each takes at least one
    // pixel of length.
    if (strip_longer_side(layout) > limit)
      return make_error("长图尺寸 " + canvas + " 超过 TurboJPEG 上限 " + std::to_string(limit) +
                        "，请减少照片数量或缩小尺寸");
    log::warn(kLogTarget, "[jigsaw-export] 画布超过 TurboJPEG 上限，base_size 已自动缩小至 " + std::to_string(base) +
                              "，canvas=" + canvas);
  }
  // Multiplied in 64 bits and checked before the canvas is allocated, which takes three bytes per
  // pixel.
  const uint64_t pixels = uint64_t(layout.canvas_width) * layout.canvas_height;
  if (pixels > kMaxCanvasPixels)
    return make_error("长图尺寸 " + std::to_string(layout.canvas_width) + "x" + std::to_string(layout.canvas_height) +
                      " 超过 " + std::to_string(kMaxCanvasPixels) + " 像素上限，请减少照片数量或缩小尺寸");
  log::info(kLogTarget, "[jigsaw-export] prepare done: elapsed=" + ms_since(prepare_started) + "ms, image_size=" +
                            (vertical ? std::to_string(layout.inner) + "x0" : "0x" + std::to_string(layout.inner)) +
                            ", canvas=" + std::to_string(layout.canvas_width) + "x" +
                            std::to_string(layout.canvas_height));

  Rgb8Image canvas{layout.canvas_width, layout.canvas_height, {}};
  canvas.data.resize(size_t(pixels) * 3);
  // The shifts pick red, green and blue, and the alpha byte is ignored: 0xFF336699 gives 0x33,
  // 0x66, 0x99.
  const uint8_t bg[3] = {uint8_t(uint32_t(q.background_argb) >> 16), uint8_t(uint32_t(q.background_argb) >> 8),
                         uint8_t(q.background_argb)};
  const size_t row_bytes = size_t(layout.canvas_width) * 3;
  // Fills the first row pixel by pixel; the others are copies of that row.
  for (size_t i = 0; i < layout.canvas_width; ++i) std::memcpy(canvas.data.data() + i * 3, bg, 3);
  for (size_t y = 1; y < layout.canvas_height; ++y)
    std::memcpy(canvas.data.data() + y * row_bytes, canvas.data.data(), row_bytes);
  const auto merge_started = std::chrono::steady_clock::now();

  // Uses base as it stands after any shrinking, so the shadow keeps its proportion to the photos.
  const Shadow shadow = shadow_parameters(q.shadow, base);
  std::map<StripMaskKey, ShadowMask> masks;
  const size_t n = q.items.size();
  int64_t position = layout.border_pixels;
  size_t next = 0;
  while (next < n) {
    size_t end = next + 1;
    // A batch begins with one photo regardless of its size and grows while the total stays within
    // the limit. Of three photos of 10 million pixels, the first two go together and the third
    // would make 30 million, so it waits.
    uint64_t batch = uint64_t(layout.photos[next].width) * layout.photos[next].height;
    while (end < n) {
      const uint64_t more = uint64_t(layout.photos[end].width) * layout.photos[end].height;
      if (batch + more > kStripBatchPixels) break;
      batch += more;
      ++end;
    }
    std::vector<Rgb8Image> ready;
    for (size_t i = next; i < end; ++i) {
      auto photo = prepare_strip_photo(q.items[i], layout.photos[i]);
      // Gives up the half-filled canvas, as the positions of all later photos depend on this one.
      // placed may already have been called for earlier photos, and a retry counts from 1 again.
      if (!photo) {
        *failed_item = i;
        return photo.error();
      }
      ready.push_back(std::move(*photo));
    }
    for (size_t i = next; i < end; ++i) {
      const Rgb8Image& photo = ready[i - next];
      const int64_t X = vertical ? int64_t(layout.border_pixels) : position;
      const int64_t Y = vertical ? position : int64_t(layout.border_pixels);
      if (shadow.s > 0) {
        const StripMaskKey key{photo.width, photo.height, shadow.key};
        auto it = masks.find(key);
        if (it == masks.end()) it = masks.emplace(key, build_shadow_mask(photo.width, photo.height, shadow)).first;
        // The shade goes down before its own photo but after the previous one, so its soft edge
        // can fall on that neighbour, while the next photo covers whatever reaches into its own
        // rectangle.
        darken_under_shadow(canvas, it->second, X, Y, photo.width, photo.height);
      }
      place_strip_photo(canvas, photo, X, Y);
      position += vertical ? photo.height : photo.width;
      // No gap after the last photo, matching the n − 1 gaps counted in compute_layout.
      if (i + 1 < n) position += layout.spacing_pixels;
      if (placed) placed(i + 1, n);
    }
    next = end;
  }
  log::info(kLogTarget,
            "[jigsaw-export] merge done: elapsed=" + ms_since(merge_started) + "ms, merged=" + std::to_string(n));
  const auto encode_started = std::chrono::steady_clock::now();
  auto jpeg = image_utils::encode_jpeg(canvas, float(q.quality), q.subsample ? 1u : 0u);
  if (!jpeg) return jpeg.error();
  log::info(kLogTarget, "[jigsaw-export] encode done: elapsed=" + ms_since(encode_started) +
                            "ms, output=" + std::to_string(jpeg->size() / 1024) + "KB, total=" + ms_since(started) +
                            "ms");
  return jpeg;
}

}  // namespace

Result<std::vector<uint8_t>> export_jpeg(const Request& request, const PlacedFn& placed, const SkippedFn& skipped) {
  Request q = request;
  // Maps places in the shrinking list to indexes in the request. If item 1 of four is dropped,
  // this holds 0, 2, 3, and a later failure at place 1 is reported as 2.
  std::vector<size_t> original(q.items.size());
  for (size_t i = 0; i < original.size(); ++i) original[i] = i;
  std::optional<Error> first_failure;
  // A photo that cannot be read is left out and the strip laid out again
  // without it: the others keep their sizes and order.
  for (;;) {
    if (q.items.empty())
      return first_failure ? error_text::with_context("没有可导出的图片", *first_failure)
                           : make_error("没有可导出的图片");
    size_t failed = kNoItem;
    auto jpeg = export_jpeg_once(q, placed, &failed);
    // Success and failures not tied to a photo end here. Otherwise each turn removes one item, so
    // the loop finishes after at most one attempt per photo.
    if (jpeg || failed == kNoItem || failed >= q.items.size()) return jpeg;
    log::warn(kLogTarget, "[jigsaw-export] 跳过无法读取的图片: " + error_text::chain(jpeg.error().message));
    // The first cause is kept for the case where no photo is left, when it is attached to the
    // final error.
    if (!first_failure) first_failure = jpeg.error();
    // Has to come before the erasures, which shift the path and index that failed refers to. Both
    // lists are then cut at the same place to stay in step.
    if (skipped) skipped(original[failed], q.items[failed].path, image_ops::unreadable_photo_reason(q.items[failed].path, jpeg.error()));
    q.items.erase(q.items.begin() + ptrdiff_t(failed));
    original.erase(original.begin() + ptrdiff_t(failed));
  }
}

// The slot is cleared before the work begins, so a failed export does not leave an earlier strip
// behind to be mistaken for this one.
Status export_into_slot(const Request& request, const PlacedFn& placed, const SkippedFn& skipped) {
  (void)long_jigsaw_result().take();
  auto jpeg = export_jpeg(request, placed, skipped);
  if (!jpeg) return jpeg.error();
  long_jigsaw_result().store(std::move(*jpeg));
  return ok_status();
}

Result<std::vector<uint8_t>> take_result() { return long_jigsaw_result().take(); }

}  // namespace zv::long_jigsaw_export
