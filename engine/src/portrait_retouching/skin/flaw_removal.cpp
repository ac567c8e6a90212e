#include "portrait_retouching/skin/flaw_removal.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/inference/guarded_run.hpp"
#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/skin/flaw_outline.hpp"

namespace zv::flaw_removal {
namespace {

constexpr std::string_view kLog = "zorvik_ai_native::portrait_retouching::skin_adjustment::flaw_removal";
constexpr float kDetectThreshold = 0.35f;
constexpr float kFullThreshold = 0.5f;
// Detector pixels across the largest blemish: its widest scale's box and rim.
constexpr float kLargestBlemish = 48.0f;
// In photo pixels: on a small photo, and on a large one, where a patch of
// a few hundred pixels is a shadow or a crease, never a blemish.
constexpr std::uint32_t kLeastLongest = 64, kMostLongest = 96;
constexpr std::size_t kDetectionValues = std::size_t(kDetectionSide) * kDetectionSide;
constexpr std::size_t kWindowValues = std::size_t(kWindow) * kWindow;

float model_scale(std::uint8_t byte) { return (float(byte) / 255.0f - 0.5f) * 2.0f; }
std::uint8_t to_byte(float v) { return std::uint8_t(std::clamp(v, 0.0f, 255.0f)); }

// Bilinear by pixel centres with unclamped fractions, truncated to bytes;
// an image twice the view's side or more is averaged over each cell's area
// instead, so a large photo's pores do not alias into blobs nor a small
// spot fall between the samples.
std::vector<std::uint8_t> detection_view(const Rgb8Image& image) {
  const std::size_t n = kDetectionSide, w = image.width, h = image.height;
  std::vector<std::uint8_t> out(n * n * 3);
  if (w >= 2 * n && h >= 2 * n) {
    parallel_rows(n, [&](std::size_t b, std::size_t e) {
      for (std::size_t y = b; y < e; ++y) {
        const std::size_t y0 = y * h / n, y1 = std::max(y0 + 1, (y + 1) * h / n);
        for (std::size_t x = 0; x < n; ++x) {
          const std::size_t x0 = x * w / n, x1 = std::max(x0 + 1, (x + 1) * w / n);
          std::uint32_t sum[3] = {0, 0, 0};
          for (std::size_t yy = y0; yy < y1; ++yy)
            for (std::size_t xx = x0; xx < x1; ++xx)
              for (std::size_t c = 0; c < 3; ++c) sum[c] += image.data[(yy * w + xx) * 3 + c];
          const std::uint32_t count = std::uint32_t((y1 - y0) * (x1 - x0));
          for (std::size_t c = 0; c < 3; ++c) out[(y * n + x) * 3 + c] = std::uint8_t(sum[c] / count);
        }
      }
    });
    return out;
  }
  parallel_rows(n, [&](std::size_t b, std::size_t e) {
    for (std::size_t y = b; y < e; ++y) {
      const float sy = (float(y) + 0.5f) * float(h) / float(n) - 0.5f;
      const std::size_t y0 = std::size_t(std::max(std::floor(sy), 0.0f)), y1 = std::min(y0 + 1, h - 1);
      const float fy = sy - float(y0);
      for (std::size_t x = 0; x < n; ++x) {
        const float sx = (float(x) + 0.5f) * float(w) / float(n) - 0.5f;
        const std::size_t x0 = std::size_t(std::max(std::floor(sx), 0.0f)), x1 = std::min(x0 + 1, w - 1);
        const float fx = sx - float(x0);
        for (std::size_t c = 0; c < 3; ++c) {
          auto at = [&](std::size_t yy, std::size_t xx) { return float(image.data[(yy * w + xx) * 3 + c]); };
          const float v = ((at(y0, x0) * (1 - fx) * (1 - fy) + at(y0, x1) * fx * (1 - fy)) + at(y1, x0) * (1 - fx) * fy) +
                          at(y1, x1) * fx * fy;
          out[(y * n + x) * 3 + c] = to_byte(v);
        }
      }
    }
  });
  return out;
}

FloatTensor planar_tensor(const std::uint8_t* bytes, std::size_t w, std::size_t h) {
  FloatTensor t{{1, 3, std::int64_t(h), std::int64_t(w)}, std::vector<float>(3 * w * h)};
  for (std::size_t i = 0; i < w * h; ++i)
    for (std::size_t c = 0; c < 3; ++c) t.data[c * w * h + i] = model_scale(bytes[i * 3 + c]);
  return t;
}

Error short_output(std::string_view model, std::size_t got, std::size_t wanted) {
  return make_error(std::string(model) + " 输出格式错误: " + std::to_string(got) + " 个值，至少需要 " +
                        std::to_string(wanted),
                    "model_output");
}

Result<std::vector<float>> detect(const std::vector<std::uint8_t>& view, SessionSlot& slot) {
  return model_registry::run_with_ep_fallback("flaw_detection", slot, [&](OnnxSession& s) -> Result<std::vector<float>> {
    auto out = s.run_f32({planar_tensor(view.data(), kDetectionSide, kDetectionSide)});
    if (!out) return out.error();
    if (out->empty()) return short_output("flaw_detection", 0, kDetectionValues);
    std::vector<float>& logits = (*out)[0].data;
    if (logits.size() < kDetectionValues) return short_output("flaw_detection", logits.size(), kDetectionValues);
    logits.resize(kDetectionValues);
    return std::move(logits);
  });
}

float sigmoid(float x) {
  x = std::max(x, -500.0f);
  return x > 500.0f ? 1.0f : 1.0f / (1.0f + std::exp(-x));
}

// The blemish weight of each pixel, from the detection's cell under it.
class WeightMap {
 public:
  WeightMap(std::vector<float> probabilities, std::size_t w, std::size_t h)
      : p_(std::move(probabilities)), row_cell_(h), col_cell_(w), smooth_(w > kDetectionSide || h > kDetectionSide) {
    for (std::size_t y = 0; y < h; ++y) row_cell_[y] = std::min(y * kDetectionSide / h, std::size_t(kDetectionSide - 1));
    for (std::size_t x = 0; x < w; ++x) col_cell_[x] = std::min(x * kDetectionSide / w, std::size_t(kDetectionSide - 1));
    if (smooth_) {
      rows_ = flaw_removal::interpolation_taps(h, kDetectionSide);
      cols_ = flaw_removal::interpolation_taps(w, kDetectionSide);
    }
  }
  // On an image larger than the view a cell covers several pixels: its
  // probability is taken bilinearly, so a mask has no staircase of cells.
  // A pixel whose own cell has no weight has none.
  float at(std::size_t y, std::size_t x) const {
    const float own = blemish_weight(p_[row_cell_[y] * kDetectionSide + col_cell_[x]]);
    if (!smooth_ || !(own > 0.0f)) return own;
    const Tap& r = rows_[y];
    const Tap& c = cols_[x];
    auto p = [&](std::size_t cy, std::size_t cx) { return blemish_weight(p_[cy * kDetectionSide + cx]); };
    return (p(r.first, c.first) * (1 - c.share) + p(r.first, c.second) * c.share) * (1 - r.share) +
           (p(r.second, c.first) * (1 - c.share) + p(r.second, c.second) * c.share) * r.share;
  }
  // Some pixel of rows y0 … y1 − 1, columns x0 … x1 − 1 has a weight.
  bool any_in(std::size_t y0, std::size_t y1, std::size_t x0, std::size_t x1) const {
    for (std::size_t cy = row_cell_[y0]; cy <= row_cell_[y1 - 1]; ++cy)
      for (std::size_t cx = col_cell_[x0]; cx <= col_cell_[x1 - 1]; ++cx)
        if (blemish_weight(p_[cy * kDetectionSide + cx]) > 0.0f) return true;
    return false;
  }
  // The pixels whose weight passes `floor`, counted cell by cell.
  std::size_t count_above(float floor) const {
    std::vector<std::size_t> rows(kDetectionSide), cols(kDetectionSide);
    for (std::size_t c : row_cell_) ++rows[c];
    for (std::size_t c : col_cell_) ++cols[c];
    std::size_t n = 0;
    for (std::size_t cy = 0; cy < kDetectionSide; ++cy)
      for (std::size_t cx = 0; cx < kDetectionSide; ++cx)
        if (blemish_weight(p_[cy * kDetectionSide + cx]) > floor) n += rows[cy] * cols[cx];
    return n;
  }

 private:
  std::vector<float> p_;
  std::vector<std::size_t> row_cell_, col_cell_;
  bool smooth_;
  std::vector<Tap> rows_, cols_;
};

// One tile's window: the image and keep planes around it, zero beyond the
// image (padding and border alike), as the model sees them.
struct Window {
  FloatTensor image{{1, 3, kWindow, kWindow}, std::vector<float>(3 * kWindowValues)};
  FloatTensor keep{{1, 1, kWindow, kWindow}, std::vector<float>(kWindowValues)};
  std::vector<float> plain = std::vector<float>(3 * kWindowValues);  // before the keep weights
};

Window tile_window(const Rgb8Image& image, const WeightMap& weight, std::uint32_t tr, std::uint32_t tc) {
  Window win;
  const std::int64_t oy = std::int64_t(tr) * kTile - kMargin, ox = std::int64_t(tc) * kTile - kMargin;
  for (std::size_t wy = 0; wy < kWindow; ++wy)
    for (std::size_t wx = 0; wx < kWindow; ++wx) {
      const std::int64_t y = oy + std::int64_t(wy), x = ox + std::int64_t(wx);
      if (y < 0 || x < 0 || y >= std::int64_t(image.height) || x >= std::int64_t(image.width)) continue;
      const std::size_t i = std::size_t(y) * image.width + std::size_t(x), o = wy * kWindow + wx;
      const float k = 1.0f - weight.at(std::size_t(y), std::size_t(x));
      win.keep.data[o] = k;
      for (std::size_t c = 0; c < 3; ++c) {
        const float v = model_scale(image.data[i * 3 + c]);
        win.plain[c * kWindowValues + o] = v;
        win.image.data[c * kWindowValues + o] = v * k;
      }
    }
  return win;
}

Result<std::vector<float>> inpaint(const Window& win, SessionSlot& slot) {
  return model_registry::run_with_ep_fallback("flaw_inpainting", slot, [&](OnnxSession& s) -> Result<std::vector<float>> {
    const auto& names = s.input_names();
    const auto image_at = std::find(names.begin(), names.end(), "image");
    const auto mask_at = std::find(names.begin(), names.end(), "mask");
    if (names.size() != 2 || image_at == names.end() || mask_at == names.end())
      return make_error("flaw_inpainting 输入格式错误: 需要 image 与 mask", "model_input");
    std::vector<FloatTensor> inputs(2);
    inputs[std::size_t(image_at - names.begin())] = win.image;
    inputs[std::size_t(mask_at - names.begin())] = win.keep;
    auto out = s.run_f32(inputs);
    if (!out) return out.error();
    if (out->empty()) return short_output("flaw_inpainting", 0, 3 * kWindowValues);
    std::vector<float>& filled = (*out)[0].data;
    if (filled.size() < 3 * kWindowValues) return short_output("flaw_inpainting", filled.size(), 3 * kWindowValues);
    return std::move(filled);
  });
}

}  // namespace

float blemish_weight(float p) {
  if (!(p >= kDetectThreshold)) return 0.0f;
  return p >= kFullThreshold ? 1.0f : p;
}

std::pair<std::uint32_t, std::uint32_t> tile_grid(std::uint32_t width, std::uint32_t height) {
  return {(height + kTile - 1) / kTile, (width + kTile - 1) / kTile};
}

std::uint8_t box_mean_3x3(const Rgb8Image& image, std::uint32_t y, std::uint32_t x, int channel) {
  const std::int64_t w = image.width, h = image.height, py = y, px = x;
  std::uint32_t sum = 0, n = 0;
  for (std::int64_t yy = std::max<std::int64_t>(py - 1, 0); yy <= std::min(py + 1, h - 1); ++yy)
    for (std::int64_t xx = std::max<std::int64_t>(px - 1, 0); xx <= std::min(px + 1, w - 1); ++xx, ++n)
      sum += image.data[std::size_t(yy * w + xx) * 3 + channel];
  return std::uint8_t(sum / n);
}

Result<FlawPixels> find_flaw_pixels(const Rgb8Image& image, SessionSlot& detection, SessionSlot& inpainting) {
  const std::size_t w = image.width, h = image.height;
  FlawPixels found(image.width, image.height);
  if (w == 0 || h == 0) return found;
  if (!image.consistent()) return make_error("find_flaw_pixels: 像素数据长度不足", "image_size");

  auto logits = detect(detection_view(image), detection);
  if (!logits) return logits.error();
  for (float& v : *logits) v = sigmoid(v);
  const WeightMap weight(std::move(*logits), w, h);
  if (!weight.any_in(0, h, 0, w)) {
    log::info(kLog, "未检测到瑕疵");
    return found;
  }
  log::info(kLog, "检测到瑕疵像素: " + std::to_string(weight.count_above(0.001f)));

  // A row of tiles at a time: the tiles with blemishes filled, stitched and
  // given back a share of the input's fine texture, then their changed
  // pixels kept. A pixel no blemish reaches keeps its own bytes: the
  // model's scale and back would lower some of them by a level.
  const auto [tile_rows, tile_cols] = tile_grid(image.width, image.height);
  std::vector<std::uint8_t> stitched;
  for (std::uint32_t tr = 0; tr < tile_rows; ++tr) {
    const std::size_t y0 = std::size_t(tr) * kTile, y1 = std::min(h, y0 + kTile);
    if (!weight.any_in(y0, y1, 0, w)) continue;
    stitched.assign((y1 - y0) * w * 3, 0);
    for (std::uint32_t tc = 0; tc < tile_cols; ++tc) {
      const std::size_t x0 = std::size_t(tc) * kTile, x1 = std::min(w, x0 + kTile);
      if (!weight.any_in(y0, y1, x0, x1)) continue;
      const Window win = tile_window(image, weight, tr, tc);
      auto filled = inpaint(win, inpainting);
      if (!filled) return filled.error();
      parallel_rows(y1 - y0, [&](std::size_t b, std::size_t e) {
        for (std::size_t ty = b; ty < e; ++ty)
          for (std::size_t tx = 0; tx < x1 - x0; ++tx) {
            const std::size_t y = y0 + ty, x = x0 + tx;
            const float m = weight.at(y, x);
            if (!(m > 0.0f)) continue;
            const std::size_t o = (ty + kMargin) * kWindow + (tx + kMargin);
            const float k = win.keep.data[o];
            const std::uint8_t* in = &image.data[(y * w + x) * 3];
            float fill[3];
            for (std::size_t c = 0; c < 3; ++c) fill[c] = ((*filled)[c * kWindowValues + o] + 1.0f) * 127.5f;
            // Only what stands off the filled skin changes, so the mask
            // ends at the blemish's own outline and the skin beside it
            // keeps its bytes; the input's grain is put back off the spot.
            const float off = stands_off(in, fill);
            const float t = std::pow(m, 1.5f) * off, g = 0.3f * t * (1.0f - off);
            for (std::size_t c = 0; c < 3; ++c) {
              const float v = win.plain[c * kWindowValues + o] * k + (*filled)[c * kWindowValues + o] * (1.0f - k);
              const std::uint8_t composite = to_byte(((v + 1.0f) * 0.5f) * 255.0f);
              const float input = float(in[c]);
              const std::uint8_t mixed = to_byte(t * float(composite) + (1.0f - t) * input);
              const float texture = input - float(box_mean_3x3(image, std::uint32_t(y), std::uint32_t(x), int(c)));
              stitched[(ty * w + x) * 3 + c] = to_byte(float(mixed) + texture * g);
            }
          }
      });
    }
    for (std::size_t y = y0; y < y1; ++y) {
      std::size_t x = 0;
      while (x < w) {
        if (!(weight.at(y, x) > 0.0f)) {
          ++x;
          continue;
        }
        std::size_t end = x + 1;
        while (end < w && weight.at(y, end) > 0.0f) ++end;
        found.add_run(std::uint32_t(y), std::uint32_t(x), stitched.data() + ((y - y0) * w + x) * 3,
                      std::uint32_t(end - x));
        x = end;
      }
    }
  }
  // The largest blemish the detector's widest scale finds, in photo pixels.
  keep_compact_blemishes(found, std::clamp(std::uint32_t(kLargestBlemish * float(std::max(w, h)) / float(kDetectionSide)),
                                           kLeastLongest, kMostLongest));
  found.compact();
  return found;
}

}  // namespace zv::flaw_removal
