#pragma once

// Test-only: a made-up upright face on a 400 × 400 image, mirror-symmetric
// about x = 200: its 106 landmarks, 478 FaceMesh points and parsing masks.
// Side one of the contour, the landmark eye 33 … 42, parsing class 5 and the
// class 3 brow lie on the image's left; their mirror twins on the right.

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "portrait_retouching/face_reshaping/face_field.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::face_slimming::testing {

inline constexpr std::uint32_t kSide = 400;
inline constexpr float kAxisX = 200.0f;

inline float deg(float d) { return d * std::numbers::pi_v<float> / 180.0f; }

struct Fixture {
  std::vector<bridge::F32Pair> landmarks = std::vector<bridge::F32Pair>(106);
  std::vector<Vec2> mesh = std::vector<Vec2>(478, Vec2{200.0f, 250.0f});
  // Mirror partner of every landmark and mesh index used.
  std::array<std::size_t, 106> mirror{};

  std::vector<Vec2> points() const { return to_points(landmarks); }
};

// Left point and its mirror twin.
inline void pair(Fixture& f, std::size_t left, std::size_t right, float x, float y) {
  f.landmarks[left] = {x, y};
  f.landmarks[right] = {2.0f * kAxisX - x, y};
  f.mirror[left] = right;
  f.mirror[right] = left;
}
inline void middle(Fixture& f, std::size_t i, float y) {
  f.landmarks[i] = {kAxisX, y};
  f.mirror[i] = i;
}
inline void mesh_pair(Fixture& f, std::size_t left, std::size_t right, float x, float y) {
  f.mesh[left] = {x, y};
  f.mesh[right] = {2.0f * kAxisX - x, y};
}

inline Fixture make_face() {
  Fixture f;
  // Contour: side one 1, 9 … 16, 2 … 8 from the temple (y 190) to the chin.
  const std::array<std::size_t, 16> one = {1, 9, 10, 11, 12, 13, 14, 15, 16, 2, 3, 4, 5, 6, 7, 8};
  const std::array<std::size_t, 16> two = {17, 25, 26, 27, 28, 29, 30, 31, 32, 18, 19, 20, 21, 22, 23, 24};
  for (std::size_t k = 0; k < 16; ++k) {
    const float phi = float(k) / 16.0f * std::numbers::pi_v<float> / 2.0f;
    pair(f, one[k], two[k], std::round((kAxisX - 110.0f * std::cos(phi)) * 4.0f) / 4.0f,
         std::round((190.0f + 140.0f * std::sin(phi)) * 4.0f) / 4.0f);
  }
  middle(f, 0, 330.0f);
  // Eyes: ellipses of half-axes 18 × 7 around (160, 190) and (240, 190);
  // 35 and 93 at the bottom, so the eye line M is at y 197.
  const std::array<std::pair<std::size_t, std::size_t>, 10> eye = {
      {{33, 87}, {34, 88}, {35, 93}, {36, 90}, {37, 91}, {38, 92}, {39, 89}, {40, 94}, {41, 95}, {42, 96}}};
  const std::array<float, 10> angle = {180, 225, 90, 315, 0, 45, 270, 135, 160, 200};
  for (std::size_t k = 0; k < 10; ++k)
    pair(f, eye[k].first, eye[k].second, 160.0f + 18.0f * std::cos(deg(angle[k])),
         190.0f + 7.0f * std::sin(deg(angle[k])));
  // Brows 43 … 51 over the left eye, 97 … 105 their twins.
  for (std::size_t k = 0; k < 9; ++k)
    pair(f, 43 + k, 97 + k, 134.0f + 6.0f * float(k), 162.0f - 4.0f * std::sin(deg(22.5f * float(k))));
  // Nose 72 … 86: bridge top 72 / 86, tip 80 on the axis.
  pair(f, 72, 86, 196.0f, 205.0f);
  pair(f, 73, 85, 194.0f, 215.0f);
  pair(f, 74, 79, 192.0f, 225.0f);
  pair(f, 75, 78, 188.0f, 240.0f);
  pair(f, 76, 77, 190.0f, 246.0f);
  middle(f, 80, 250.0f);
  pair(f, 81, 82, 194.0f, 252.0f);
  pair(f, 83, 84, 186.0f, 254.0f);
  // Mouth 52 … 71: 71 above the mouth, 53 on the upper lip.
  pair(f, 52, 56, 172.0f, 292.0f);
  pair(f, 53, 57, 188.0f, 284.0f);
  pair(f, 54, 58, 186.0f, 298.0f);
  pair(f, 55, 59, 194.0f, 302.0f);
  pair(f, 60, 66, 180.0f, 288.0f);
  pair(f, 61, 67, 182.0f, 296.0f);
  pair(f, 62, 68, 190.0f, 290.0f);
  pair(f, 63, 69, 190.0f, 294.0f);
  pair(f, 64, 70, 196.0f, 286.0f);
  pair(f, 65, 71, 198.0f, 270.0f);

  // FaceMesh: nose root 168, tip 4, base 2; wings; mouth ring around (200, 292).
  f.mesh[168] = {200.0f, 200.0f};
  f.mesh[4] = {200.0f, 250.0f};
  f.mesh[2] = {200.0f, 262.0f};
  f.mesh[1] = {200.0f, 255.0f};
  f.mesh[5] = {200.0f, 245.0f};
  f.mesh[6] = {200.0f, 215.0f};
  f.mesh[19] = {200.0f, 258.0f};
  f.mesh[94] = {200.0f, 262.0f};
  f.mesh[197] = {200.0f, 230.0f};
  f.mesh[248] = {200.0f, 240.0f};
  mesh_pair(f, 49, 278, 186.0f, 252.0f);
  mesh_pair(f, 102, 331, 184.0f, 258.0f);
  mesh_pair(f, 129, 358, 188.0f, 248.0f);
  f.mesh[0] = {200.0f, 282.0f};
  f.mesh[13] = {200.0f, 289.0f};
  f.mesh[14] = {200.0f, 295.0f};
  f.mesh[17] = {200.0f, 303.0f};
  f.mesh[152] = {200.0f, 330.0f};
  mesh_pair(f, 61, 291, 176.0f, 292.0f);
  struct MeshPair {
    std::size_t left, right;
    float x, y;
  };
  const MeshPair lips[] = {{185, 409, 180, 287}, {40, 270, 185, 285},  {39, 269, 190, 284},  {37, 267, 195, 283},
                           {146, 375, 180, 297}, {91, 321, 185, 299},  {181, 405, 190, 301}, {84, 314, 195, 302},
                           {78, 308, 180, 292},  {191, 415, 184, 290}, {80, 310, 188, 289},  {81, 311, 192, 289},
                           {82, 312, 196, 289},  {95, 324, 184, 294},  {88, 318, 188, 295},  {178, 402, 192, 295},
                           {87, 317, 196, 295}};
  for (const MeshPair& m : lips) mesh_pair(f, m.left, m.right, m.x, m.y);
  return f;
}

// Parsing masks of the fixture: 1 skin, 3 and 2 the left and right brows,
// 5 and 4 the left and right eyes, each an ellipse. `offset` is where a
// pixel's position lies inside it: 0.5 (pixel centres) or 0 (pixel corners),
// so the masks mirror with the positions a field reads at.
inline FaceParsingMasks make_masks(float offset, std::initializer_list<std::uint64_t> classes = {1, 2, 3, 4, 5}) {
  struct Shape {
    std::uint64_t id;
    float cx, cy, a, b;
    bool twin;
  };
  const Shape shapes[] = {{1, 200.0f, 240.0f, 112.0f, 108.0f, false}, {3, 158.0f, 160.0f, 26.0f, 6.0f, true},
                          {5, 160.0f, 190.0f, 18.0f, 7.0f, true}};
  FaceParsingMasks masks;
  auto ellipse = [&](FloatMask& m, float cx, float cy, float a, float b) {
    for (std::size_t y = 0; y < kSide; ++y)
      for (std::size_t x = 0; x < kSide; ++x) {
        const float ux = (float(x) + offset - cx) / a, uy = (float(y) + offset - cy) / b;
        if (ux * ux + uy * uy <= 1.0f) m.at(y, x) = 1.0f;
      }
  };
  for (std::uint64_t id : classes) {
    FloatMask m(kSide, kSide);
    for (const Shape& s : shapes) {
      if (s.id == id) ellipse(m, s.cx, s.cy, s.a, s.b);
      if (s.twin && s.id == id + 1) ellipse(m, 2.0f * kAxisX - s.cx, s.cy, s.a, s.b);
    }
    masks.emplace(id, std::move(m));
  }
  return masks;
}

}  // namespace zv::face_slimming::testing
