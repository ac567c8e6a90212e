#include "portrait_retouching/face_reshaping/skin_contour.hpp"

#include <algorithm>
#include <array>

#include "common/parallel/parallel_rows.hpp"

namespace zv::face_slimming {
namespace {

using Bits = std::vector<std::uint8_t>;

// Offsets (i, j) with i² + j² ≤ 4.
constexpr std::array<std::pair<int, int>, 13> kDisc = {{{0, -2},
                                                         {-1, -1},
                                                         {0, -1},
                                                         {1, -1},
                                                         {-2, 0},
                                                         {-1, 0},
                                                         {0, 0},
                                                         {1, 0},
                                                         {2, 0},
                                                         {-1, 1},
                                                         {0, 1},
                                                         {1, 1},
                                                         {0, 2}}};

Bits morph(const Bits& in, std::size_t w, std::size_t h, bool dilate) {
  Bits out(in.size(), 0);
  parallel_rows(h, [&](std::size_t begin, std::size_t end) {
    for (std::size_t y = begin; y < end; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        bool v = !dilate;
        for (const auto& [i, j] : kDisc) {
          const int64_t xx = int64_t(x) + i, yy = int64_t(y) + j;
          const bool inside = xx >= 0 && yy >= 0 && xx < int64_t(w) && yy < int64_t(h);
          const bool set = inside && in[std::size_t(yy) * w + std::size_t(xx)];
          if (dilate && set) {
            v = true;
            break;
          }
          if (!dilate && !set) {
            v = false;
            break;
          }
        }
        out[y * w + x] = v ? 1 : 0;
      }
  });
  return out;
}

}  // namespace

std::optional<std::vector<Vec2>> skin_contour_points(const FloatMask& skin, std::span<const Vec2> lm) {
  const std::size_t w = skin.cols, h = skin.rows;
  if (w < 3 || h < 3 || skin.values.size() != w * h || lm.size() < kLandmarkCount) return std::nullopt;
  Bits bin(w * h);
  parallel_rows(h, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin * w; k < end * w; ++k) bin[k] = skin.values[k] > 0.5f ? 1 : 0;
  });
  const Bits closed = morph(morph(bin, w, h, true), w, h, false);
  auto set = [&](int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < int64_t(w) && y < int64_t(h) && closed[std::size_t(y) * w + std::size_t(x)];
  };
  // A neighbour outside the image does not count as unset.
  auto unset_inside = [&](int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < int64_t(w) && y < int64_t(h) && !closed[std::size_t(y) * w + std::size_t(x)];
  };
  auto boundary = [&](int64_t x, int64_t y) {
    return set(x, y) && (unset_inside(x + 1, y) || unset_inside(x - 1, y) || unset_inside(x, y + 1) ||
                         unset_inside(x, y - 1));
  };
  constexpr std::array<std::pair<int, int>, 8> kDirs = {
      {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};
  Bits visited(w * h, 0);
  std::vector<Vec2> best, run;
  for (std::size_t y = 1; y + 1 < h; ++y)
    for (std::size_t x = 1; x + 1 < w; ++x) {
      if (visited[y * w + x] || !boundary(int64_t(x), int64_t(y))) continue;
      run.clear();
      int64_t cx = int64_t(x), cy = int64_t(y);
      visited[y * w + x] = 1;
      run.push_back({float(cx), float(cy)});
      std::size_t dir = 0;
      while (run.size() <= 10000) {
        bool moved = false;
        for (std::size_t k = 0; k < 8; ++k) {
          const std::size_t d = (dir + k) % 8;
          const int64_t nx = cx + kDirs[d].first, ny = cy + kDirs[d].second;
          if (!set(nx, ny) || visited[std::size_t(ny) * w + std::size_t(nx)] || !boundary(nx, ny)) continue;
          cx = nx;
          cy = ny;
          visited[std::size_t(ny) * w + std::size_t(nx)] = 1;
          run.push_back({float(cx), float(cy)});
          dir = (d + 6) % 8;
          moved = true;
          break;
        }
        if (!moved) break;
      }
      if (run.size() > best.size()) best = run;
    }
  const float ye = std::min(lm[35].y, lm[93].y), yc = lm[0].y, band = 0.1f * (yc - ye);
  std::vector<Vec2> kept;
  for (const Vec2& p : best)
    if (p.y >= ye - band && p.y <= yc + band) kept.push_back(p);
  if (kept.size() < 11) return std::nullopt;
  return kept;
}

std::optional<FloatMask> features_mask(const FaceParsingMasks& masks, std::uint32_t width, std::uint32_t height) {
  std::vector<const FloatMask*> classes;
  for (std::uint64_t id : {2u, 3u, 4u, 5u, 6u})
    if (const FloatMask* m = parsing_class(&masks, id, width, height)) classes.push_back(m);
  if (classes.empty()) return std::nullopt;
  FloatMask out(height, width);
  std::vector<std::uint8_t> any_row(height, 0);
  parallel_rows(height, [&](std::size_t begin, std::size_t end) {
    for (std::size_t y = begin; y < end; ++y)
      for (std::size_t x = 0; x < width; ++x)
        for (const FloatMask* m : classes)
          if (m->at(y, x) > 0.5f) {
            out.at(y, x) = 1.0f;
            any_row[y] = 1;
            break;
          }
  });
  if (std::none_of(any_row.begin(), any_row.end(), [](std::uint8_t v) { return v != 0; })) return std::nullopt;
  return out;
}

}  // namespace zv::face_slimming
