/*
 * Holds changed pixels sparsely: each run records its row, column and length, and where its RGB
 * bytes start in one shared buffer. Runs go in top to bottom, which lets a band of rows find its
 * own by binary search. The held bytes can be thinned by a predicate, written straight over an
 * 8-bit image, or blended into a working-space band.
 */
#include "portrait_retouching/skin/flaw_pixels.hpp"

#include <algorithm>

#include "common/image/working_rgb_kernels.hpp"
#include "common/parallel/parallel_rows.hpp"

namespace zv::flaw_removal {

// A mask of 0.6 gives (0.6 − 0.45) / 0.3 = 0.5.
float sure_skin(float mask) { return std::clamp((mask - kUnsureSkin) / (kSureSkin - kUnsureSkin), 0.0f, 1.0f); }

void FlawPixels::add_run(uint32_t row, uint32_t col, const uint8_t* rgb, uint32_t length) {
  if (length == 0) return;
  // The offset is the buffer's size before the bytes go in, so the run must be recorded first.
  runs_.push_back({row, col, length, bytes_.size()});
  bytes_.insert(bytes_.end(), rgb, rgb + std::size_t(length) * 3);
}

std::vector<FlawPixels::Run>::const_iterator FlawPixels::first_on_or_after(uint32_t row) const {
  return std::lower_bound(runs_.begin(), runs_.end(), row, [](const Run& r, uint32_t y) { return r.row < y; });
}

void FlawPixels::keep_where(const std::function<bool(uint32_t row, uint32_t col)>& keep) {
  std::vector<Run> runs = std::move(runs_);
  std::vector<uint8_t> bytes = std::move(bytes_);
  // The old runs and bytes stay in the locals, since add_run below refills the members while their
  // offsets are still being read.
  runs_.clear();
  bytes_.clear();
  for (const Run& r : runs)
    for (uint32_t i = 0; i < r.length;) {
      if (!keep(r.row, r.col + i)) {
        ++i;
        continue;
      }
      // The pixel that ends a run is asked about again by the outer loop, so `keep` must answer
      // the same each time.
      uint32_t end = i + 1;
      while (end < r.length && keep(r.row, r.col + end)) ++end;
      add_run(r.row, r.col + i, bytes.data() + r.offset + std::size_t(i) * 3, end - i);
      i = end;
    }
  compact();
}

void FlawPixels::apply(Rgb8Image& image) const {
  // A size mismatch leaves the image untouched without reporting it, unlike blend_rows.
  if (image.width != width_ || image.height != height_) return;
  for (const Run& r : runs_)
    std::copy_n(bytes_.data() + r.offset, std::size_t(r.length) * 3,
                image.data.data() + (std::size_t(r.row) * width_ + r.col) * 3);
}

Status FlawPixels::blend_rows(WorkingRgb& band, uint32_t first, const FloatMaskView& mask, float strength) const {
  if (band.width != width_ || mask.cols != width_ || mask.rows != band.height)
    return make_error("祛瑕疵像素与图宽不一致", "image_size");
  const uint32_t last = first + band.height;
  // Both searches rely on runs sorted by row; `last` is exclusive.
  const auto begin = first_on_or_after(first), end = first_on_or_after(last);
  const float* table = working_rgb::srgb8_decode_table();
  const working_rgb::Mat3& to_working = working_rgb::linear_srgb_to_working();
  const float a = std::min(1.0f, strength);
  parallel_rows(std::size_t(end - begin), [&](std::size_t b, std::size_t e) {
    for (auto r = begin + std::ptrdiff_t(b); r != begin + std::ptrdiff_t(e); ++r) {
      const uint8_t* in = bytes_.data() + r->offset;
      float* out = band.data.data() + (std::size_t(r->row - first) * width_ + r->col) * 3;
      for (uint32_t i = 0; i < r->length; ++i, in += 3, out += 3) {
        // The mask is indexed by band row, not image row.
        const float z = sure_skin(mask.at(r->row - first, r->col + i)) * a;
        const float lin[3] = {table[in[0]], table[in[1]], table[in[2]]};
        float clean[3];
        working_rgb::mul(to_working, lin, clean);
        for (int c = 0; c < 3; ++c) out[c] = z * clean[c] + (1.0f - z) * out[c];
      }
    }
  });
  return ok_status();
}

}  // namespace zv::flaw_removal
