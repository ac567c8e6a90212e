#pragma once

// Test and benchmark fixtures of direct face replacement: a plausible
// 106-point face in a 512 frame and a textured crop to warp.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "common/image/decoded_image.hpp"
#include "optimal_group_photo/fast_fusion/landmark_groups.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::optimal_group_photo::fast_fusion::face_testing {

// Contour from one temple over the chin to the other, brows, eye rings,
// a nose column and a mouth ring, scaled by `scale` about (256, 256) and
// moved by (dx, dy).
inline Landmarks106 synthetic_face(float dx = 0, float dy = 0, float scale = 1) {
  constexpr float pi = std::numbers::pi_v<float>;
  Landmarks106 lm{};
  for (std::size_t k = 0; k < kContourOrder.size(); ++k) {
    const float phi = pi - float(k) * pi / 32.0f;
    lm[kContourOrder[k]] = {256 + 150 * std::cos(phi), 230 + 170 * std::sin(phi)};
  }
  const auto ring = [&](std::span<const uint8_t> idx, float cx, float cy, float rx, float ry) {
    for (std::size_t i = 0; i < idx.size(); ++i) {
      const float t = float(i) / float(idx.size()) * 2 * pi;
      lm[idx[i]] = {cx + rx * std::cos(t), cy + ry * std::sin(t)};
    }
  };
  ring(kEye1, 196, 220, 26, 10);
  ring(kEye2, 316, 220, 26, 10);
  ring(kMouth, 256, 345, 45, 15);
  for (std::size_t i = 0; i < 9; ++i) {
    lm[kBrow1[i]] = {160 + 9 * float(i), 190 - 8 * std::sin(float(i) / 8 * pi)};
    lm[kBrow2[i]] = {280 + 9 * float(i), 190 - 8 * std::sin(float(i) / 8 * pi)};
  }
  for (std::size_t i = 0; i < kNose.size(); ++i) lm[kNose[i]] = {246 + 20 * float(i % 3) / 2, 230 + 6 * float(i)};
  for (Point2f& p : lm) p = {256 + (p.x - 256) * scale + dx, 256 + (p.y - 256) * scale + dy};
  return lm;
}

// Smooth colour waves (at most 5 levels a pixel), so every sample
// position shows and fixed-point samplers stay within a level.
inline Rgb8Image textured_crop(uint32_t w = 512, uint32_t h = 512, float phase = 0) {
  Rgb8Image img{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = img.data.data() + (std::size_t(y) * w + x) * 3;
      p[0] = uint8_t(128 + 100 * std::sin(0.05f * float(x) + phase));
      p[1] = uint8_t(128 + 100 * std::cos(0.043f * float(y) - phase));
      p[2] = uint8_t(128 + 100 * std::sin(0.031f * float(x) + 0.017f * float(y) + phase));
    }
  return img;
}

// A face record carrying its 106 points, so no landmark model is needed.
inline bridge::FaceDetection face_record_of(const Landmarks106& lm) {
  bridge::FaceDetection f;
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  bridge::FaceLandmark out{};
  out.densePoints.emplace();
  for (const auto& p : lm) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    out.densePoints->push_back({p.x, p.y});
  }
  out.leftEye = {lm[35].x, lm[35].y};
  out.rightEye = {lm[89].x, lm[89].y};
  out.nose = {lm[80].x, lm[80].y};
  out.leftMouth = {lm[52].x, lm[52].y};
  out.rightMouth = {lm[61].x, lm[61].y};
  f.box = {x0, y0, x1 - x0, y1 - y0};
  f.score = 0.9f;
  f.landmarks = out;
  return f;
}

// A direct replacement (fusion mode 1) of `target` by the face at
// synthetic_face(90, 60, 0.8) of the donor photo at `donor_path` (a
// textured_crop of 760 × 700 or larger), so no model runs.
inline bridge::OgpReplaceOp direct_replace_op(const std::string& donor_path, const Landmarks106& target) {
  bridge::OgpReplaceOp op;
  op.donorImagePath = donor_path;
  op.targetFace = face_record_of(target);
  op.donorFace = face_record_of(synthetic_face(90, 60, 0.8f));
  op.fusionMode = 1;
  op.faceSharpenAmount = 0.2f;
  op.replaceRange = 2.3f;
  return op;
}

}  // namespace zv::optimal_group_photo::fast_fusion::face_testing
