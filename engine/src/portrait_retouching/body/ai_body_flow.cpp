/*
 * Builds the body flow on the CPU row by row, from the model's 256 × 256 grid to pixels of the
 * analysed image. For each image row, ai_flow_rows asks frame_box_row which box row it takes,
 * samples that row with upsample_model_flow_rows, places and fades it with diffuse_frame_rows and
 * shortens it with filter_flow_by_magnitude. The fade has to come before the filter, since the
 * filter judges the faded length. DiffuseGeometry, made once per call, carries the frame size and
 * the pixel scale through these steps.
 */
#include "portrait_retouching/body/ai_body_flow.hpp"

#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_prefault.hpp"
#include "common/parallel/parallel_rows.hpp"

namespace zv::fbbr {
namespace {

constexpr uint32_t kGridSide = 256;

// The fade weight along one axis of the frame at index i.
float ramp(int64_t i, uint32_t diffuse, uint32_t size) {
  if (i < int64_t(diffuse)) return float(i) / float(diffuse);
  // The + 1 makes this side mirror the near one: with diffuse 10 and size 30, i = 40 gives 0.9 and
  // i = 49 gives 0, as i = 9 and i = 0 do.
  if (i >= int64_t(diffuse) + size) return 1.0f - float(i - diffuse - size + 1) / float(diffuse);
  return 1.0f;
}

}  // namespace

DiffuseGeometry diffuse_geometry(const FbbrCrop& crop, float strength) {
  DiffuseGeometry g;
  // At least 1, because ramp divides by it and a box under 3 pixels would give 0.
  g.diffuse_w = std::max(crop.width / 3, 1u);
  g.diffuse_h = std::max(crop.height / 3, 1u);
  g.scale_x = float(crop.padded_width) * 0.2f * strength;
  g.scale_y = float(crop.padded_height) * 0.2f * strength;
  return g;
}

void upsample_model_flow_rows(float* box_row, uint32_t r, const FbbrFlowResult& model, const DiffuseGeometry& g) {
  const FbbrCrop& c = model.crop;
  const uint32_t y = c.pad_y + r;
  // Pixel centres are mapped onto cell centres. A crop larger than the grid puts its first pixel
  // below 0 (512 rows: 0.25 − 0.5), and the max holds it at the first cell, so the conversion to
  // unsigned never sees a negative.
  const float sy = std::max((float(y) + 0.5f) * float(kGridSide) / float(c.padded_height) - 0.5f, 0.0f);
  // The last row of a 512-row crop maps to 255.25, so both neighbours are held at row 255.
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

int64_t frame_box_row(uint32_t y, const FbbrFlowResult& model, const DiffuseGeometry& g) {
  const FbbrCrop& c = model.crop;
  const int64_t frame_h = int64_t(c.height) + 2 * g.diffuse_h;
  // Row counted from the frame's top edge, signed because y may lie above it. With top 10, height
  // 30 and diffuse_h 10, y = 45 is frame row 45 and takes box row 29, while y = 50 gives −1.
  const int64_t gy = int64_t(y) + g.diffuse_h - c.top;
  if (gy < 0 || gy >= frame_h) return -1;
  return std::clamp<int64_t>(gy - g.diffuse_h, 0, int64_t(c.height) - 1);
}

// Writes just the pixels inside the frame; the others keep what out_row held, so the caller
// supplies a zeroed row. The two axis weights multiply, which makes the corners fade faster than
// the sides.
void diffuse_frame_rows(float* out_row, uint32_t y, const float* box_row, const FbbrFlowResult& model,
                        const DiffuseGeometry& g) {
  const FbbrCrop& c = model.crop;
  const int64_t frame_w = int64_t(c.width) + 2 * g.diffuse_w, frame_h = int64_t(c.height) + 2 * g.diffuse_h;
  const int64_t gy = int64_t(y) + g.diffuse_h - c.top;
  if (gy < 0 || gy >= frame_h) return;
  const float wy = ramp(gy, g.diffuse_h, c.height);
  for (uint32_t x = 0; x < model.img_w; ++x) {
    const int64_t i = int64_t(x) + g.diffuse_w - c.left;
    if (i < 0 || i >= frame_w) continue;
    const float w = std::max(ramp(i, g.diffuse_w, c.width) * wy, 0.0f);
    const std::size_t bc = std::size_t(std::clamp<int64_t>(i - g.diffuse_w, 0, int64_t(c.width) - 1));
    const float* v = &box_row[bc * 2];
    out_row[2 * x] = v[0] * w;
    out_row[2 * x + 1] = v[1] * w;
  }
}

void filter_flow_by_magnitude(float* row, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x) {
    const float u = row[2 * x] + 1e-8f, v = row[2 * x + 1] + 1e-8f;
    // (3, 4) has length 5, so 2 remain along the same direction: (1.2, 1.6).
    const float m = std::max(std::sqrt(u * u + v * v) - 3.0f, 0.0f);
    // A vector that vanishes needs no direction.
    if (m == 0.0f) {
      row[2 * x] = row[2 * x + 1] = 0.0f;
      continue;
    }
    const float angle = std::atan2(v, u);
    row[2 * x] = std::cos(angle) * m;
    row[2 * x + 1] = std::sin(angle) * m;
  }
}

// Needs first ≤ last, as their unsigned difference sizes the result.
std::vector<float> ai_flow_rows(const FbbrFlowResult& model, float strength, uint32_t first, uint32_t last) {
  const std::size_t row_values = std::size_t(model.img_w) * 2;
  std::vector<float> out = prefaulted_vector<float>(row_values * (last - first));
  const FbbrCrop& c = model.crop;
  // An empty box would give the clamps an upper bound of −1, an empty padded crop would be divided
  // by, and a short flow would be read past its end.
  if (c.width == 0 || c.height == 0 || c.padded_width == 0 || c.padded_height == 0 ||
      model.flow.size() < std::size_t(kGridSide) * kGridSide * 2)
    return out;
  const DiffuseGeometry g = diffuse_geometry(c, strength);
  // Outside the frame the flow is 0, which the filter leaves 0: only the
  // frame's columns of its rows are made.
  const int64_t left = std::max<int64_t>(int64_t(c.left) - g.diffuse_w, 0);
  const int64_t right = std::min<int64_t>(int64_t(c.left) + c.width + g.diffuse_w, model.img_w);
  parallel_rows(last - first, [&](std::size_t b, std::size_t e) {
    std::vector<float> box_row(std::size_t(c.width) * 2);
    // The buffer and this number belong to one block of rows, so blocks share no sampling state;
    // −1 matches no box row and forces the first sampling.
    int64_t sampled = -1;
    for (std::size_t r = b; r < e; ++r) {
      const uint32_t y = first + uint32_t(r);
      const int64_t br = frame_box_row(y, model, g);
      if (br < 0 || right <= left) continue;
      // The frame above and below the box repeats its edge rows.
      if (br != sampled) upsample_model_flow_rows(box_row.data(), uint32_t(br), model, g), sampled = br;
      float* row = &out[r * row_values];
      diffuse_frame_rows(row, y, box_row.data(), model, g);
      filter_flow_by_magnitude(row + 2 * left, uint32_t(right - left));
    }
  });
  return out;
}

// An empty `extra` leaves `flow` as it is, which body_flow_rows relies on when there is no
// slimming.
void add_flow(std::vector<float>& flow, const std::vector<float>& extra) {
  parallel_rows(std::min(flow.size(), extra.size()), [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e; ++i) flow[i] += extra[i];
  }, 1 << 16);
}

std::vector<float> ai_body_flow_cpu(const FbbrFlowResult& model, float strength, const BodyPose& pose,
                                    const SlimmingStrengths& slimming, const FloatMask* face_protect_mask,
                                    bool extra) {
  std::vector<float> out = ai_flow_rows(model, strength, 0, model.img_h);
  // Added after the filter, so the slimming vectors are not shortened by 3 pixels.
  if (extra) add_flow(out, gather_extra_body_flow(pose, model.img_w, model.img_h, slimming, face_protect_mask));
  return out;
}

}  // namespace zv::fbbr
