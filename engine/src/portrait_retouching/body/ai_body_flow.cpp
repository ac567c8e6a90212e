#include "portrait_retouching/body/ai_body_flow.hpp"

#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"

namespace zv::fbbr {
namespace {

constexpr uint32_t kGridSide = 256;

// The fade weight along one axis of the frame at index i.
float ramp(int64_t i, uint32_t diffuse, uint32_t size) {
  if (i < int64_t(diffuse)) return float(i) / float(diffuse);
  if (i >= int64_t(diffuse) + size) return 1.0f - float(i - diffuse - size + 1) / float(diffuse);
  return 1.0f;
}

}  // namespace

DiffuseGeometry diffuse_geometry(const FbbrCrop& crop, float strength) {
  DiffuseGeometry g;
  g.diffuse_w = std::max(crop.width / 3, 1u);
  g.diffuse_h = std::max(crop.height / 3, 1u);
  g.scale_x = float(crop.padded_width) * 0.2f * strength;
  g.scale_y = float(crop.padded_height) * 0.2f * strength;
  return g;
}

void upsample_model_flow_rows(float* box_row, uint32_t r, const FbbrFlowResult& model, const DiffuseGeometry& g) {
  const FbbrCrop& c = model.crop;
  const uint32_t y = c.pad_y + r;
  const float sy = std::max((float(y) + 0.5f) * float(kGridSide) / float(c.padded_height) - 0.5f, 0.0f);
  const uint32_t y0 = std::min(uint32_t(std::floor(sy)), kGridSide - 1), y1 = std::min(y0 + 1, kGridSide - 1);
  const float fy = sy - float(y0);
  for (uint32_t col = 0; col < c.width; ++col) {
    const uint32_t x = c.pad_x + col;
    const float sx = std::max((float(x) + 0.5f) * float(kGridSide) / float(c.padded_width) - 0.5f, 0.0f);
    const uint32_t x0 = std::min(uint32_t(std::floor(sx)), kGridSide - 1), x1 = std::min(x0 + 1, kGridSide - 1);
    const float fx = sx - float(x0);
    for (uint32_t ch = 0; ch < 2; ++ch) {
      auto at = [&](uint32_t xx, uint32_t yy) { return model.flow[std::size_t(yy) * 512 + xx * 2 + ch]; };
      const float v = at(x0, y0) * (1 - fx) * (1 - fy) + at(x1, y0) * fx * (1 - fy) + at(x0, y1) * (1 - fx) * fy +
                      at(x1, y1) * fx * fy;
      box_row[2 * col + ch] = v * (ch == 0 ? g.scale_x : g.scale_y);
    }
  }
}

void diffuse_frame_rows(float* out_row, uint32_t y, const std::vector<float>& box, const FbbrFlowResult& model,
                        const DiffuseGeometry& g) {
  const FbbrCrop& c = model.crop;
  const int64_t frame_w = int64_t(c.width) + 2 * g.diffuse_w, frame_h = int64_t(c.height) + 2 * g.diffuse_h;
  const int64_t gy = int64_t(y) + g.diffuse_h - c.top;
  if (gy < 0 || gy >= frame_h) return;
  const float wy = ramp(gy, g.diffuse_h, c.height);
  const std::size_t br = std::size_t(std::clamp<int64_t>(gy - g.diffuse_h, 0, int64_t(c.height) - 1));
  for (uint32_t x = 0; x < model.img_w; ++x) {
    const int64_t i = int64_t(x) + g.diffuse_w - c.left;
    if (i < 0 || i >= frame_w) continue;
    const float w = std::max(ramp(i, g.diffuse_w, c.width) * wy, 0.0f);
    const std::size_t bc = std::size_t(std::clamp<int64_t>(i - g.diffuse_w, 0, int64_t(c.width) - 1));
    const float* v = &box[(br * c.width + bc) * 2];
    out_row[2 * x] = v[0] * w;
    out_row[2 * x + 1] = v[1] * w;
  }
}

void filter_flow_by_magnitude(float* row, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x) {
    const float u = row[2 * x] + 1e-8f, v = row[2 * x + 1] + 1e-8f;
    const float angle = std::atan2(v, u), m = std::max(std::sqrt(u * u + v * v) - 3.0f, 0.0f);
    row[2 * x] = std::cos(angle) * m;
    row[2 * x + 1] = std::sin(angle) * m;
  }
}

std::vector<float> ai_body_flow_cpu(const FbbrFlowResult& model, float strength, const BodyPose& pose,
                                    const SlimmingStrengths& slimming, const FloatMask* face_protect_mask,
                                    bool extra) {
  const std::size_t row_values = std::size_t(model.img_w) * 2;
  std::vector<float> out(row_values * model.img_h, 0.0f);
  const FbbrCrop& c = model.crop;
  if (c.width > 0 && c.height > 0 && c.padded_width > 0 && c.padded_height > 0 &&
      model.flow.size() >= std::size_t(kGridSide) * kGridSide * 2) {
    const DiffuseGeometry g = diffuse_geometry(c, strength);
    // The padded crop's and the frame's planes are never stored: only the
    // box is sampled, and each image pixel reads its frame value from it.
    std::vector<float> box(std::size_t(c.width) * c.height * 2);
    parallel_rows(c.height, [&](std::size_t b, std::size_t e) {
      for (std::size_t r = b; r < e; ++r) upsample_model_flow_rows(&box[r * c.width * 2], uint32_t(r), model, g);
    });
    parallel_rows(model.img_h, [&](std::size_t b, std::size_t e) {
      for (std::size_t y = b; y < e; ++y) {
        diffuse_frame_rows(&out[y * row_values], uint32_t(y), box, model, g);
        filter_flow_by_magnitude(&out[y * row_values], model.img_w);
      }
    });
  }
  if (extra) {
    const std::vector<float> e = gather_extra_body_flow(pose, model.img_w, model.img_h, slimming, face_protect_mask);
    const std::size_t n = std::min(out.size(), e.size());
    for (std::size_t i = 0; i < n; ++i) out[i] += e[i];
  }
  return out;
}

}  // namespace zv::fbbr
