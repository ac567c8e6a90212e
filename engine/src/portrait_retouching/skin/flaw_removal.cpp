#include "portrait_retouching/skin/flaw_removal.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/inference/guarded_run.hpp"
#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"

namespace zv::flaw_removal {
namespace {

constexpr std::string_view kLog = "zorvik_ai_native::portrait_retouching::skin_adjustment::flaw_removal";
constexpr float kDetectThreshold = 0.35f;
constexpr float kFullThreshold = 0.5f;
constexpr std::size_t kDetectionValues = std::size_t(kDetectionSide) * kDetectionSide;
constexpr std::size_t kWindowValues = std::size_t(kWindow) * kWindow;

float model_scale(std::uint8_t byte) { return (float(byte) / 255.0f - 0.5f) * 2.0f; }
std::uint8_t to_byte(float v) { return std::uint8_t(std::clamp(v, 0.0f, 255.0f)); }

// Bilinear by pixel centres with unclamped fractions, truncated to bytes.
std::vector<std::uint8_t> detection_view(const Rgb8Image& image) {
  const std::size_t n = kDetectionSide, w = image.width, h = image.height;
  std::vector<std::uint8_t> out(n * n * 3);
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

// One tile's window: the image and keep planes around it, zero beyond the
// image (padding and border alike), as the model sees them.
struct Window {
  FloatTensor image{{1, 3, kWindow, kWindow}, std::vector<float>(3 * kWindowValues)};
  FloatTensor keep{{1, 1, kWindow, kWindow}, std::vector<float>(kWindowValues)};
  std::vector<float> plain = std::vector<float>(3 * kWindowValues);  // before the keep weights
};

Window tile_window(const Rgb8Image& image, const std::vector<float>& weight, std::uint32_t tr, std::uint32_t tc) {
  Window win;
  const std::int64_t oy = std::int64_t(tr) * kTile - kMargin, ox = std::int64_t(tc) * kTile - kMargin;
  for (std::size_t wy = 0; wy < kWindow; ++wy)
    for (std::size_t wx = 0; wx < kWindow; ++wx) {
      const std::int64_t y = oy + std::int64_t(wy), x = ox + std::int64_t(wx);
      if (y < 0 || x < 0 || y >= std::int64_t(image.height) || x >= std::int64_t(image.width)) continue;
      const std::size_t i = std::size_t(y) * image.width + std::size_t(x), o = wy * kWindow + wx;
      const float k = 1.0f - weight[i];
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

Rgb8Image box_blur_3x3(const Rgb8Image& image) {
  Rgb8Image out{image.width, image.height, std::vector<std::uint8_t>(image.data.size())};
  const std::int64_t w = image.width, h = image.height;
  parallel_rows(std::size_t(h), [&](std::size_t b, std::size_t e) {
    for (std::int64_t y = std::int64_t(b); y < std::int64_t(e); ++y)
      for (std::int64_t x = 0; x < w; ++x) {
        std::uint32_t sum[3] = {0, 0, 0}, n = 0;
        for (std::int64_t yy = std::max<std::int64_t>(y - 1, 0); yy <= std::min(y + 1, h - 1); ++yy)
          for (std::int64_t xx = std::max<std::int64_t>(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx, ++n)
            for (int c = 0; c < 3; ++c) sum[c] += image.data[std::size_t(yy * w + xx) * 3 + c];
        for (int c = 0; c < 3; ++c) out.data[std::size_t(y * w + x) * 3 + c] = std::uint8_t(sum[c] / n);
      }
  });
  return out;
}

Result<Rgb8Image> remove_flaws(const Rgb8Image& image, SessionSlot& detection, SessionSlot& inpainting) {
  Rgb8Image out = image;
  const std::size_t w = image.width, h = image.height;
  if (w == 0 || h == 0) return out;
  if (!image.consistent()) return make_error("remove_flaws: 像素数据长度不足", "image_size");

  auto logits = detect(detection_view(image), detection);
  if (!logits) return logits.error();
  for (float& v : *logits) v = sigmoid(v);

  std::vector<float> weight(w * h);
  std::size_t flagged = 0;
  bool any = false;
  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t py = std::min(y * kDetectionSide / h, std::size_t(kDetectionSide - 1));
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t px = std::min(x * kDetectionSide / w, std::size_t(kDetectionSide - 1));
      const float p = (*logits)[py * kDetectionSide + px];
      any = any || p >= kDetectThreshold;
      const float m = blemish_weight(p);
      weight[y * w + x] = m;
      if (m > 0.001f) ++flagged;
    }
  }
  if (!any) {
    log::info(kLog, "未检测到瑕疵");
    return out;
  }
  log::info(kLog, "检测到瑕疵像素: " + std::to_string(flagged));

  const auto [tile_rows, tile_cols] = tile_grid(image.width, image.height);
  for (std::uint32_t tr = 0; tr < tile_rows; ++tr)
    for (std::uint32_t tc = 0; tc < tile_cols; ++tc) {
      const Window win = tile_window(image, weight, tr, tc);
      auto filled = inpaint(win, inpainting);
      if (!filled) return filled.error();
      // Stitch the tile's centre: composite = input × keep + fill × weight, back to bytes.
      for (std::size_t ty = 0; ty < kTile; ++ty) {
        const std::size_t y = std::size_t(tr) * kTile + ty;
        if (y >= h) break;
        for (std::size_t tx = 0; tx < kTile; ++tx) {
          const std::size_t x = std::size_t(tc) * kTile + tx;
          if (x >= w) break;
          const std::size_t o = (ty + kMargin) * kWindow + (tx + kMargin);
          const float k = win.keep.data[o];
          for (std::size_t c = 0; c < 3; ++c) {
            const float v = win.plain[c * kWindowValues + o] * k + (*filled)[c * kWindowValues + o] * (1.0f - k);
            out.data[(y * w + x) * 3 + c] = to_byte(((v + 1.0f) * 0.5f) * 255.0f);
          }
        }
      }
    }

  const Rgb8Image blurred = box_blur_3x3(image);
  parallel_rows(h, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b * w; i < e * w; ++i) {
      const float m = weight[i];
      if (!(m > 0.0f)) continue;
      const float t = std::pow(m, 1.5f), g = 0.3f * m;
      for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t k = i * 3 + c;
        const float input = float(image.data[k]);
        const std::uint8_t mixed = to_byte(t * float(out.data[k]) + (1.0f - t) * input);
        out.data[k] = g > 0.0f ? to_byte(float(mixed) + (input - float(blurred.data[k])) * g) : mixed;
      }
    }
  });
  return out;
}

}  // namespace zv::flaw_removal
