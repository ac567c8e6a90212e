/*
 * Reduces model output arrays to 2-D masks, fits them to an image and measures what they select.
 * Array access goes through plane_view, which picks the plane and checks its bounds before
 * anything is read. ImageSizeMaskRows::make copies and smooths that plane once, and rows then
 * resamples any band from it; mask_to_image_size is the same path with one band covering the full
 * height. The reduced copy and the extents work on plain mask views, independent of that path.
 */
#include "portrait_retouching/masks/mask_reduce.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/inference/onnx_session.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/masks/mask_filters.hpp"
#include "portrait_retouching/masks/mask_kernels.hpp"

namespace zv::mask_utils {

ModelArray model_array(const FloatTensor& tensor) {
  ModelArray array;
  array.data = tensor.data.data();
  array.length = tensor.data.size();
  // A negative dimension would wrap to a huge size if cast directly. As 0 it leads to an empty
  // plane, or to the shape error when it is one of the two leading dimensions of a 4-D array.
  for (int64_t d : tensor.shape) array.shape.push_back(d > 0 ? std::size_t(d) : 0);
  return array;
}

namespace {

std::vector<std::ptrdiff_t> strides_of(const ModelArray& a) {
  if (!a.strides.empty()) return a.strides;
  // Builds row-major strides from the last axis backwards: shape [2, 3, 4] gives [12, 4, 1]. An
  // empty shape skips the loop and gives no strides.
  std::vector<std::ptrdiff_t> s(a.shape.size(), 1);
  for (std::size_t i = a.shape.size(); i-- > 1;) s[i - 1] = s[i] * std::ptrdiff_t(a.shape[i]);
  return s;
}

std::string shape_text(const std::vector<std::size_t>& shape) {
  std::string s = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
  return s + "]";
}

// The plane as a 2-D view: rows, cols and their strides, or the shape error.
Result<FloatMaskView> plane_view(const ModelArray& a) {
  const auto& sh = a.shape;
  const auto st = strides_of(a);
  const Error shape_error = make_error("不支持的mask形状: " + shape_text(sh), "mask_shape");
  // The cases below index strides by axis, so explicit strides must match the shape in number.
  if (st.size() != sh.size()) return shape_error;
  FloatMaskView v{a.data, 0, 0, 0, 1};
  if (sh.size() == 2) {
    v = {a.data, sh[0], sh[1], st[0], st[1]};
  } else if (sh.size() == 3 && sh[2] == 1) {
    // Tried before the leading-unit case, which decides shapes that fit both: (1, 3, 1) becomes
    // one row of three columns.
    v = {a.data, sh[0], sh[1], st[0], st[1]};
  } else if (sh.size() == 3 && sh[0] == 1) {
    v = {a.data, sh[1], sh[2], st[1], st[2]};
  } else if (sh.size() == 4 && sh[0] >= 1 && sh[1] >= 1) {
    // The data pointer is not advanced, so this is plane [0, 0] whatever the first two dimensions
    // are.
    v = {a.data, sh[2], sh[3], st[2], st[3]};
  } else {
    return shape_error;
  }
  // Empty planes leave before the bounds check, where rows − 1 or cols − 1 would wrap around. For
  // the rest the furthest offset decides: a row-major 100 × 100 plane reaches 99 · 100 + 99 = 9999
  // and needs 10000 floats.
  if (v.empty()) return v;
  // The last element must lie inside the buffer; negative strides are not
  // something inference produces.
  if (v.row_stride < 0 || v.col_stride < 0 || !a.data ||
      std::size_t(v.row_stride) * (v.rows - 1) + std::size_t(v.col_stride) * (v.cols - 1) >= a.length)
    return make_error("mask_to_2d: 数据长度不足", "mask_shape");
  return v;
}

// Decided for each value, not for the mask as a whole: 128 becomes about 0.502, while 1 and
// anything below it pass unchanged.
float scaled(float v) { return v > 1.0f ? v / 255.0f : v; }

}  // namespace

// Rebuilds and checks the view on every call, so it suits single lookups better than loops over a
// mask. An array that plane_view refuses reads as 0.
float mask_value_at(const ModelArray& array, std::size_t y, std::size_t x) {
  const auto view = plane_view(array);
  return view ? scaled(view->at(y, x)) : 0.0f;
}

Result<FloatMask> mask_to_2d(const ModelArray& array) {
  auto view = plane_view(array);
  if (!view) return view.error();
  return to_mask(*view);
}

Result<ImageSizeMaskRows> ImageSizeMaskRows::make(const ModelArray& array, std::uint32_t target_width,
                                                  std::uint32_t target_height) {
  auto reduced = mask_to_2d(array);
  if (!reduced) return reduced.error();
  ImageSizeMaskRows out;
  // Smoothed in the model's own value range; division by 255 happens only when rows resamples.
  out.smooth_ = box_blur_3pass(*reduced, 7);
  out.width_ = target_width;
  out.height_ = target_height;
  return out;
}

// Needs first ≤ last ≤ the target height, because the difference is unsigned and the same-size
// path copies straight from the smoothed mask. Nothing is modified, so bands may be taken in any
// order.
FloatMask ImageSizeMaskRows::rows(std::uint32_t first, std::uint32_t last) const {
  const FloatMask& smooth = smooth_;
  const bool same = smooth.cols == width_ && smooth.rows == height_;
  FloatMask out(last - first, width_);
  // Also keeps the divisions by width_ and height_ below away from 0, and the resize away from a
  // source without pixels.
  if (out.empty() || smooth.empty()) return out;
  if (same) {
    std::copy_n(smooth.values.begin() + std::ptrdiff_t(std::size_t(first) * width_), out.values.size(),
                out.values.begin());
    return out;
  }
  // Source pixels per target pixel, taken from the full target height and not the band's. Together
  // with the absolute row first + y below, this makes a band equal the same rows of the whole
  // mask.
  const float sx = float(smooth.cols) / float(width_), sy = float(smooth.rows) / float(height_);
  // Values are scaled before they are blended, so neighbours 255 and 0 mix as 1 and 0.
  auto sample = [&](std::size_t y, std::size_t x) { return scaled(smooth.at(y, x)); };
  parallel_rows(out.rows, [&](std::size_t b, std::size_t e) {
    for (std::size_t y = b; y < e; ++y)
      mask_kernels::resize_row_bilinear(sample, smooth.rows, smooth.cols, sx, sy, first + y, true,
                                        std::span<float>(out.row(y), out.cols));
  });
  return out;
}

Result<FloatMask> mask_to_image_size(const ModelArray& array, std::uint32_t target_width,
                                     std::uint32_t target_height) {
  auto rows = ImageSizeMaskRows::make(array, target_width, target_height);
  if (!rows) return rows.error();
  return rows->rows(0, target_height);
}

FloatMask downscale_mask_1024(const FloatMaskView& mask) {
  const std::size_t longest = std::max(mask.rows, mask.cols);
  if (longest <= 1024) return to_mask(mask);
  const float s = 1024.0f / float(longest);
  // Rounding can reach 0 on a very thin mask: 10 rows beside 100000 columns give round(0.1024) =
  // 0, raised to 1.
  const std::size_t w = std::max<std::size_t>(1, std::size_t(std::round(s * float(mask.cols))));
  const std::size_t h = std::max<std::size_t>(1, std::size_t(std::round(s * float(mask.rows))));
  const float ry = float(mask.rows) / float(h), rx = float(mask.cols) / float(w);
  FloatMask out(h, w);
  for (std::size_t i = 0; i < h; ++i) {
    // The minimum guards against float rounding carrying the product past the last source row.
    const std::size_t sy = std::min(std::size_t(std::floor(float(i) * ry)), mask.rows - 1);
    for (std::size_t j = 0; j < w; ++j)
      out.at(i, j) = mask.at(sy, std::min(std::size_t(std::floor(float(j) * rx)), mask.cols - 1));
  }
  return out;
}

std::optional<MaskExtents> mask_row_extents(const FloatMaskView& mask) {
  struct Hit {
    bool any = false;
    std::size_t first = 0, last = 0;
  };
  // One entry for each row, written only by the worker that holds that row, so the scan needs no
  // locking; the merge below is serial.
  std::vector<Hit> hits(mask.rows);
  parallel_rows(mask.rows, [&](std::size_t b, std::size_t e) {
    for (std::size_t y = b; y < e; ++y) {
      for (std::size_t x = 0; x < mask.cols; ++x) {
        // Written as a negated comparison so that NaN counts as not selected.
        if (!(mask.at(y, x) > kSelectionThreshold)) continue;
        if (!hits[y].any) hits[y] = {true, x, x};
        hits[y].last = x;
      }
    }
  }, 16);
  std::optional<MaskExtents> box;
  for (std::size_t y = 0; y < hits.size(); ++y) {
    if (!hits[y].any) continue;
    // Rows are merged from top to bottom, so the first hit fixes top for good and each later hit
    // moves bottom down.
    if (!box) box = MaskExtents{y, y, hits[y].first, hits[y].last};
    box->bottom = y;
    box->left = std::min(box->left, hits[y].first);
    box->right = std::max(box->right, hits[y].last);
  }
  return box;
}

}  // namespace zv::mask_utils
