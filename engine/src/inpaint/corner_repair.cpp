/*
 * Repaints the off-colour patch joined to pixel (0, 0), in place. One flood collects the mask
 * component at the corner, and its pixels away from the corner give a reference colour. A second
 * flood, over the pixels that differ from that reference, gives the region on which the later
 * steps depend. A ring around the region yields the base colour, a breadth-first pass yields each
 * pixel's depth, and the depth decides how much a pixel takes of the base and how much of the
 * nearest colour outside. Masks, regions and distances are flat arrays indexed y * width + x.
 */
#include "inpaint/corner_repair.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "common/log/log.hpp"
#include "inpaint/inpaint_log.hpp"

namespace zv::inpaint {

namespace {

// Also the largest uint16_t, so a real distance compares smaller and can replace it.
constexpr uint16_t kCornerUnreached = 0xFFFF;
// smooth_corner_color_cast widens the box by the same 12 before it asks for the ring, so the ring
// is cut short only where the image ends.
constexpr int kCornerRingReach = 12;
constexpr int kCornerLocalReach = 18;
constexpr float kCornerFeatherSteps = 10.f;

// 64-bit sums cannot overflow on large areas.
struct CornerColorSum {
  uint64_t r = 0, g = 0, b = 0, n = 0;
  void add(const uint8_t* p) {
    r += p[0];
    g += p[1];
    b += p[2];
    ++n;
  }
  // Needs n > 0: 0 / 0 would be NaN, which clamp does not catch. The callers test n first.
  Rgb8 mean() const {
    const auto m = [this](uint64_t s) {
      return uint8_t(std::clamp(std::round(float(s) / float(n)), 0.f, 255.f));
    };
    return {m(r), m(g), m(b)};
  }
};

float corner_luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

// Either test is enough; the RGB distance catches shifts that luma hides. Blue raised by 12 moves
// luma by only 1.4 but lies 12 away, so it differs. Grey 103 against grey 100 gives 3 and 5.2, so
// it counts as equal.
bool corner_differs_from(const uint8_t* p, const Rgb8& ref) {
  const float dl = std::fabs(corner_luma(p[0], p[1], p[2]) - corner_luma(ref.r, ref.g, ref.b));
  const float dr = float(p[0]) - ref.r, dg = float(p[1]) - ref.g, db = float(p[2]) - ref.b;
  return dl >= 5.f || std::sqrt(dr * dr + dg * dg + db * db) >= 10.f;
}

// Flood from (0, 0) over pixels `inside` accepts, 4-connected, within
// columns 0..xmax and rows 0..ymax; returns the largest column and row.
// Pixels go on the stack by their index, marked when pushed.
template <typename Inside>
std::pair<uint32_t, uint32_t> corner_flood(std::vector<uint8_t>& out, uint32_t width, uint32_t xmax, uint32_t ymax,
                                           Inside inside) {
  std::vector<uint32_t> stack{0};
  // Pixel 0 is taken without asking `inside`; both calls are made only once it is known to
  // qualify.
  out[0] = 1;
  uint32_t reach_x = 0, reach_y = 0;
  uint8_t* marks = out.data();
  while (!stack.empty()) {
    const uint32_t k = stack.back();
    stack.pop_back();
    const uint32_t y = k / width, x = k - y * width;
    reach_x = std::max(reach_x, x);
    reach_y = std::max(reach_y, y);
    const auto visit = [&](uint32_t n) {
      if (marks[n] || !inside(n)) return;
      marks[n] = 1;
      stack.push_back(n);
    };
    // The column test must guard the index: at x = 0, k - 1 would be the last pixel of the row
    // above.
    if (x > 0) visit(k - 1);
    if (x < xmax) visit(k + 1);
    if (y > 0) visit(k - width);
    if (y < ymax) visit(k + width);
  }
  return {reach_x, reach_y};
}

// Offsets by the ring they join: ring k holds those with (k−1)² < d² ≤ k².
const std::array<std::vector<std::pair<int, int>>, kCornerLocalReach + 1>& corner_local_rings() {
  static const auto rings = [] {
    std::array<std::vector<std::pair<int, int>>, kCornerLocalReach + 1> r;
    for (int dy = -kCornerLocalReach; dy <= kCornerLocalReach; ++dy)
      for (int dx = -kCornerLocalReach; dx <= kCornerLocalReach; ++dx) {
        const int d2 = dx * dx + dy * dy;
        if (d2 == 0 || d2 > kCornerLocalReach * kCornerLocalReach) continue;
        // Offset (1, 1) has d² = 2 and lands in ring 2; (3, 4) has d² = 25 and lands in ring 5.
        int k = 1;
        while (k * k < d2) ++k;
        r[k].emplace_back(dx, dy);
      }
    return r;
  }();
  return rings;
}

// The mean of the nearest ring that holds a pixel outside the region.
// Smaller rings hold only region pixels, so the ring alone is the mean of
// all offsets up to its radius.
std::optional<Rgb8> corner_local_color(const Rgb8Image& image, const std::vector<uint8_t>& region, uint32_t x, uint32_t y) {
  for (int k = 1; k <= kCornerLocalReach; ++k) {
    CornerColorSum sum;
    for (const auto& [dx, dy] : corner_local_rings()[k]) {
      // Signed, so that positions left of or above the image show up as negative.
      const int64_t px = int64_t(x) + dx, py = int64_t(y) + dy;
      if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
      const size_t at = size_t(py) * image.width + size_t(px);
      if (region[at]) continue;
      sum.add(&image.data[at * 3]);
    }
    if (sum.n) return sum.mean();
  }
  return std::nullopt;
}

}  // namespace

std::optional<Rgb8> ring_mean_color(const Rgb8Image& image, const std::vector<uint8_t>& region, PixelBox box) {
  const uint32_t w = image.width;
  const uint32_t bw = box.x1 - box.x0 + 1;
  // Region pixels of each box row as prefix counts: a disc is 25 row spans.
  std::vector<uint32_t> prefix(size_t(box.y1 - box.y0 + 1) * (bw + 1), 0);
  for (uint32_t y = box.y0; y <= box.y1; ++y) {
    uint32_t* row = &prefix[size_t(y - box.y0) * (bw + 1)];
    // row[i] counts the region pixels in the first i columns of the box, so columns lo..hi hold
    // row[hi + 1] - row[lo] of them.
    for (uint32_t x = box.x0; x <= box.x1; ++x) row[x - box.x0 + 1] = row[x - box.x0] + region[size_t(y) * w + x];
  }
  int half[kCornerRingReach + 1];
  // Half the disc's width at each height: 12 at dy = 0, 10 at dy = 5 (√119 cut down), 0 at dy =
  // 12.
  for (int dy = 0; dy <= kCornerRingReach; ++dy) half[dy] = int(std::sqrt(double(kCornerRingReach * kCornerRingReach - dy * dy)));
  CornerColorSum sum;
  for (uint32_t y = box.y0; y <= box.y1; ++y) {
    for (uint32_t x = box.x0; x <= box.x1; ++x) {
      if (region[size_t(y) * w + x]) continue;
      bool near = false;
      for (int dy = -kCornerRingReach; dy <= kCornerRingReach && !near; ++dy) {
        const int64_t ny = int64_t(y) + dy;
        if (ny < box.y0 || ny > box.y1) continue;
        const int hw = half[dy < 0 ? -dy : dy];
        const int64_t lo = std::max<int64_t>(int64_t(x) - hw, box.x0) - box.x0;
        const int64_t hi = std::min<int64_t>(int64_t(x) + hw, box.x1) - box.x0;
        const uint32_t* row = &prefix[size_t(ny - box.y0) * (bw + 1)];
        near = row[hi + 1] > row[lo];
      }
      if (near) sum.add(&image.data[(size_t(y) * w + x) * 3]);
    }
  }
  if (sum.n < 16) return std::nullopt;
  return sum.mean();
}

std::vector<uint16_t> region_distance_map(const std::vector<uint8_t>& region, uint32_t width, uint32_t height,
                                          PixelBox box) {
  std::vector<uint16_t> dist(size_t(width) * height, kCornerUnreached);
  // First in, first out over pixel indices: a vector read from its front.
  std::vector<uint32_t> queue;
  // Beyond the image counts as outside, so region pixels on the image's own edge start at distance
  // 0 too.
  const auto outside = [&](int64_t x, int64_t y) {
    return x < 0 || y < 0 || x >= width || y >= height || !region[size_t(y) * width + size_t(x)];
  };
  for (uint32_t y = box.y0; y <= box.y1; ++y)
    for (uint32_t x = box.x0; x <= box.x1; ++x) {
      if (!region[size_t(y) * width + x]) continue;
      if (outside(int64_t(x) - 1, y) || outside(int64_t(x) + 1, y) || outside(x, int64_t(y) - 1) ||
          outside(x, int64_t(y) + 1)) {
        dist[size_t(y) * width + x] = 0;
        queue.push_back(y * width + x);
      }
    }
  // All sources enter first at 0, so pixels leave the queue in order of distance and the first
  // value a pixel gets is its shortest.
  for (size_t head = 0; head < queue.size(); ++head) {
    const uint32_t k = queue[head];
    const uint32_t y = k / width, x = k - y * width;
    const uint16_t d = dist[k];
    // Stops the count from wrapping to 0. From 65534 on, next is 0xFFFF, which is not below the
    // unreached value, so the flood ends there.
    const uint16_t next = d == kCornerUnreached ? kCornerUnreached : uint16_t(d + 1);
    // n may have wrapped or point into another row when the box test fails, so that test has to
    // come before the reads.
    const auto step = [&](bool inside_box, uint32_t n) {
      if (!inside_box || !region[n] || next >= dist[n]) return;
      dist[n] = next;
      queue.push_back(n);
    };
    step(x > box.x0, k - 1);
    step(x < box.x1, k + 1);
    step(y > box.y0, k - width);
    step(y < box.y1, k + width);
  }
  return dist;
}

void smooth_corner_color_cast(Rgb8Image& image, const std::vector<uint8_t>& mask) {
  const uint32_t w = image.width, h = image.height;
  if (w == 0 || h == 0 || mask.size() < size_t(w) * h || mask[0] < 128) return;
  std::vector<uint8_t> component(size_t(w) * h, 0);
  const auto [xmax, ymax] =
      corner_flood(component, w, w - 1, h - 1, [&](size_t k) { return mask[k] >= 128; });

  CornerColorSum ref_sum;
  for (uint32_t y = 0; y <= ymax; ++y)
    for (uint32_t x = 0; x <= xmax; ++x) {
      const size_t k = size_t(y) * w + x;
      // The 20 × 20 corner square is left out, so a small patch cannot pull the reference towards
      // itself. A mask lying wholly inside the square gives no samples, and the picture stays as
      // it is.
      if (component[k] && (y >= 20 || x >= 20)) ref_sum.add(&image.data[k * 3]);
    }
  if (ref_sum.n < 16) return;
  const Rgb8 reference = ref_sum.mean();
  // Also makes pixel 0 an outlier, which the second flood relies on.
  if (!corner_differs_from(&image.data[0], reference)) return;

  std::vector<uint8_t> outlier(size_t(w) * h, 0);
  for (uint32_t y = 0; y <= ymax; ++y)
    for (uint32_t x = 0; x <= xmax; ++x) {
      const size_t k = size_t(y) * w + x;
      if (component[k] && corner_differs_from(&image.data[k * 3], reference)) outlier[k] = 1;
    }
  std::vector<uint8_t> region(size_t(w) * h, 0);
  // Keeps only the outliers connected to the corner; others in the component are left alone.
  corner_flood(region, w, xmax, ymax, [&](size_t k) { return outlier[k] != 0; });
  std::vector<uint8_t>().swap(outlier);

  // Starts inverted, so the first region pixel sets all four sides.
  PixelBox box{w, h, 0, 0};
  uint64_t m = 0;
  for (uint32_t y = 0; y <= ymax; ++y)
    for (uint32_t x = 0; x <= xmax; ++x) {
      if (!region[size_t(y) * w + x]) continue;
      box.x0 = std::min(box.x0, x);
      box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x);
      box.y1 = std::max(box.y1, y);
      ++m;
    }
  if (m < 32) return;
  // Compares before subtracting, as the coordinates are unsigned and would wrap.
  const PixelBox wide{box.x0 > 12 ? box.x0 - 12 : 0, box.y0 > 12 ? box.y0 - 12 : 0, std::min(box.x1 + 12, w - 1),
                      std::min(box.y1 + 12, h - 1)};
  const Rgb8 base = ring_mean_color(image, region, wide).value_or(reference);
  const std::vector<uint16_t> dist = region_distance_map(region, w, h, box);

  // Pixels outside the region as an integral image over the box widened by
  // the search reach: a square of 37 without one holds no local colour, so
  // the ring search there is skipped (the disc lies inside the square).
  const uint32_t sx0 = box.x0 > uint32_t(kCornerLocalReach) ? box.x0 - kCornerLocalReach : 0;
  const uint32_t sy0 = box.y0 > uint32_t(kCornerLocalReach) ? box.y0 - kCornerLocalReach : 0;
  const uint32_t sx1 = std::min(box.x1 + kCornerLocalReach, w - 1), sy1 = std::min(box.y1 + kCornerLocalReach, h - 1);
  // One column more than the box has: row 0 and column 0 of the sums stay zero, so lookups at the
  // edge need no special case.
  const size_t sw = size_t(sx1 - sx0) + 2;
  std::vector<uint32_t> outside_sum(sw * (size_t(sy1 - sy0) + 2), 0);
  for (uint32_t y = sy0; y <= sy1; ++y) {
    uint32_t row = 0;
    for (uint32_t x = sx0; x <= sx1; ++x) {
      row += region[size_t(y) * w + x] ? 0 : 1;
      outside_sum[(y - sy0 + 1) * sw + (x - sx0 + 1)] = outside_sum[(y - sy0) * sw + (x - sx0 + 1)] + row;
    }
  }
  const auto outside_near = [&](uint32_t x, uint32_t y) {
    // Takes the maximum before subtracting, which clamps the square at sx0 without going below
    // zero.
    const size_t ax = std::max(x, sx0 + kCornerLocalReach) - kCornerLocalReach - sx0;
    const size_t ay = std::max(y, sy0 + kCornerLocalReach) - kCornerLocalReach - sy0;
    const size_t bx = std::min(x + kCornerLocalReach, sx1) - sx0 + 1;
    const size_t by = std::min(y + kCornerLocalReach, sy1) - sy0 + 1;
    // The four-corner count compared with zero, with the subtracted terms moved to the right so
    // that nothing unsigned goes negative.
    return outside_sum[by * sw + bx] + outside_sum[ay * sw + ax] > outside_sum[ay * sw + bx] + outside_sum[by * sw + ax];
  };

  uint64_t n = 0;
  for (uint32_t y = box.y0; y <= box.y1; ++y)
    for (uint32_t x = box.x0; x <= box.x1; ++x) {
      const size_t k = size_t(y) * w + x;
      if (!region[k] || dist[k] == kCornerUnreached) continue;
      const float t = std::min(float(dist[k]) / kCornerFeatherSteps, 1.f);
      // Smoothstep from 0 at the boundary to 1 at depth 10: depth 3 gives 2.4 × 0.09 = 0.216,
      // depth 5 gives 0.5.
      const float wt = std::clamp((3.f - 2.f * t) * t * t, 0.f, 1.f);
      // At full weight the local colour has no part: no need to look for it.
      const Rgb8 local =
          wt >= 1.f || !outside_near(x, y) ? base : corner_local_color(image, region, x, y).value_or(base);
      uint8_t* p = &image.data[k * 3];
      const auto mix = [wt](uint8_t b, uint8_t l) {
        return uint8_t(std::clamp(std::round(wt * float(b) + (1.f - wt) * float(l)), 0.f, 255.f));
      };
      p[0] = mix(base.r, local.r);
      p[1] = mix(base.g, local.g);
      p[2] = mix(base.b, local.b);
      ++n;
    }
  if (n > 0) {
    log::info(kInpaintLogTarget, "抹平色差 bbox " + std::to_string(box.x1 - box.x0 + 1) + "x" +
                                     std::to_string(box.y1 - box.y0 + 1) + "@(" + std::to_string(box.x0) + "," +
                                     std::to_string(box.y0) + ")：" + std::to_string(n) + " 像素（羽化 10）");
  }
}

}  // namespace zv::inpaint
