/*
 * Turns the face model's output into soft masks of one eye: its white, its iris and its whole
 * opening. One path checks the crop, runs the model and unpacks its values into points. The other
 * takes points in image coordinates, fills the lid contour by scanlines, draws a disk around the
 * iris points, subtracts it from the filling and blurs the three results. Masks are computed and
 * kept inside boxes and read as 0 outside them, so blurs and differences work in image coordinates
 * without whole planes. Mapping crop points to the image and deciding whether an eye is open are
 * left to the caller.
 */
#include "portrait_retouching/face_inference/eye_segmentation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/inference/guarded_run.hpp"
#include "portrait_retouching/face_inference/face_geometry.hpp"

namespace zv::eye_segmentation {

namespace {

uint32_t truncate(float v) { return face_inference::saturating_u32(v); }

// A v that is not a number passes through unchanged, because both comparisons are false for it.
float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

float distance(const ImagePoint& a, const ImagePoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Bounds are inclusive, so first equal to last still holds one row or column and emptiness shows
// as first > last. A default PixelBox is thus the single pixel (0, 0), not an empty box.
bool box_empty(const PixelBox& b) { return b.row_first > b.row_last || b.col_first > b.col_last; }

// `region` grown by r on every side and cut at the image.
PixelBox grown(const PixelBox& region, std::size_t r, uint32_t width, uint32_t height) {
  const uint32_t ru = uint32_t(r);
  // Comparing before subtracting keeps the unsigned start from wrapping below 0; the 64-bit sum
  // does the same at the far end. Rows 2 to 10 grown by 3 in a height of 12 become 0 to 11. Width
  // and height must be at least 1, or the − 1 would wrap.
  return {region.row_first > ru ? region.row_first - ru : 0,
          uint32_t(std::min<uint64_t>(uint64_t(region.row_last) + ru, height - 1)),
          region.col_first > ru ? region.col_first - ru : 0,
          uint32_t(std::min<uint64_t>(uint64_t(region.col_last) + ru, width - 1))};
}

// The box mean of radius r of `src(y, x)` at every pixel of `out_box`, the
// window cut at the image (width × height) and divided by its pixel count.
template <typename Source>
FloatMask blur_box(Source&& src, std::size_t r, const PixelBox& out_box, uint32_t width, uint32_t height) {
  // out_box must not be empty, since the unsigned difference would wrap; the callers return early
  // on an empty source or region.
  const std::size_t rows = std::size_t(out_box.row_last - out_box.row_first) + 1;
  const std::size_t cols = std::size_t(out_box.col_last - out_box.col_first) + 1;
  FloatMask out(rows, cols);
  // Signed, so that y − r and x − r can go below 0 before they are cut.
  const int64_t ri = int64_t(r);
  for (std::size_t oy = 0; oy < rows; ++oy) {
    const int64_t y = int64_t(out_box.row_first) + int64_t(oy);
    const int64_t y0 = std::max<int64_t>(y - ri, 0), y1 = std::min<int64_t>(y + ri, int64_t(height) - 1);
    for (std::size_t ox = 0; ox < cols; ++ox) {
      const int64_t x = int64_t(out_box.col_first) + int64_t(ox);
      const int64_t x0 = std::max<int64_t>(x - ri, 0), x1 = std::min<int64_t>(x + ri, int64_t(width) - 1);
      // Each pixel sums its window afresh, at most (2r + 1)² reads or 49 for radius 3. No running
      // sum carries rounding from pixel to pixel, so a value depends on its window alone and not
      // on where out_box begins. That keeps a boxed blur exactly equal to a whole-plane one.
      double sum = 0;
      for (int64_t yy = y0; yy <= y1; ++yy)
        for (int64_t xx = x0; xx <= x1; ++xx) sum += double(src(uint32_t(yy), uint32_t(xx)));
      // At radius 3 an inner pixel divides by 49 and the image's corner by 4 × 4 = 16, so a mask
      // does not fade towards the image border.
      const int64_t n = (y1 - y0 + 1) * (x1 - x0 + 1);
      out.at(oy, ox) = n > 0 ? float(sum / double(n)) : 0.0f;
    }
  }
  return out;
}

BoxedMask boxed(FloatMask values, const PixelBox& box, uint32_t width, uint32_t height) {
  BoxedMask out;
  out.image_width = width;
  out.image_height = height;
  // An empty result keeps the image size, so to_image still gives a zero plane of the right shape.
  // Otherwise `values` must have the box's rows and columns, as box_sized makes them.
  if (box_empty(box) || values.empty()) return out;
  out.top = box.row_first;
  out.left = box.col_first;
  out.values = std::move(values);
  return out;
}

// A boxed source blurred into a boxed mask over its box grown by r, which
// holds every pixel whose window reaches the source.
BoxedMask blurred(const BoxedMask& src, std::size_t r) {
  BoxedMask out;
  out.image_width = src.image_width;
  out.image_height = src.image_height;
  // The blur of an all-zero mask is zero, and the rows − 1 below needs at least one row.
  if (src.empty()) return out;
  const PixelBox box{src.top, src.top + uint32_t(src.values.rows) - 1, src.left,
                     src.left + uint32_t(src.values.cols) - 1};
  const PixelBox target = grown(box, r, src.image_width, src.image_height);
  out.top = target.row_first;
  out.left = target.col_first;
  // src.at reads 0 outside the source's box, so windows may reach past it. Those zeros count in
  // the divisor, which is what makes the mask fall off softly around its box.
  out.values = blur_box([&](uint32_t y, uint32_t x) { return src.at(y, x); }, r, target, src.image_width,
                        src.image_height);
  return out;
}

// The mask starts at zero; the polygon and disk fills then write just the ones.
FloatMask box_sized(const PixelBox& b) {
  if (box_empty(b)) return {};
  return FloatMask(std::size_t(b.row_last - b.row_first) + 1, std::size_t(b.col_last - b.col_first) + 1);
}

}  // namespace

FloatMask BoxedMask::to_image() const {
  // Rows are copied without a bounds check, so the box must lie inside the image, as boxes cut by
  // grown or by the clamps in eye_source_masks do.
  FloatMask out(image_height, image_width);
  for (std::size_t y = 0; y < values.rows; ++y)
    std::copy(values.row(y), values.row(y) + values.cols, out.row(top + y) + left);
  return out;
}

FloatMask BoxedMask::window(uint32_t top_row, uint32_t left_col, uint32_t rows, uint32_t cols) const {
  // Reading through at() lets the window lie partly or wholly off the box; those pixels come out
  // as 0.
  FloatMask out(rows, cols);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < cols; ++x) out.at(y, x) = at(top_row + y, left_col + x);
  return out;
}

Result<std::vector<float>> face_mesh_input(const Rgb8Image& crop) {
  // Tested before a byte is read, because the loop below indexes all 256 × 256 × 3 of them. A crop
  // that fails consistent() gets the same text even when its sides are right.
  if (crop.width != kMeshInputSide || crop.height != kMeshInputSide || !crop.consistent()) {
    return make_error("输入图像必须是256x256，当前: " + std::to_string(crop.width) + "x" +
                      std::to_string(crop.height));
  }
  const std::size_t n = std::size_t(kMeshInputSide) * kMeshInputSide * 3;
  std::vector<float> t(n);
  for (std::size_t i = 0; i < n; ++i) t[i] = float(crop.data[i]) / 255.0f;
  return t;
}

Result<std::vector<MeshPoint>> mesh_points_from_output(const std::vector<float>& values) {
  // The exact length makes the indexing below valid: the last point, 477, reads values 1431 to
  // 1433.
  if (values.size() != kMeshValues) return make_error("输出长度错误: " + std::to_string(values.size()) + " != 1434");
  std::vector<MeshPoint> points(kMeshPoints);
  for (std::size_t i = 0; i < kMeshPoints; ++i) points[i] = {values[3 * i], values[3 * i + 1], values[3 * i + 2]};
  return points;
}

Result<std::vector<MeshPoint>> run_face_mesh(SessionSlot& slot, const Rgb8Image& crop) {
  auto input = face_mesh_input(crop);
  if (!input.ok()) return input.error();
  // Kept outside the callback and const, so a repeated call of the callback finds the input
  // intact.
  const FloatTensor tensor{{1, int64_t(kMeshInputSide), int64_t(kMeshInputSide), 3}, std::move(*input)};
  auto out = model_registry::run_with_ep_fallback(kModelId, slot, [&](OnnxSession& s) -> Result<std::vector<float>> {
    auto outputs = s.run_f32({tensor});
    if (!outputs.ok()) return outputs.error();
    // Guards the [0] below, which needs at least one output; further outputs are ignored.
    if (outputs->empty()) return make_error("提取输出tensor失败: 模型没有输出");
    return std::move((*outputs)[0].data);
  });
  if (!out.ok()) return out.error();
  return mesh_points_from_output(*out);
}

float eye_aspect_ratio(const std::vector<ImagePoint>& points, const std::array<std::size_t, 6>& table) {
  const ImagePoint& p0 = points[table[0]];
  const ImagePoint& p1 = points[table[1]];
  // Dividing by the corner distance makes the ratio independent of the face's size: corners 10
  // apart with lid gaps of 3 and 2 give 5 / 20 = 0.25.
  const float h = distance(p0, p1);
  if (h < 1e-6f) return 0.0f;
  return (distance(points[table[2]], points[table[4]]) + distance(points[table[3]], points[table[5]])) / (2.0f * h);
}

float eye_openness(float ear) {
  if (ear < kEyeOpenThreshold) return 0.0f;
  // A ratio of 0.18 gives 0.03 / 0.1 = 0.3. The ramp meets 0 and 1 at its ends, so the strength
  // does not jump when an eye crosses either limit.
  if (ear < kEyeOpenFull) return clampf((ear - kEyeOpenThreshold) / (kEyeOpenFull - kEyeOpenThreshold), 0.0f, 1.0f);
  return 1.0f;
}

IrisCircle fit_iris(const std::vector<ImagePoint>& points, const std::array<std::size_t, 5>& iris) {
  ImagePoint centre{0, 0};
  // The loop stops at four: the fifth table entry is not read, and the centre is the mean of the
  // boundary points.
  for (std::size_t i = 0; i < 4; ++i) centre.x += points[iris[i]].x, centre.y += points[iris[i]].y;
  centre.x /= 4.0f, centre.y /= 4.0f;
  std::array<float, 4> radii;
  for (std::size_t i = 0; i < 4; ++i) radii[i] = distance(points[iris[i]], centre);
  const float mean = (radii[0] + radii[1] + radii[2] + radii[3]) / 4.0f;
  float var = 0;
  for (float r : radii) var += (r - mean) * (r - mean);
  const float sigma = std::sqrt(var / 4.0f);
  // Radii 8, 2, 8, 2 have mean 5 and σ 3, so the margin is 6 and the radius 14. Equal radii of 5
  // have σ 0, and the floor of 2 gives 7.
  return {centre.x, centre.y,
          std::max({radii[0], radii[1], radii[2], radii[3], 0.0f}) + std::max(2.0f, 2.0f * sigma)};
}

EyeSources eye_source_masks(uint32_t width, uint32_t height, const std::vector<ImagePoint>& points,
                            const std::array<std::size_t, 16>& contour, const std::array<std::size_t, 5>& iris) {
  EyeSources out;
  // Set before the early return, so that empty masks carry the image size too.
  for (BoxedMask* m : {&out.white, &out.iris, &out.opening}) {
    m->image_width = width;
    m->image_height = height;
  }
  // Has to come before width − 1 and height − 1, which would wrap at 0.
  if (width == 0 || height == 0) return out;
  const float wl = float(width - 1), hl = float(height - 1);

  std::array<ImagePoint, 16> c;
  for (std::size_t k = 0; k < 16; ++k) c[k] = points[contour[k]];
  float min_x = c[0].x, max_x = c[0].x, min_y = c[0].y, max_y = c[0].y;
  for (const ImagePoint& p : c) {
    min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
  }
  // Both ends are clamped to both borders, so a contour wholly outside collapses onto a border row
  // or column instead of giving an empty box: x from −20 to −5 becomes column 0 alone.
  const PixelBox ob{truncate(clampf(min_y, 0, hl)), truncate(clampf(max_y, 0, hl)), truncate(clampf(min_x, 0, wl)),
                    truncate(clampf(max_x, 0, wl))};

  // Scanline fill on integer rows; half-open edges, so a local minimum of
  // the contour counts twice, a local maximum not at all.
  FloatMask opening = box_sized(ob);
  std::vector<float> xs;
  for (uint32_t y = ob.row_first; !opening.empty() && y <= ob.row_last; ++y) {
    xs.clear();
    const float fy = float(y);
    for (std::size_t k = 0; k < 16; ++k) {
      const ImagePoint& a = c[k];
      const ImagePoint& b = c[(k + 1) % 16];
      // A level edge meets neither condition, so b.y − a.y is not 0 in the division. The edge from
      // (30, 20) to (20, 30) crosses row 25 at 30 − 10 · 5 / 10 = 25.
      if ((a.y <= fy && fy < b.y) || (b.y <= fy && fy < a.y)) xs.push_back(a.x + (b.x - a.x) * (fy - a.y) / (b.y - a.y));
    }
    // Sorted crossings taken in pairs bound the stretches inside the contour, whichever way round
    // its points run.
    std::sort(xs.begin(), xs.end());
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
      // Both ends of a span are filled, so crossings at 10 and 30 light 21 columns. A span wholly
      // off the image has both ends clamped to the same border column and lights that one.
      const uint32_t first = truncate(clampf(xs[i], 0, wl));
      const uint32_t last = std::isnan(xs[i + 1]) ? width - 1 : truncate(clampf(xs[i + 1], 0, wl));
      if (last < first) continue;
      // Crossings lie between the contour's extremes, so inside its box.
      for (uint32_t x = std::max(first, ob.col_first); x <= std::min(last, ob.col_last); ++x)
        opening.at(y - ob.row_first, x - ob.col_first) = 1.0f;
    }
  }

  const IrisCircle circle = fit_iris(points, iris);
  const float R = circle.radius;
  // The near ends are limited at 0 and the far ends at the image's last row and column, so a
  // circle past the right or bottom edge gives first > last and no disk. With width 200, cx 230
  // and R 10 the columns are 220 to 199.
  const PixelBox ib{truncate(std::max(circle.cy - R, 0.0f)), truncate(std::min(circle.cy + R, hl)),
                    truncate(std::max(circle.cx - R, 0.0f)), truncate(std::min(circle.cx + R, wl))};
  FloatMask disk = box_sized(ib);
  for (std::size_t y = 0; y < disk.rows; ++y)
    for (std::size_t x = 0; x < disk.cols; ++x) {
      const float dx = float(ib.col_first + x) - circle.cx, dy = float(ib.row_first + y) - circle.cy;
      if (dx * dx + dy * dy <= R * R) disk.at(y, x) = 1.0f;
    }

  // The box around both shapes. The near ends need the limit because an empty iris box can start
  // beyond the image; the contour's box lies inside it, so this one is not empty.
  const PixelBox ub{std::min(height - 1, std::min(ob.row_first, ib.row_first)),
                    std::min(height - 1, std::max(ob.row_last, ib.row_last)),
                    std::min(width - 1, std::min(ob.col_first, ib.col_first)),
                    std::min(width - 1, std::max(ob.col_last, ib.col_last))};
  // Both are stored before the white is computed, because its loop reads them through at() in
  // image coordinates, each being 0 outside its own box.
  out.opening = boxed(std::move(opening), ob, width, height);
  out.iris = boxed(std::move(disk), ib, width, height);
  FloatMask white = box_sized(ub);
  for (std::size_t y = 0; y < white.rows; ++y)
    for (std::size_t x = 0; x < white.cols; ++x) {
      const uint32_t iy = ub.row_first + uint32_t(y), ix = ub.col_first + uint32_t(x);
      // Inside both shapes 1 − 1 gives 0; in the disk but outside the opening 0 − 1 is raised to
      // 0, so the white stays 0 or 1.
      white.at(y, x) = std::max(out.opening.at(iy, ix) - out.iris.at(iy, ix), 0.0f);
    }
  out.white = boxed(std::move(white), ub, width, height);
  return out;
}

EyeMasks build_eye_masks(uint32_t width, uint32_t height, const std::vector<ImagePoint>& points,
                         const std::array<std::size_t, 16>& contour, const std::array<std::size_t, 5>& iris,
                         float aspect_ratio, bool open, float openness) {
  EyeMasks eye;
  eye.aspect_ratio = aspect_ratio;
  eye.openness = openness;
  for (BoxedMask* m : {&eye.white_mask, &eye.iris_mask, &eye.opening_mask}) {
    m->image_width = width;
    m->image_height = height;
  }
  // `open` alone decides whether masks are built. An eye passed as open with openness 0, as at a
  // ratio of exactly 0.15, still gets them.
  if (!open) return eye;
  eye.open = true;
  const EyeSources src = eye_source_masks(width, height, points, contour, iris);
  // The blur carries the white up to 3 pixels into the iris disk and the iris 2 pixels out of it,
  // so the finished masks overlap along the iris edge although the sources do not.
  eye.white_mask = blurred(src.white, 3);
  eye.iris_mask = blurred(src.iris, 2);
  eye.opening_mask = blurred(src.opening, 3);
  return eye;
}

FloatMask box_blur_region(const FloatMask& mask, std::size_t radius, const PixelBox& region) {
  FloatMask out(mask.rows, mask.cols);
  if (mask.empty()) return out;
  const uint32_t w = uint32_t(mask.cols), h = uint32_t(mask.rows);
  // The clipping below limits just the last row and column, so a region that starts beyond the
  // mask has to be turned away here.
  if (region.row_first >= h || region.col_first >= w) return out;
  const PixelBox clipped{region.row_first, std::min(region.row_last, h - 1), region.col_first,
                         std::min(region.col_last, w - 1)};
  if (box_empty(clipped)) return out;
  // A pixel up to `radius` away still has part of the region in its window. Mask values outside
  // the region count in those windows, but nothing is written beyond the grown box.
  const PixelBox target = grown(clipped, radius, w, h);
  const FloatMask inner = blur_box([&](uint32_t y, uint32_t x) { return mask.at(y, x); }, radius, target, w, h);
  for (std::size_t y = 0; y < inner.rows; ++y)
    std::copy(inner.row(y), inner.row(y) + inner.cols, out.row(target.row_first + y) + target.col_first);
  return out;
}

}  // namespace zv::eye_segmentation
