/*
 * Moves whole images between the working float form and sRGB bytes, sRGB floats and linear
 * ProPhoto floats, and shrinks them by nearest neighbour. Each conversion settles the buffer sizes
 * first, then spreads a per-pixel kernel over parallel_rows, with every index writing only its own
 * output. Wrong lengths come back as errors from the float imports, while to_srgb8 throws.
 */
#include "common/image/working_rgb.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/parallel/parallel_prefault.hpp"
#include "common/parallel/parallel_rows.hpp"

namespace zv::working_rgb {

namespace {

constexpr std::size_t kPixelsPerTask = 4096;

// Calls f once for each index of the ranges parallel_rows hands out. Ranges may run at the same
// time, so f must write nothing that another index reads or writes.
template <typename F>
void for_each_pixel(std::size_t count, F&& f) {
  parallel_rows(
      count,
      [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) f(i);
      },
      kPixelsPerTask);
}

}  // namespace

// Does the work of decode_srgb8_pixel, but fetches the table and matrix once, outside the loop. It
// reads width * height * 3 bytes, so image.data must hold at least that many.
WorkingRgb from_srgb8(const Rgb8Image& image) {
  WorkingRgb out;
  out.width = image.width;
  out.height = image.height;
  const size_t pixels = size_t(image.width) * image.height;
  out.data.resize(pixels * 3);
  const float* table = srgb8_decode_table();
  const Mat3& m = linear_srgb_to_working();
  const uint8_t* in = image.data.data();
  float* o = out.data.data();
  parallel_rows(
      pixels,
      [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          const float lin[3] = {table[in[i * 3]], table[in[i * 3 + 1]], table[in[i * 3 + 2]]};
          mul(m, lin, o + i * 3);
        }
      },
      kPixelsPerTask);
  return out;
}

Rgb8Image to_srgb8(const WorkingRgb& image) {
  const size_t pixels = size_t(image.width) * image.height;
  // Only a short buffer is refused; samples beyond width * height * 3 are ignored.
  if (image.data.size() < pixels * 3) throw std::logic_error("working rgb size");
  // Faulted in on the pool: a 24 MP frame's pages cleared on one thread
  // cost about as much as the conversion.
  Rgb8Image out{image.width, image.height, prefaulted_vector<uint8_t>(pixels * 3)};
  for_each_pixel(pixels, [&](size_t i) { encode_srgb8_pixel(image.data.data() + i * 3, out.data.data() + i * 3); });
  return out;
}

// Takes no dimensions, so the pixel count comes from the length. One or two floats left over after
// the last whole triple stay 0 in the output: 8 floats give two encoded pixels and two zeros.
std::vector<float> to_srgb01_f32(const std::vector<float>& data) {
  std::vector<float> out(data.size(), 0.0f);
  for_each_pixel(data.size() / 3,
                 [&](size_t i) { encode_display_pixel(data.data() + i * 3, out.data() + i * 3); });
  return out;
}

Result<WorkingRgb> from_srgb01_f32(const std::vector<float>& data, uint32_t width, uint32_t height) {
  const size_t pixels = size_t(width) * height;
  if (data.size() != pixels * 3) return make_error("gpu_srgb01_f32 len mismatch");
  WorkingRgb out{std::vector<float>(data.size(), 0.0f), width, height};
  for_each_pixel(pixels, [&](size_t i) { decode_srgb01_pixel(data.data() + i * 3, out.data.data() + i * 3); });
  return out;
}

Result<WorkingRgb> from_linear_prophoto_f32(uint32_t width, uint32_t height, const std::vector<float>& data) {
  // u32 x u32 x 3 always fits in 64 bits; the check guards narrower size_t.
  const unsigned __int128 needed = (unsigned __int128)width * height * 3;
  if (needed > std::numeric_limits<size_t>::max()) return make_error("linear_prophoto_f32 dimensions overflow");
  if (data.size() != size_t(needed)) return make_error("linear_prophoto_f32 len mismatch");
  // The temporary copy selects the rvalue overload, which does the conversion. The checks above
  // run first so that a wrong length fails before the samples are copied.
  return from_linear_prophoto_f32(width, height, std::vector<float>(data));
}

Result<WorkingRgb> from_linear_prophoto_f32(uint32_t width, uint32_t height, std::vector<float>&& data) {
  const unsigned __int128 needed = (unsigned __int128)width * height * 3;
  if (needed > std::numeric_limits<size_t>::max()) return make_error("linear_prophoto_f32 dimensions overflow");
  if (data.size() != size_t(needed)) return make_error("linear_prophoto_f32 len mismatch");
  WorkingRgb out{std::move(data), width, height};
  // Runs over samples, not pixels, since the cleanup treats each channel alone; the task size
  // therefore counts floats here. The vector is rewritten in place.
  for_each_pixel(out.data.size(), [&](size_t i) { out.data[i] = adopt_linear_prophoto(out.data[i]); });
  return out;
}

// Copies the samples unchanged: unlike from_linear_prophoto_f32, negatives and NaN are kept.
Result<WorkingRgb> from_gpu_prophoto_f32(const std::vector<float>& data, uint32_t width, uint32_t height) {
  if (data.size() != size_t(width) * height * 3) return make_error("gpu_prophoto_f32 len mismatch");
  return WorkingRgb{data, width, height};
}

// The factors come from the rounded size, so the two axes can differ slightly: 6000 x 4000 becomes
// 1024 x 683 with sx about 5.859 and sy about 5.857. A very thin image keeps at least one row or
// column: 5000 x 1 gives 1024 x 1, where the height would otherwise round to 0.
NearestReduction reduction_to_1024(uint32_t width, uint32_t height) {
  const uint32_t m = std::max(width, height);
  if (m <= 1024) return {width, height, 1.0f, 1.0f};
  const float k = 1024.0f / float(m);
  const uint32_t nw = std::max<uint32_t>(1, uint32_t(std::round(k * float(width))));
  const uint32_t nh = std::max<uint32_t>(1, uint32_t(std::round(k * float(height))));
  return {nw, nh, float(width) / float(nw), float(height) / float(nh)};
}

WorkingRgb downscale_to_1024(const WorkingRgb& image) {
  if (std::max(image.width, image.height) <= 1024) return image;
  const NearestReduction r = reduction_to_1024(image.width, image.height);
  WorkingRgb out{std::vector<float>(size_t(r.width) * r.height * 3, 0.0f), r.width, r.height};
  for_each_pixel(size_t(r.width) * r.height, [&](size_t i) {
    const float* src = image.data.data() + nearest_source_index(i, image.width, image.height, r.width, r.sx, r.sy) * 3;
    std::copy(src, src + 3, out.data.data() + i * 3);
  });
  return out;
}

}  // namespace zv::working_rgb
