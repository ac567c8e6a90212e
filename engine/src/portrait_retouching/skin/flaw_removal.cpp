#include "portrait_retouching/skin/flaw_removal.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "common/inference/guarded_run.hpp"
#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/skin/flaw_outline.hpp"

namespace zv::flaw_removal {
namespace {

constexpr std::string_view kLog = "zorvik_ai_native::portrait_retouching::skin_adjustment::flaw_removal";
constexpr float kDetectThreshold = 0.35f;
constexpr float kFullThreshold = 0.5f;
// In photo pixels, the longest side of a blemish with its rim, on a photo
// of any size: a 30-pixel mole is shorter, and a patch of 90 over the fold
// by a 16-megapixel nose's wing was a shadow (the detector's widest scale
// spans more photo pixels the larger the photo).
constexpr std::uint32_t kLongest = kLongestBlemish;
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

// The view's pixels over barred photo pixels (a face's eyes, brows,
// nostrils and lips) take the skin around them, pulled in smoothly from
// coarser and coarser means: seen as they are, an open mouth or an eye is a
// blob whose flags crowd the square about it, and a spot beside it or
// below the lip was taken for one of a crowd and left.
void fill_barred(std::vector<std::uint8_t>& view, const std::vector<std::uint8_t>& barred, std::size_t w,
                 std::size_t h) {
  const std::size_t n = kDetectionSide;
  if (barred.size() != w * h || w == 0 || h == 0) return;
  std::vector<std::uint8_t> hole(n * n, 0);
  bool any = false;
  for (std::size_t y = 0; y < n; ++y) {
    const std::size_t sy = std::min(h - 1, std::size_t((double(y) + 0.5) * double(h) / double(n)));
    for (std::size_t x = 0; x < n; ++x) {
      const std::size_t sx = std::min(w - 1, std::size_t((double(x) + 0.5) * double(w) / double(n)));
      if (barred[sy * w + sx] == 0) continue;
      // A pixel round it too: the view's edge pixels mix the feature in.
      for (std::size_t yy = y - std::min<std::size_t>(y, 1); yy <= std::min(n - 1, y + 1); ++yy)
        for (std::size_t xx = x - std::min<std::size_t>(x, 1); xx <= std::min(n - 1, x + 1); ++xx) hole[yy * n + xx] = 1;
      any = true;
    }
  }
  if (!any) return;
  struct Level {
    std::size_t w = 0, h = 0;
    std::vector<float> sum, weight;  // colour sums of the known pixels, and their count
  };
  std::vector<Level> levels(1);
  levels[0].w = levels[0].h = n;
  levels[0].sum.assign(n * n * 3, 0.0f);
  levels[0].weight.assign(n * n, 0.0f);
  for (std::size_t i = 0; i < n * n; ++i) {
    if (hole[i]) continue;
    levels[0].weight[i] = 1.0f;
    for (std::size_t c = 0; c < 3; ++c) levels[0].sum[i * 3 + c] = float(view[i * 3 + c]);
  }
  while (levels.back().w > 1 || levels.back().h > 1) {
    const Level& f = levels.back();
    Level g;
    g.w = (f.w + 1) / 2, g.h = (f.h + 1) / 2;
    g.sum.assign(g.w * g.h * 3, 0.0f);
    g.weight.assign(g.w * g.h, 0.0f);
    for (std::size_t y = 0; y < f.h; ++y)
      for (std::size_t x = 0; x < f.w; ++x) {
        const std::size_t i = y * f.w + x, o = (y / 2) * g.w + x / 2;
        g.weight[o] += f.weight[i];
        for (std::size_t c = 0; c < 3; ++c) g.sum[o * 3 + c] += f.sum[i * 3 + c];
      }
    levels.push_back(std::move(g));
  }
  // From the coarsest down, each level's colour: its own mean where it
  // knows any pixel, else its coarser level's, taken bilinearly.
  std::vector<float> coarser;
  for (std::size_t k = levels.size(); k-- > 0;) {
    const Level& l = levels[k];
    std::vector<float> colour(l.w * l.h * 3, 128.0f);
    for (std::size_t y = 0; y < l.h; ++y)
      for (std::size_t x = 0; x < l.w; ++x) {
        const std::size_t i = y * l.w + x;
        const float known = std::min(l.weight[i], 1.0f);
        float up[3] = {128.0f, 128.0f, 128.0f};
        if (k + 1 < levels.size() && known < 1.0f) {
          const Level& g = levels[k + 1];
          const float gy = std::clamp((float(y) + 0.5f) / 2.0f - 0.5f, 0.0f, float(g.h - 1));
          const float gx = std::clamp((float(x) + 0.5f) / 2.0f - 0.5f, 0.0f, float(g.w - 1));
          const std::size_t y0 = std::size_t(gy), x0 = std::size_t(gx);
          const std::size_t y1 = std::min(y0 + 1, g.h - 1), x1 = std::min(x0 + 1, g.w - 1);
          const float fy = gy - float(y0), fx = gx - float(x0);
          for (std::size_t c = 0; c < 3; ++c) {
            auto at = [&](std::size_t yy, std::size_t xx) { return coarser[(yy * g.w + xx) * 3 + c]; };
            up[c] = (at(y0, x0) * (1 - fx) + at(y0, x1) * fx) * (1 - fy) + (at(y1, x0) * (1 - fx) + at(y1, x1) * fx) * fy;
          }
        }
        for (std::size_t c = 0; c < 3; ++c) {
          const float own = l.weight[i] > 0.0f ? l.sum[i * 3 + c] / l.weight[i] : 0.0f;
          colour[i * 3 + c] = known * own + (1.0f - known) * up[c];
        }
      }
    coarser = std::move(colour);
  }
  for (std::size_t i = 0; i < n * n; ++i)
    if (hole[i])
      for (std::size_t c = 0; c < 3; ++c) view[i * 3 + c] = to_byte(std::lround(coarser[i * 3 + c]));
}

// Each pixel's luma times `lift`, its colour (Cb, Cr, red less green) kept:
// the same level added to all three channels moves luma alone.
void lift_luma(std::vector<std::uint8_t>& view, float lift) {
  if (!(lift > 1.0f)) return;
  for (std::size_t i = 0; i + 2 < view.size(); i += 3) {
    const float luma = 0.299f * float(view[i]) + 0.587f * float(view[i + 1]) + 0.114f * float(view[i + 2]);
    const float add = (lift - 1.0f) * luma;
    for (std::size_t c = 0; c < 3; ++c) view[i + c] = to_byte(std::round(float(view[i + c]) + add));
  }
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
  WeightMap(std::vector<float> probabilities, std::size_t w, std::size_t h, const std::vector<std::uint8_t>& barred)
      : p_(std::move(probabilities)), row_cell_(h), col_cell_(w), smooth_(w > kDetectionSide || h > kDetectionSide),
        w_(w), barred_(barred.size() == w * h ? &barred : nullptr) {
    for (std::size_t y = 0; y < h; ++y) row_cell_[y] = std::min(y * kDetectionSide / h, std::size_t(kDetectionSide - 1));
    for (std::size_t x = 0; x < w; ++x) col_cell_[x] = std::min(x * kDetectionSide / w, std::size_t(kDetectionSide - 1));
    if (smooth_) {
      rows_ = flaw_removal::interpolation_taps(h, kDetectionSide);
      cols_ = flaw_removal::interpolation_taps(w, kDetectionSide);
    }
  }
  // On an image larger than the view a cell covers several pixels: its
  // probability is taken bilinearly, so a mask has no staircase of cells
  // and fades over the cell beyond its edge (cut at the own cell's edge, a
  // 24-megapixel fill ended in straight lines eight pixels long).
  float at(std::size_t y, std::size_t x) const {
    if (barred_ && (*barred_)[y * w_ + x] != 0) return 0.0f;
    if (!holes_.empty() && holes_.at<std::uint8_t>(int(y), int(x)) != 0) return 1.0f;
    const float own = blemish_weight(p_[row_cell_[y] * kDetectionSide + col_cell_[x]]);
    if (!smooth_) return own;
    const Tap& r = rows_[y];
    const Tap& c = cols_[x];
    auto p = [&](std::size_t cy, std::size_t cx) { return blemish_weight(p_[cy * kDetectionSide + cx]); };
    return (p(r.first, c.first) * (1 - c.share) + p(r.first, c.second) * c.share) * (1 - r.share) +
           (p(r.second, c.first) * (1 - c.share) + p(r.second, c.second) * c.share) * r.share;
  }
  // Holes known already (CV_8U, the image's size, non-zero: a hole); they
  // weigh 1.
  void add_holes(cv::Mat holes) { holes_ = std::move(holes); }
  // Some pixel of rows y0 … y1 − 1, columns x0 … x1 − 1 has a weight: a
  // cell's weight reaches into its neighbours' pixels.
  bool any_in(std::size_t y0, std::size_t y1, std::size_t x0, std::size_t x1) const {
    if (!holes_.empty() && cv::countNonZero(holes_(cv::Range(int(y0), int(y1)), cv::Range(int(x0), int(x1)))) > 0)
      return true;
    const std::size_t reach = smooth_ ? 1 : 0, last = kDetectionSide - 1;
    for (std::size_t cy = row_cell_[y0] - std::min(row_cell_[y0], reach); cy <= std::min(last, row_cell_[y1 - 1] + reach); ++cy)
      for (std::size_t cx = col_cell_[x0] - std::min(col_cell_[x0], reach); cx <= std::min(last, col_cell_[x1 - 1] + reach); ++cx)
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
  std::size_t w_;
  const std::vector<std::uint8_t>* barred_;
  std::vector<Tap> rows_, cols_;
  cv::Mat holes_;
};

// One tile's window: the image and keep planes around it, zero beyond the
// image (padding and border alike), as the model sees them.
struct Window {
  std::vector<FloatTensor> inputs;                       // `image` and `mask`, in the model's input order
  std::vector<float> plain = std::vector<float>(3 * kWindowValues);  // before the keep weights
  FloatTensor& image() { return inputs[image_at]; }
  FloatTensor& keep() { return inputs[1 - image_at]; }
  const FloatTensor& keep() const { return inputs[1 - image_at]; }
  std::size_t image_at = 0;
};

// A window's buffers, made once per fill and refilled tile after tile: a
// fresh window each time faulted its 13 MiB in again.
Window make_window(std::size_t image_at) {
  Window win;
  win.image_at = image_at;
  win.inputs.resize(2);
  win.inputs[image_at] = FloatTensor{{1, 3, kWindow, kWindow}, std::vector<float>(3 * kWindowValues)};
  win.inputs[1 - image_at] = FloatTensor{{1, 1, kWindow, kWindow}, std::vector<float>(kWindowValues)};
  return win;
}

void fill_window(Window& win, const Rgb8Image& image, const WeightMap& weight, std::uint32_t tr, std::uint32_t tc) {
  std::vector<float>& planes = win.image().data;
  std::vector<float>& keep = win.keep().data;
  std::fill(planes.begin(), planes.end(), 0.0f);
  std::fill(keep.begin(), keep.end(), 0.0f);
  std::fill(win.plain.begin(), win.plain.end(), 0.0f);
  const std::int64_t oy = std::int64_t(tr) * kTile - kMargin, ox = std::int64_t(tc) * kTile - kMargin;
  for (std::size_t wy = 0; wy < kWindow; ++wy)
    for (std::size_t wx = 0; wx < kWindow; ++wx) {
      const std::int64_t y = oy + std::int64_t(wy), x = ox + std::int64_t(wx);
      if (y < 0 || x < 0 || y >= std::int64_t(image.height) || x >= std::int64_t(image.width)) continue;
      const std::size_t i = std::size_t(y) * image.width + std::size_t(x), o = wy * kWindow + wx;
      const float k = 1.0f - weight.at(std::size_t(y), std::size_t(x));
      keep[o] = k;
      for (std::size_t c = 0; c < 3; ++c) {
        const float v = model_scale(image.data[i * 3 + c]);
        win.plain[c * kWindowValues + o] = v;
        planes[c * kWindowValues + o] = v * k;
      }
    }
}

// Where `image` and `mask` stand among the model's inputs.
Result<std::size_t> image_input_at(OnnxSession& s) {
  const auto& names = s.input_names();
  const auto image_at = std::find(names.begin(), names.end(), "image");
  const auto mask_at = std::find(names.begin(), names.end(), "mask");
  if (names.size() != 2 || image_at == names.end() || mask_at == names.end())
    return make_error("flaw_inpainting 输入格式错误: 需要 image 与 mask", "model_input");
  return std::size_t(image_at - names.begin());
}

struct TileAt {
  std::uint32_t row = 0, col = 0;
};

// One tile in flight: its window, the model's output and the composite's
// bytes, kept from tile to tile.
struct Lane {
  Window win;
  std::vector<FloatTensor> out;
  TileAt tile;
  Status status = ok_status();
};

// The tiles of `lanes` filled at once under one hold of the model's slot;
// the runs share the session (its runs may overlap) and its thread pool.
Status fill_side_by_side(std::vector<Lane>& lanes, std::size_t count, const Rgb8Image& image, const WeightMap& weight,
                         SessionSlot& slot) {
  return model_registry::run_with_ep_fallback("flaw_inpainting", slot, [&](OnnxSession& s) -> Status {
    auto image_at = image_input_at(s);
    if (!image_at) return image_at.error();
    const auto run_lane = [&](Lane& lane) {
      try {
        if (lane.win.inputs.empty() || lane.win.image_at != *image_at) lane.win = make_window(*image_at);
        fill_window(lane.win, image, weight, lane.tile.row, lane.tile.col);
        lane.status = s.run_f32_into(lane.win.inputs, lane.out);
        if (lane.status.ok() && lane.out.empty()) lane.status = short_output("flaw_inpainting", 0, 3 * kWindowValues);
        else if (lane.status.ok() && lane.out[0].data.size() < 3 * kWindowValues)
          lane.status = short_output("flaw_inpainting", lane.out[0].data.size(), 3 * kWindowValues);
      } catch (const std::exception& e) {
        lane.status = make_error(std::string("flaw_inpainting: ") + e.what());
      }
    };
    std::vector<std::jthread> beside;
    for (std::size_t i = 1; i < count; ++i) {
      try {
        beside.emplace_back(run_lane, std::ref(lanes[i]));
      } catch (const std::system_error&) {
        run_lane(lanes[i]);  // no thread to be had: the tile runs here, after the others
      }
    }
    run_lane(lanes[0]);
    beside.clear();  // joins them
    for (std::size_t i = 0; i < count; ++i)
      if (!lanes[i].status.ok()) return lanes[i].status;
    return ok_status();
  });
}

// The composite of a filled tile blended back and given a share of the
// input's fine texture, into `block` (the tile's rows × columns × 3 bytes;
// only its pixels with a weight are written).
void composite_tile(const Lane& lane, const Rgb8Image& image, const WeightMap& weight, std::vector<std::uint8_t>& block) {
  const std::size_t w = image.width, h = image.height;
  const std::size_t y0 = std::size_t(lane.tile.row) * kTile, y1 = std::min(h, y0 + kTile);
  const std::size_t x0 = std::size_t(lane.tile.col) * kTile, x1 = std::min(w, x0 + kTile);
  const std::size_t bw = x1 - x0;
  block.resize((y1 - y0) * bw * 3);
  const std::vector<float>& keep = lane.win.keep().data;
  const std::vector<float>& filled = lane.out[0].data;
  parallel_rows(y1 - y0, [&](std::size_t b, std::size_t e) {
    for (std::size_t ty = b; ty < e; ++ty)
      for (std::size_t tx = 0; tx < bw; ++tx) {
        const std::size_t y = y0 + ty, x = x0 + tx;
        const float m = weight.at(y, x);
        if (!(m > 0.0f)) continue;
        const std::size_t o = (ty + kMargin) * kWindow + (tx + kMargin);
        const float k = keep[o];
        const std::uint8_t* in = &image.data[(y * w + x) * 3];
        float fill[3];
        for (std::size_t c = 0; c < 3; ++c) fill[c] = (filled[c * kWindowValues + o] + 1.0f) * 127.5f;
        // Only what stands off the filled skin changes, so the mask ends at
        // the blemish's own outline and the skin beside it keeps its bytes;
        // the input's grain is put back off the spot.
        const float off = stands_off(in, fill);
        const float t = std::pow(m, 1.5f) * off, g = 0.3f * t * (1.0f - off);
        for (std::size_t c = 0; c < 3; ++c) {
          const float v = lane.win.plain[c * kWindowValues + o] * k + filled[c * kWindowValues + o] * (1.0f - k);
          const std::uint8_t composite = to_byte(((v + 1.0f) * 0.5f) * 255.0f);
          const float input = float(in[c]);
          const std::uint8_t mixed = to_byte(t * float(composite) + (1.0f - t) * input);
          const float texture = input - float(box_mean_3x3(image, std::uint32_t(y), std::uint32_t(x), int(c)));
          block[(ty * bw + tx) * 3 + c] = to_byte(float(mixed) + texture * g);
        }
      }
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

Result<FlawPixels> find_flaw_pixels(const Rgb8Image& image, SessionSlot& detection, SessionSlot& inpainting,
                                    const FillPlan& plan) {
  const std::size_t w = image.width, h = image.height;
  FlawPixels found(image.width, image.height);
  if (w == 0 || h == 0) return found;
  if (!image.consistent()) return make_error("find_flaw_pixels: 像素数据长度不足", "image_size");

  const bool given = plan.holes.size() == w * h;
  std::vector<float> probabilities(kDetectionValues, 0.0f);
  if (!given) {
    std::vector<std::uint8_t> view = detection_view(image);
    fill_barred(view, plan.barred, w, h);
    lift_luma(view, plan.lift);
    auto logits = detect(view, detection);
    if (!logits) return logits.error();
    for (float& v : *logits) v = sigmoid(v);
    probabilities = std::move(*logits);
  }
  WeightMap weight(std::move(probabilities), w, h, plan.barred);
  if (given) weight.add_holes(cv::Mat(int(h), int(w), CV_8U, const_cast<std::uint8_t*>(plan.holes.data())) != 0);
  if (!weight.any_in(0, h, 0, w)) {
    log::info(kLog, "未检测到瑕疵");
    return found;
  }
  log::info(kLog, "检测到瑕疵像素: " + std::to_string(weight.count_above(0.001f)));

  // The tiles worth filling, in row-major order, run `in_flight` at a
  // time. A tile row's pixels are kept once its last tile is filled, so
  // that the runs go row by row; a pixel no blemish reaches keeps its own
  // bytes (the model's scale and back would lower some by a level), and so
  // does one in a tile left out.
  const auto [tile_rows, tile_cols] = tile_grid(image.width, image.height);
  std::vector<TileAt> tiles;
  for (std::uint32_t tr = 0; tr < tile_rows; ++tr)
    for (std::uint32_t tc = 0; tc < tile_cols; ++tc) {
      const std::size_t y0 = std::size_t(tr) * kTile, x0 = std::size_t(tc) * kTile;
      if (weight.any_in(y0, std::min(h, y0 + kTile), x0, std::min(w, x0 + kTile)) && (!plan.wanted || plan.wanted(tr, tc)))
        tiles.push_back({tr, tc});
    }
  const std::uint32_t longest = kLongest;
  // A blemish reaching into a tile left out is judged by its whole shape,
  // as it would be with every tile filled: its pixels there, within the
  // reach of the longest blemish, count as they are.
  FlawPixels beside(image.width, image.height);
  if (plan.wanted) {
    std::vector<bool> chosen(std::size_t(tile_rows) * tile_cols, false);
    for (const TileAt& t : tiles) chosen[std::size_t(t.row) * tile_cols + t.col] = true;
    const auto is_chosen = [&](long tr, long tc) {
      return tr >= 0 && tc >= 0 && tr < long(tile_rows) && tc < long(tile_cols) &&
             chosen[std::size_t(tr) * tile_cols + std::size_t(tc)];
    };
    const std::size_t reach = std::size_t(longest) + 2;
    for (std::size_t y = 0; y < h; ++y) {
      const long tr = long(y / kTile);
      const std::size_t ty = y - std::size_t(tr) * kTile, th = std::min(h, std::size_t(tr + 1) * kTile) - std::size_t(tr) * kTile;
      const bool near_up = ty < reach, near_down = th - ty <= reach;
      for (long tc = 0; tc < long(tile_cols); ++tc) {
        if (is_chosen(tr, tc)) continue;
        const std::size_t x0 = std::size_t(tc) * kTile, x1 = std::min(w, x0 + kTile);
        const bool vertical = (near_up && is_chosen(tr - 1, tc)) || (near_down && is_chosen(tr + 1, tc));
        const bool left = is_chosen(tr, tc - 1) || (near_up && is_chosen(tr - 1, tc - 1)) || (near_down && is_chosen(tr + 1, tc - 1));
        const bool right = is_chosen(tr, tc + 1) || (near_up && is_chosen(tr - 1, tc + 1)) || (near_down && is_chosen(tr + 1, tc + 1));
        if (!vertical && !left && !right) continue;
        const auto near = [&](std::size_t x) { return vertical || (left && x - x0 < reach) || (right && x1 - x <= reach); };
        for (std::size_t x = x0; x < x1;) {
          if (!near(x) || !(weight.at(y, x) > 0.0f)) {
            ++x;
            continue;
          }
          std::size_t end = x + 1;
          while (end < x1 && near(end) && weight.at(y, end) > 0.0f) ++end;
          beside.add_run(std::uint32_t(y), std::uint32_t(x), &image.data[(y * w + x) * 3], std::uint32_t(end - x));
          x = end;
        }
      }
    }
  }
  // Into `into`, the pixels a blemish reaches in tile row `tr`'s tiles that
  // `in_row` marks, row by row, with the bytes `bytes_at(y, x, tile column)`.
  const auto flagged_rows = [&](FlawPixels& into, std::uint32_t tr, const std::vector<bool>& in_row,
                                const auto& bytes_at) {
    const std::size_t y0 = std::size_t(tr) * kTile, y1 = std::min(h, y0 + kTile);
    for (std::size_t y = y0; y < y1; ++y)
      for (std::uint32_t tc = 0; tc < tile_cols; ++tc) {
        if (!in_row[tc]) continue;
        const std::size_t x0 = std::size_t(tc) * kTile, x1 = std::min(w, x0 + kTile);
        std::size_t x = x0;
        while (x < x1) {
          if (!(weight.at(y, x) > 0.0f)) {
            ++x;
            continue;
          }
          std::size_t end = x + 1;
          while (end < x1 && weight.at(y, end) > 0.0f) ++end;
          into.add_run(std::uint32_t(y), std::uint32_t(x), bytes_at(y, x, tc), std::uint32_t(end - x));
          x = end;
        }
      }
  };
  // The filters judge a blemish by its shape and by the input round it,
  // never by its fill: they run first, on the flagged pixels with their own
  // bytes, and only the tiles holding a blemish they keep are filled. Of a
  // group photo's ten tiles of sure skin, two held one.
  std::vector<std::uint64_t> kept_at;  // row << 32 | column, row by row
  if (!given && !tiles.empty()) {
    FlawPixels flagged(image.width, image.height);
    std::vector<bool> in_row(tile_cols, false);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      in_row[tiles[i].col] = true;
      if (i + 1 == tiles.size() || tiles[i + 1].row != tiles[i].row) {
        flagged_rows(flagged, tiles[i].row, in_row, [&](std::size_t y, std::size_t x, std::uint32_t) {
          return &image.data[(y * w + x) * 3];
        });
        std::fill(in_row.begin(), in_row.end(), false);
      }
    }
    keep_compact_blemishes(flagged, longest, beside, plan.split_at_cores ? &image : nullptr);
    if (plan.only_standing_out) keep_blemishes_standing_out(flagged, image);
    kept_at.reserve(flagged.pixels());
    flagged.for_each_pixel([&](std::uint32_t row, std::uint32_t col) {
      kept_at.push_back(std::uint64_t(row) << 32 | col);
    });
    std::vector<bool> holds(std::size_t(tile_rows) * tile_cols, false);
    for (const std::uint64_t at : kept_at)
      holds[std::size_t(at >> 32) / kTile * tile_cols + std::size_t(at & 0xffffffffu) / kTile] = true;
    const std::size_t chosen = tiles.size();
    std::erase_if(tiles, [&](const TileAt& t) { return !holds[std::size_t(t.row) * tile_cols + t.col]; });
    log::info(kLog, "祛瑕疵填补区块: " + std::to_string(tiles.size()) + "/" + std::to_string(chosen));
  }

  const std::size_t in_flight = std::clamp<std::size_t>(plan.in_flight, 1, std::max<std::size_t>(tiles.size(), 1));
  std::vector<Lane> lanes(in_flight);
  // The composites of the tile row under way, by tile column; blocks are
  // handed from row to row.
  std::vector<std::vector<std::uint8_t>> blocks(tile_cols);
  std::vector<bool> filled(tile_cols, false);
  const auto keep_row = [&](std::uint32_t tr) {
    const std::size_t y0 = std::size_t(tr) * kTile;
    flagged_rows(found, tr, filled, [&](std::size_t y, std::size_t x, std::uint32_t tc) {
      const std::size_t x0 = std::size_t(tc) * kTile, bw = std::min(w, x0 + kTile) - x0;
      return blocks[tc].data() + ((y - y0) * bw + (x - x0)) * 3;
    });
    std::fill(filled.begin(), filled.end(), false);
  };
  for (std::size_t next = 0; next < tiles.size();) {
    const std::size_t count = std::min(in_flight, tiles.size() - next);
    for (std::size_t i = 0; i < count; ++i) lanes[i].tile = tiles[next + i];
    if (Status s = fill_side_by_side(lanes, count, image, weight, inpainting); !s.ok())
      return s.error();
    for (std::size_t i = 0; i < count; ++i) {
      const TileAt at = lanes[i].tile;
      // A row is kept once a later row's tile comes: rows come in order.
      if (next + i > 0 && tiles[next + i - 1].row != at.row) keep_row(tiles[next + i - 1].row);
      composite_tile(lanes[i], image, weight, blocks[at.col]);
      filled[at.col] = true;
    }
    next += count;
  }
  if (!tiles.empty()) keep_row(tiles.back().row);
  if (!given)
    found.keep_where([&](std::uint32_t row, std::uint32_t col) {
      return std::binary_search(kept_at.begin(), kept_at.end(), std::uint64_t(row) << 32 | col);
    });
  found.compact();
  return found;
}

}  // namespace zv::flaw_removal
