/*
 * Prepares the two inputs of the "fbbr" model and runs it to get a body flow on a 256 × 256 grid.
 * The valid keypoints give a crop around the person; from that crop come a resampled image and a
 * map of the drawn skeleton, both sampled through the same padded box so that they line up cell by
 * cell. precompute_flow drives this and returns the flow together with its crop. No model or no
 * usable person is an empty result, not an error.
 */
#include "portrait_retouching/body/fbbr.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "common/inference/guarded_run.hpp"
#include "common/inference/model_registry.hpp"
#include "common/saturating_cast.hpp"

namespace zv::fbbr {
namespace {

constexpr uint32_t kMinValid = 8;
constexpr uint32_t kMinSide = 50;

// One axis of the pixel-centre bilinear rule.
struct Tap {
  uint32_t i0 = 0, i1 = 0;
  float f = 0.0f;
};

// Maps each output pixel's centre into the source and keeps the two pixels around it. Going from 2
// to 4 pixels gives u = 0 (clamped from −0.25), 0.25, 0.75 and 1.25. For the last one i0 and i1
// are both 1, so the edge pixel repeats. n_src must not be 0, or n_src − 1 wraps.
std::vector<Tap> taps(uint32_t n_out, uint32_t n_src) {
  std::vector<Tap> out(n_out);
  for (uint32_t i = 0; i < n_out; ++i) {
    const float u = std::max((float(i) + 0.5f) * float(n_src) / float(n_out) - 0.5f, 0.0f);
    Tap& t = out[i];
    t.i0 = std::min(uint32_t(std::floor(u)), n_src - 1);
    t.i1 = std::min(t.i0 + 1, n_src - 1);
    t.f = u - float(t.i0);
  }
  return out;
}

template <typename At>
float bilinear(const Tap& tx, const Tap& ty, At&& at) {
  return at(tx.i0, ty.i0) * (1 - tx.f) * (1 - ty.f) + at(tx.i1, ty.i0) * tx.f * (1 - ty.f) +
         at(tx.i0, ty.i1) * (1 - tx.f) * ty.f + at(tx.i1, ty.i1) * tx.f * ty.f;
}

// Start and size of one side: the keypoint span grown by a quarter of it on
// each side, clipped to 0 … limit.
std::pair<uint32_t, uint32_t> grown_range(float lo, float hi, uint32_t limit) {
  // Needs lo ≤ hi, since b − a is unsigned. A span of 100 to 300 with limit 320 gets m = 50 and
  // becomes start 50, end 320, size 270. A span wholly past the limit ends before it starts and
  // yields size 0.
  const uint32_t a = saturate_u32(std::max(lo, 0.0f)), b = saturate_u32(std::max(hi, 0.0f));
  const float m = float(b - a) * 0.25f;
  const uint32_t start = saturate_u32(std::max(float(a) - m, 0.0f));
  const uint32_t end = saturate_u32(std::min(float(b) + m, float(limit)));
  return {start, end > start ? end - start : 0};
}

}  // namespace

// Gives nothing for fewer than 8 valid keypoints or when either side, after growing and clipping,
// is under 50 pixels. The padding, a twentieth of the side at each end, may lie outside the image;
// the input builders fill it themselves.
std::optional<FbbrCrop> crop_person(const BodyPose& pose, uint32_t img_w, uint32_t img_h) {
  uint32_t valid = 0;
  float min_x = std::numeric_limits<float>::infinity(), min_y = min_x;
  float max_x = -min_x, max_y = -min_x;
  for (std::size_t i = 0; i < pose.points.size(); ++i) {
    const auto p = pose.keypoint(i);
    if (!p) continue;
    ++valid;
    min_x = std::min(min_x, p->first), max_x = std::max(max_x, p->first);
    min_y = std::min(min_y, p->second), max_y = std::max(max_y, p->second);
  }
  if (valid < kMinValid) return std::nullopt;
  const auto [top, height] = grown_range(min_y, max_y, img_h);
  const auto [left, width] = grown_range(min_x, max_x, img_w);
  if (height < kMinSide || width < kMinSide) return std::nullopt;
  FbbrCrop c;
  c.top = top, c.left = left, c.width = width, c.height = height;
  c.pad_x = width / 20, c.pad_y = height / 20;
  c.padded_width = width + 2 * c.pad_x, c.padded_height = height + 2 * c.pad_y;
  return c;
}

// The brush is a thirtieth of the crop's shorter side, at least 2 pixels. Where that exceeds 5,
// the map shrinks instead of the brush growing: a shorter side of 600 wants 20, so the brush is 5,
// the scale 0.25 and that side is drawn at 150.
LimbBrush limb_brush(const FbbrCrop& crop) {
  const uint32_t t = std::min(crop.width, crop.height) / 30;
  const int full = t >= 3 ? int(t) : 2;
  LimbBrush b;
  b.thickness = std::min(full, 5);
  b.scale = float(b.thickness) / float(full);
  if (b.scale < 0.99f) {
    b.map_w = saturate_u32(float(crop.width) * b.scale);
    b.map_h = saturate_u32(float(crop.height) * b.scale);
  } else {
    b.scale = 1.0f;
    b.map_w = crop.width, b.map_h = crop.height;
  }
  return b;
}

// Stamps a square at each step from one end to the other, clipped to the map, so ends outside it
// are allowed. The square is 2 × (thickness / 2) + 1 wide: 5 for a thickness of 5, 3 for 2.
void draw_limb(std::vector<float>& map, int channel, int x0, int y0, int x1, int y1, int width, int height,
               int thickness) {
  const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
  // Stepping along the longer axis keeps neighbouring stamps about a pixel apart, leaving no gaps.
  // Raising n to 1 avoids 0 / 0 when both ends fall on the same pixel.
  int64_t n = std::max(std::llabs(dx), std::llabs(dy));
  if (n < 2) n = 1;
  const int h = thickness / 2;
  for (int64_t t = 0; t <= n; ++t) {
    const float k = float(t) / float(n);
    const int64_t cx = saturate_i32(float(x0) + k * float(dx)), cy = saturate_i32(float(y0) + k * float(dy));
    for (int64_t py = std::max<int64_t>(cy - h, 0); py <= std::min<int64_t>(cy + h, int64_t(height) - 1); ++py)
      for (int64_t px = std::max<int64_t>(cx - h, 0); px <= std::min<int64_t>(cx + h, int64_t(width) - 1); ++px)
        map[(std::size_t(py) * std::size_t(width) + std::size_t(px)) * kChannels + std::size_t(channel)] = 2.0f;
  }
}

FloatTensor build_skeleton_map(const BodyPose& pose, const FbbrCrop& crop) {
  const LimbBrush brush = limb_brush(crop);
  std::vector<float> drawn(std::size_t(brush.map_w) * brush.map_h * kChannels, 0.0f);
  for (std::size_t i = 0; i < kSkeletonLimbs.size(); ++i) {
    const auto a = pose.keypoint(std::size_t(kSkeletonLimbs[i][0]));
    const auto b = pose.keypoint(std::size_t(kSkeletonLimbs[i][1]));
    if (!a || !b) continue;
    auto map_x = [&](float x) { return saturate_i32((x - float(crop.left)) * brush.scale); };
    auto map_y = [&](float y) { return saturate_i32((y - float(crop.top)) * brush.scale); };
    const int x0 = map_x(a->first), y0 = map_y(a->second), x1 = map_x(b->first), y1 = map_y(b->second);
    // Each limb goes into its own channel and into channel 12, which therefore gathers the whole
    // skeleton.
    for (int channel : {int(i), 12})
      draw_limb(drawn, channel, x0, y0, x1, y1, int(brush.map_w), int(brush.map_h), brush.thickness);
  }

  // The crop-size map (the drawing, enlarged when drawn shrunk), the padded
  // map around it and the 256 grid are sampled on demand instead of stored:
  // a full-size 13-channel padded map of a large photo runs to gigabytes.
  const bool shrunk = brush.scale < 0.99f;
  const std::vector<Tap> up_x = shrunk ? taps(crop.width, brush.map_w) : std::vector<Tap>{};
  const std::vector<Tap> up_y = shrunk ? taps(crop.height, brush.map_h) : std::vector<Tap>{};
  auto crop_value = [&](uint32_t x, uint32_t y, uint32_t c) {
    auto at = [&](uint32_t sx, uint32_t sy) { return drawn[(std::size_t(sy) * brush.map_w + sx) * kChannels + c]; };
    return shrunk ? bilinear(up_x[x], up_y[y], at) : at(x, y);
  };
  auto padded_value = [&](uint32_t x, uint32_t y, uint32_t c) {
    // The comparisons with the padding come first, as the unsigned subtractions would wrap
    // otherwise. The margin's −1 equals what an undrawn pixel gives, 0 − 1.
    if (x < crop.pad_x || y < crop.pad_y || x - crop.pad_x >= crop.width || y - crop.pad_y >= crop.height) return -1.0f;
    return crop_value(x - crop.pad_x, y - crop.pad_y, c) - 1.0f;
  };

  const std::vector<Tap> gx = taps(kGrid, crop.padded_width), gy = taps(kGrid, crop.padded_height);
  const std::size_t plane = std::size_t(kGrid) * kGrid;
  FloatTensor out{{1, kChannels, kGrid, kGrid}, std::vector<float>(plane * kChannels)};
  for (uint32_t c = 0; c < kChannels; ++c)
    for (uint32_t y = 0; y < kGrid; ++y)
      for (uint32_t x = 0; x < kGrid; ++x) {
        const float v = bilinear(gx[x], gy[y], [&](uint32_t sx, uint32_t sy) { return padded_value(sx, sy, c); });
        // Interpolation leaves values between −1 and 1; this makes them two-valued again, and a
        // cell exactly half covered counts as drawn. The drawing stores its channels side by side,
        // the tensor one plane after another.
        out.data[c * plane + std::size_t(y) * kGrid + x] = v < 0.0f ? -1.0f : 1.0f;
      }
  return out;
}

// Clips the crop to the image once more, in case the two do not match. If nothing remains or the
// image is inconsistent, the tensor stays at −1, the value a black pixel would get.
FloatTensor build_image_input(const Rgb8Image& image, const FbbrCrop& crop) {
  const uint32_t x0 = std::min(crop.left, image.width), y0 = std::min(crop.top, image.height);
  const uint32_t cw = std::min(image.width - x0, crop.width), ch = std::min(image.height - y0, crop.height);
  const std::size_t plane = std::size_t(kGrid) * kGrid;
  FloatTensor out{{1, 3, kGrid, kGrid}, std::vector<float>(plane * 3, -1.0f)};
  if (cw == 0 || ch == 0 || !image.consistent()) return out;
  // Padded pixel → image pixel, edge pixels repeated into the margins.
  auto src_x = [&](uint32_t px) { return x0 + uint32_t(std::clamp<int64_t>(int64_t(px) - crop.pad_x, 0, cw - 1)); };
  auto src_y = [&](uint32_t py) { return y0 + uint32_t(std::clamp<int64_t>(int64_t(py) - crop.pad_y, 0, ch - 1)); };
  const std::vector<Tap> gx = taps(kGrid, crop.padded_width), gy = taps(kGrid, crop.padded_height);
  for (uint32_t y = 0; y < kGrid; ++y)
    for (uint32_t x = 0; x < kGrid; ++x)
      for (uint32_t c = 0; c < 3; ++c) {
        const float v = bilinear(gx[x], gy[y], [&](uint32_t sx, uint32_t sy) {
          return float(image.data[(std::size_t(src_y(sy)) * image.width + src_x(sx)) * 3 + c]);
        });
        // Planes in B, G, R order.
        out.data[(2 - c) * plane + std::size_t(y) * kGrid + x] = (v / 255.0f - 0.5f) * 2.0f;
      }
  return out;
}

// The outcomes are an empty optional when there is nothing to run, an error when the run or its
// format fails, and otherwise the flow. The model lookup and the crop come first, before the
// costly tensors are built.
Result<std::optional<BodyFlow>> precompute_flow(const BodyPose& pose, const Rgb8Image& rgb) {
  const auto handle = model_registry::get_model_handle("fbbr");
  if (!handle || handle->kind != ModelKind::PlainSession || !handle->slot) return std::optional<BodyFlow>{};
  const auto crop = crop_person(pose, rgb.width, rgb.height);
  if (!crop) return std::optional<BodyFlow>{};
  const FloatTensor image = build_image_input(rgb, *crop);
  const FloatTensor skeleton = build_skeleton_map(pose, *crop);
  auto flow = model_registry::run_with_ep_fallback("fbbr", *handle->slot, [&](OnnxSession& s) -> Result<std::vector<float>> {
    std::vector<FloatTensor> inputs;
    // Inputs are matched by name and passed in the session's own order. They are copied, not
    // moved, so a further call of this function would still find them whole.
    for (const std::string& name : s.input_names()) {
      if (name == "image") {
        inputs.push_back(image);
      } else if (name == "skeleton_map") {
        inputs.push_back(skeleton);
      } else {
        return make_error("fbbr 模型输入名不符: " + name, "model_input");
      }
    }
    auto out = s.run_f32(inputs);
    if (!out.ok()) return out.error();
    // Only the first output is used; having none counts as 0 values and takes the same error path
    // as a wrong size.
    const std::size_t got = out->empty() ? 0 : (*out)[0].data.size();
    if (got != kFlowValues)
      return make_error("fbbr 输出格式错误: " + std::to_string(got) + " 个值，需要 " + std::to_string(kFlowValues),
                        "model_output");
    return std::move((*out)[0].data);
  });
  if (!flow.ok()) return flow.error();
  // The crop travels with the flow, because the grid alone does not tell where in the image it
  // lies.
  return std::optional<BodyFlow>{BodyFlow{std::move(*flow), *crop}};
}

}  // namespace zv::fbbr
