/*
 * Computes the row-wise pixel work around the skin and eye stages: a skin mask sampled from
 * parsing planes, a block-mean downscale, a bilinear upscale of strided planes and an even-odd
 * contour fill. The first three split their output rows over the pool, and each task writes just
 * its own rows, so they share no mutable state. The contour fill runs on the calling thread and
 * relies on its sort placing NaN last.
 */
#include "portrait_retouching/masks/skin_row_ops.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/image/masks/face_parsing_masks.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/masks/mask_kernels.hpp"

namespace zv {

std::vector<float> portrait_retouching::parsing_skin_mask_rows(const FaceRegion& region,
                                                               const bridge::FaceParsingData& parsing,
                                                               std::span<const std::uint64_t> excluded) {
  const std::size_t w = region.width, h = region.height;
  std::vector<float> out(w * h, 0.0f);
  const auto inv = models::parsing_inverse(parsing.affine);
  const float* skin = models::parsing_plane(parsing, 1);
  // Without an invertible affine or a skin plane the face simply has no skin: the result is all
  // zeros at full size, not an error.
  if (!inv || !skin) return out;
  std::vector<const float*> others;
  // An excluded class that has no plane is passed over and takes nothing away.
  for (std::uint64_t id : excluded)
    if (const float* p = models::parsing_plane(parsing, id)) others.push_back(p);
  parallel_rows(h, [&](std::size_t b, std::size_t e) {
    for (std::size_t r = b; r < e; ++r) {
      const float y = float(region.top) + float(r) + 0.5f;
      for (std::size_t c = 0; c < w; ++c) {
        const float x = float(region.left) + float(c) + 0.5f;
        const float s = models::sample_at_image_point(skin, *inv, x, y);
        // Starting from 0 keeps a negative excluded value from raising the skin. Skin 0.9 with
        // excluded values 0.2 and 0.6 gives 0.3, as the largest counts and not their sum.
        float o = 0.0f;
        for (const float* p : others) o = std::max(o, models::sample_at_image_point(p, *inv, x, y));
        out[r * w + c] = std::max(s - o, 0.0f);
      }
    }
  }, 8);
  return out;
}

Result<Rgb8Image> abpn_smoothing::box_downscale_rows(const Rgb8Image& image, std::uint32_t fx, std::uint32_t fy) {
  // The zero tests stand first because the sizes are divided by these factors below.
  if (fx == 0 || fy == 0 || image.width < fx || image.height < fy)
    return make_error("box_downscale_rows: 缩小倍数 " + std::to_string(fx) + "x" + std::to_string(fy) +
                          " 不适用于 " + std::to_string(image.width) + "x" + std::to_string(image.height),
                      "downscale_factor");
  if (!image.consistent()) return make_error("box_downscale_rows: 像素数据长度不足", "downscale_size");
  Rgb8Image out;
  out.width = std::max<std::uint32_t>(image.width / fx, 1);
  out.height = std::max<std::uint32_t>(image.height / fy, 1);
  out.data.resize(std::size_t(out.width) * out.height * 3);
  const std::size_t in_stride = std::size_t(image.width) * 3;
  const std::uint32_t area = fx * fy;
  parallel_rows(out.height, [&](std::size_t b, std::size_t e) {
    for (std::size_t y = b; y < e; ++y) {
      std::uint8_t* o = out.data.data() + y * out.width * 3;
      for (std::size_t x = 0; x < out.width; ++x) {
        std::uint32_t sum[3] = {0, 0, 0};
        for (std::size_t j = 0; j < fy; ++j) {
          // A 5 × 4 image with factors 2 and 3 gives 2 × 1 blocks, so column 4 and row 3 are never
          // read.
          const std::uint8_t* p = image.data.data() + (y * fy + j) * in_stride + x * fx * 3;
          for (std::size_t k = 0; k < fx; ++k, p += 3) {
            sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
          }
        }
        for (int c = 0; c < 3; ++c) o[x * 3 + c] = std::uint8_t(sum[c] / area);
      }
    }
  });
  return out;
}

Result<std::vector<float>> abpn_smoothing::bilinear_upscale_rows(const PlaneStack& in, std::size_t out_rows,
                                                                 std::size_t out_cols) {
  return bilinear_upscale_rows(in, out_rows, out_cols, 0, out_rows);
}

Result<std::vector<float>> abpn_smoothing::bilinear_upscale_rows(const PlaneStack& in, std::size_t out_rows,
                                                                 std::size_t out_cols, std::size_t first,
                                                                 std::size_t last) {
  if (in.channels == 0 || in.rows == 0 || in.cols == 0 || out_rows == 0 || out_cols == 0 || !in.data)
    return make_error("bilinear_upscale_rows: 输入或输出尺寸为 0", "upscale_size");
  // Negative strides are refused first, since the casts would turn them into huge values. The sum
  // is the highest index read: two packed 512 × 512 planes give 262144 + 261632 + 511 = 524287,
  // which just fits a length of 524288.
  if (in.channel_stride < 0 || in.row_stride < 0 || in.col_stride < 0 ||
      std::size_t(in.channel_stride) * (in.channels - 1) + std::size_t(in.row_stride) * (in.rows - 1) +
              std::size_t(in.col_stride) * (in.cols - 1) >=
          in.length)
    return make_error("bilinear_upscale_rows: 模型输出长度不足", "upscale_size");
  const std::size_t band = last - first;
  // Must come before the loop, which divides by band.
  if (band == 0) return std::vector<float>{};
  std::vector<float> out(in.channels * band * out_cols);
  const float sx = float(in.cols) / float(out_cols), sy = float(in.rows) / float(out_rows);
  parallel_rows(in.channels * band, [&](std::size_t b, std::size_t e) {
    for (std::size_t row = b; row < e; ++row) {
      // One index runs over the rows of all planes, so several planes share the pool evenly. With
      // a band of 4 rows from first = 10, index 6 is plane 1, output row 12.
      const std::size_t p = row / band, y = first + row % band;
      const float* plane = in.data + std::ptrdiff_t(p) * in.channel_stride;
      auto sample = [&](std::size_t yy, std::size_t xx) {
        return plane[std::ptrdiff_t(yy) * in.row_stride + std::ptrdiff_t(xx) * in.col_stride];
      };
      mask_kernels::resize_row_bilinear(sample, in.rows, in.cols, sx, sy, y, false,
                                        std::span<float>(out.data() + row * out_cols, out_cols));
    }
  }, 4);
  return out;
}

void eye_segmentation::sort_crossings(std::vector<float>& v) {
  // NaN last keeps the order total; both sorts are stable, so they agree.
  auto less = [](float a, float b) { return !std::isnan(a) && (std::isnan(b) || a < b); };
  if (v.size() <= 20) {
    for (std::size_t i = 1; i < v.size(); ++i) {
      const float key = v[i];
      std::size_t j = i;
      // The strict comparison stops at an equal value, which keeps equal values in their original
      // order.
      for (; j > 0 && less(key, v[j - 1]); --j) v[j] = v[j - 1];
      v[j] = key;
    }
    return;
  }
  std::stable_sort(v.begin(), v.end(), less);
}

void eye_segmentation::fill_contour(std::span<const float> xs, std::span<const float> ys, FloatMask& mask) {
  const std::size_t n = std::min(xs.size(), ys.size());
  if (n < 2 || mask.empty()) return;
  float lo = ys[0], hi = ys[0];
  for (std::size_t i = 1; i < n; ++i) lo = std::min(lo, ys[i]), hi = std::max(hi, ys[i]);
  // Written as negated tests so that NaN returns too: a NaN in ys[0] stays in lo and hi, because
  // comparisons with it are false. A later NaN is ignored by the min and max.
  if (!(hi >= 0.0f) || !(lo < float(mask.rows))) return;
  const long first = std::max(0L, long(std::floor(lo))), last = std::min(long(mask.rows) - 1, long(std::ceil(hi)));
  const float max_col = float(mask.cols - 1);
  std::vector<float> crossings;
  for (long y = first; y <= last; ++y) {
    const float fy = float(y);
    crossings.clear();
    for (std::size_t i = 0; i < n; ++i) {
      // The last point joins back to the first, so callers need not repeat it.
      const std::size_t k = (i + 1) % n;
      const float y0 = ys[i], y1 = ys[k];
      // An edge owns its lower y and not its upper one. A corner where the outline passes on
      // through a row therefore counts once, a level edge never counts, and y1 − y0 below cannot
      // be 0.
      if ((y0 <= fy && fy < y1) || (y1 <= fy && fy < y0))
        crossings.push_back(xs[i] + (xs[k] - xs[i]) * (fy - y0) / (y1 - y0));
    }
    if (crossings.size() < 2) continue;
    sort_crossings(crossings);
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      const float a = crossings[i], b = crossings[i + 1];
      // NaN crossings sort last, so no usable pair follows one.
      if (std::isnan(a) || std::isnan(b)) break;
      // Both ends are truncated and inclusive. Crossings 2, 3, 5.5 and 9 fill columns 2..3 and
      // 5..9; on a mask 8 wide the second run stops at column 7.
      const float start = std::min(std::trunc(std::max(a, 0.0f)), max_col);
      const float end = std::min(std::trunc(std::max(std::min(b, max_col), 0.0f)), max_col);
      for (float x = start; x <= end; x += 1.0f) mask.at(std::size_t(y), std::size_t(x)) = 1.0f;
    }
  }
}

}  // namespace zv
