#include "face_cluster/saliency.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "common/image/resample.hpp"
#include "common/inference/guarded_run.hpp"
#include "common/system/panic_text.hpp"

namespace zv::face_cluster::saliency {

namespace {

uint32_t round_sat(float v) {
  const float r = std::round(v);
  if (!(r > 0)) return 0;
  if (r >= 4294967295.0f) return 4294967295u;
  return uint32_t(r);
}

uint32_t floor_sat(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return uint32_t(v);
}

constexpr float kMean[3] = {0.485f, 0.456f, 0.406f};
constexpr float kStd[3] = {0.229f, 0.224f, 0.225f};
constexpr uint8_t kPad[3] = {124, 116, 104};

}  // namespace

Geometry saliency_geometry(uint32_t width, uint32_t height) {
  Geometry g;
  const float r = std::min(1024.0f / float(std::max({width, height, 1u})), 1.0f);
  g.work_width = round_sat(std::max(std::round(float(width) * r), 1.0f));
  g.work_height = round_sat(std::max(std::round(float(height) * r), 1.0f));
  const float s = std::min(320.0f / float(std::max(g.work_width, 1u)), 320.0f / float(std::max(g.work_height, 1u)));
  g.width = round_sat(std::max(std::round(float(g.work_width) * s), 1.0f));
  g.height = round_sat(std::max(std::round(float(g.work_height) * s), 1.0f));
  g.ox = (kInputSide - std::min(g.width, kInputSide)) / 2;
  g.oy = (kInputSide - std::min(g.height, kInputSide)) / 2;
  return g;
}

GrayF32Image sample_mask(const std::vector<float>& output, const Geometry& g) {
  GrayF32Image mask{g.work_width, g.work_height, std::vector<float>(size_t(g.work_width) * g.work_height)};
  // The source column of each x is the same on every row.
  std::vector<uint32_t> cols(g.work_width);
  for (uint32_t x = 0; x < g.work_width; ++x) {
    const uint32_t sx = std::min(floor_sat(std::floor((x + 0.5) * g.width / std::max(g.work_width, 1u))), g.width - 1);
    cols[x] = std::min(sx + g.ox, kInputSide - 1);
  }
  for (uint32_t y = 0; y < g.work_height; ++y) {
    const uint32_t sy = std::min(floor_sat(std::floor((y + 0.5) * g.height / std::max(g.work_height, 1u))), g.height - 1);
    const uint32_t row = std::min(sy + g.oy, kInputSide - 1);
    for (uint32_t x = 0; x < g.work_width; ++x) {
      const size_t at = size_t(row) * kInputSide + cols[x];
      if (at >= output.size()) throw std::runtime_error("显著性模型输出过短: " + std::to_string(output.size()));
      const float v = output[at];
      mask.data[size_t(y) * g.work_width + x] = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    }
  }
  return mask;
}

namespace {

Rgb8Image saliency_rgb8_of(const DecodedImage& picture) { return to_rgb8(picture); }
Rgb8Image saliency_rgb8_of(Rgb8Image picture) { return picture; }

template <typename Picture>
Result<GrayF32Image> saliency_mask_of(SessionSlot& slot, const Picture& photo) {
  try {
    const Geometry g = saliency_geometry(photo.width, photo.height);
    Rgb8Image work;
    if (g.work_width == photo.width && g.work_height == photo.height) {
      work = saliency_rgb8_of(photo);
    } else {
      const double q = std::min(double(g.work_width) / photo.width, double(g.work_height) / photo.height);
      const auto side = [q](uint32_t v) { return uint32_t(std::max(std::round(v * q), 1.0)); };
      work = saliency_rgb8_of(image_utils::resize(photo, side(photo.width), side(photo.height), image_utils::ResizeFilter::Triangle));
    }
    const Rgb8Image scaled = image_utils::resize(work, g.width, g.height, image_utils::ResizeFilter::Lanczos3);
    const size_t plane = size_t(kInputSide) * kInputSide;
    FloatTensor t{{1, 3, kInputSide, kInputSide}, std::vector<float>(plane * 3)};
    for (uint32_t y = 0; y < kInputSide; ++y) {
      for (uint32_t x = 0; x < kInputSide; ++x) {
        const bool inside = x >= g.ox && y >= g.oy && x - g.ox < scaled.width && y - g.oy < scaled.height;
        const uint8_t* px = inside ? scaled.data.data() + (size_t(y - g.oy) * scaled.width + (x - g.ox)) * 3 : kPad;
        const size_t p = size_t(y) * kInputSide + x;
        for (size_t c = 0; c < 3; ++c) t.data[c * plane + p] = (float(px[c]) / 255.0f - kMean[c]) / kStd[c];
      }
    }
    auto out = model_registry::run_with_ep_fallback(kModelId, slot, [&](OnnxSession& s) { return s.run_f32({t}); });
    if (!out.ok()) return out.error();
    return sample_mask(out->empty() ? std::vector<float>{} : (*out)[0].data, g);
  } catch (...) {
    return make_error("显著性检测推理异常: " + system::panic_payload_text(std::current_exception()));
  }
}

}  // namespace

Result<GrayF32Image> compute_saliency_mask(SessionSlot& slot, const DecodedImage& photo) {
  return saliency_mask_of(slot, photo);
}

Result<GrayF32Image> compute_saliency_mask(SessionSlot& slot, const Rgb8Image& photo) {
  return saliency_mask_of(slot, photo);
}

}  // namespace zv::face_cluster::saliency
