#include "live_portrait/paste/paste_back.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/image/bilinear_cell.hpp"
#include "common/image/bilinear_cell_fixed.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "live_portrait/paste/masked_sharpen.hpp"

namespace zv::live_portrait {

namespace {

Error paste_contract_error(const std::string& what) { return make_error("人脸贴回：" + what, "internal"); }

// The sample of sample_bilinear written straight to `out`; false (and
// nothing written) where there is none.
bool sample_bilinear_into(const Rgb8Image& image, float x, float y, uint8_t* out) {
  if (image.width == 0 || image.height == 0) return false;
  if (!(x >= 0.0f) || !(y >= 0.0f) || x > float(image.width - 1) || y > float(image.height - 1)) return false;
  // x and y are at least 0 here, so truncation is the floor.
  const uint32_t x0 = uint32_t(x), y0 = uint32_t(y);
  image_utils::bilinear_cell_into(image, x0, y0, x - float(x0), y - float(y0), out);
  return true;
}

// Rows [begin, end) of warp_region. Everything comes by value: the loop
// stores bytes, which the compiler must otherwise assume reach what a
// reference points at.
void warp_region_rows(std::size_t begin, std::size_t end, const image_utils::FixedCellSource src, const WarpRows m,
                      uint32_t x, uint32_t y, uint32_t w, float sx, float sy, uint8_t* pixels, float* coverage) {
  const float u_max = float(src.width - 1), v_max = float(src.height - 1);
  for (std::size_t i = begin; i < end; ++i) {
    const float gy = float(y + i);
    const auto u_at = [&](uint32_t j) { return (m[0] * float(x + j) + m[1] * gy + m[2]) * sx; };
    const auto v_at = [&](uint32_t j) { return (m[3] * float(x + j) + m[4] * gy + m[5]) * sy; };
    const auto hit = [&](uint32_t j) {
      const float u = u_at(j), v = v_at(j);
      return u >= 0.0f && v >= 0.0f && u <= u_max && v <= v_max;
    };
    uint32_t first = 0, last = w - 1;
    while (first < w && !hit(first)) ++first;
    if (first == w) continue;
    while (!hit(last)) --last;
    if (coverage) std::fill(coverage + i * w + first, coverage + i * w + last + 1, 1.0f);
    if (src.width >= 2 && src.height >= 2) {
      image_utils::sample_fixed_run(src, u_at(first), m[0] * sx, v_at(first), m[3] * sy, last - first + 1,
                                    pixels + (i * w + first) * 3);
      continue;
    }
    for (uint32_t j = first; j <= last; ++j) {  // a single row or column of source
      const float u = u_at(j), v = v_at(j);
      const uint32_t x0 = uint32_t(u), y0 = uint32_t(v);  // u, v ≥ 0: truncation is the floor
      const uint32_t rgb =
          image_utils::fixed_cell(src, x0, y0, image_utils::fixed_cell_weights(u - float(x0), v - float(y0)));
      image_utils::store_rgb(rgb, pixels + (i * w + j) * 3);
    }
  }
}

// Region pixel (j, i) sampled at the matrix's image of (x + j, y + i),
// scaled by (sx, sy); black where no sample, and coverage 0 or 1 when asked.
// Along a row u and v are monotonic in j (every step rounds monotonically),
// so the pixels with a sample form one run: its ends are found with the
// sampler's own test and the run is sampled without one.
Rgb8Image warp_region(const Rgb8Image& source, uint32_t x, uint32_t y, uint32_t w, uint32_t h, const WarpRows& m,
                      float sx, float sy, float* coverage) {
  Rgb8Image out{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3, 0)};
  if (coverage) std::fill(coverage, coverage + std::size_t(w) * h, 0.0f);
  if (source.width == 0 || source.height == 0 || w == 0) return out;
  const image_utils::FixedCellSource src(source);
  // About 64 K pixels a task, OpenCV's own grain for its warps.
  parallel_rows(h, [&](std::size_t begin, std::size_t end) {
    warp_region_rows(begin, end, src, m, x, y, w, sx, sy, out.data.data(), coverage);
  }, std::max<std::size_t>(1, (std::size_t(1) << 16) / w));
  return out;
}

}  // namespace

Result<Rgb8Image> tensor_to_rgb8(const FloatTensor& t) {
  if (t.shape.size() != 4 || t.shape[0] < 1 || t.shape[1] < 3 || t.shape[2] < 0 || t.shape[3] < 0)
    return paste_contract_error("生成张量形状应为 N×C×H×W (N≥1, C≥3)");
  const std::size_t h = std::size_t(t.shape[2]), w = std::size_t(t.shape[3]), plane = h * w;
  if (t.data.size() < plane * 3) return paste_contract_error("生成张量数据不足");
  Rgb8Image out{uint32_t(w), uint32_t(h), std::vector<uint8_t>(plane * 3)};
  for (std::size_t i = 0; i < plane; ++i)
    for (int c = 0; c < 3; ++c) {
      const float v = t.data[std::size_t(c) * plane + i];
      out.data[i * 3 + c] = v > 1.0f ? 255 : uint8_t(std::round((v > 0.0f ? v : 0.0f) * 255.0f));
    }
  return out;
}

std::optional<Rgb8Pixel> sample_bilinear(const Rgb8Image& image, float x, float y) {
  Rgb8Pixel p{};
  if (!sample_bilinear_into(image, x, y, p.data())) return std::nullopt;
  return p;
}

Result<Rgb8Image> warp_to_roi(const Rgb8Image& source, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                              const WarpRows& m) {
  if (!source.consistent()) return paste_contract_error("源图尺寸不符");
  return warp_region(source, x, y, w, h, m, float(source.width) / 512.0f, float(source.height) / 512.0f, nullptr);
}

Result<Rgb8Image> warp_large_face_to_paste_roi(const Rgb8Image& face, uint32_t x, uint32_t y, uint32_t w,
                                               uint32_t h, const WarpRows& m, std::span<float> coverage) {
  if (!face.consistent()) return paste_contract_error("人脸图尺寸不符");
  if (coverage.size() != std::size_t(w) * h) return paste_contract_error("覆盖数组长度与区域不符");
  return warp_region(face, x, y, w, h, m, 1.0f, 1.0f, coverage.data());
}

namespace {

// The face warped into the region, sharpened under the mask, with the
// coverage of its samples.
struct WarpedFace {
  Rgb8Image pixels;
  std::vector<float> coverage;
};

Result<WarpedFace> warp_sharpened_face(const Rgb8Image& face, const WarpRows& matrix, const FaceMaskView& mask,
                                       uint32_t x, uint32_t y, uint32_t w, uint32_t h, float sharpen) {
  if (!mask.covers(w, h)) return paste_contract_error("遮罩未覆盖区域");
  const float amount = std::isfinite(sharpen) ? std::clamp(sharpen, 0.0f, 1.0f) : 0.0f;
  WarpedFace out{{}, std::vector<float>(std::size_t(w) * h, 0.0f)};
  auto warped = warp_large_face_to_paste_roi(face, x, y, w, h, matrix, out.coverage);
  if (!warped) return warped.error();
  if (amount > 0.0f) {
    if (Status s = sharpen_in_mask(*warped, w, h, mask, amount); !s) return s.error();
  }
  out.pixels = std::move(*warped);
  return out;
}

// Region row i blended over the pixels under the region (`under`, `under_stride`
// pixels a row from its top-left) into `out`, which holds the region's
// pixels at `stride` pixels a row from (ox, oy).
void blend_face_into(const uint8_t* under, std::size_t under_stride, const WarpedFace& face, const FaceMaskView& mask,
                     uint32_t w, uint32_t h, uint8_t* out, std::size_t stride, uint32_t ox, uint32_t oy) {
  parallel_rows(h, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      for (uint32_t j = 0; j < w; ++j) {
        const float a = clamp_unit(mask.at(uint32_t(i), j) * face.coverage[i * w + j]);
        const std::size_t o = (i * under_stride + j) * 3;
        const std::size_t d = ((oy + i) * stride + ox + j) * 3;
        for (int c = 0; c < 3; ++c) {
          const float v = float(under[o + c]) * (1 - a) + float(face.pixels.data[(i * w + j) * 3 + c]) * a;
          out[d + c] = uint8_t(std::min(std::round(v), 255.0f));
        }
      }
  });
}

const uint8_t* region_of(const Rgb8Image& canvas, uint32_t x, uint32_t y) {
  return canvas.data.data() + (std::size_t(y) * canvas.width + x) * 3;
}

}  // namespace

Result<Rgb8Image> paste_face_back(const Rgb8Image& face, const Rgb8Image& canvas, const WarpRows& matrix,
                                  const FaceMaskView& mask, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                  float sharpen) {
  if (!canvas.consistent()) return paste_contract_error("画布尺寸不符");
  auto warped = warp_sharpened_face(face, matrix, mask, x, y, w, h, sharpen);
  if (!warped) return warped.error();
  Rgb8Image out = canvas;
  if (uint64_t(x) + w > canvas.width || uint64_t(y) + h > canvas.height) return out;
  blend_face_into(region_of(canvas, x, y), canvas.width, *warped, mask, w, h, out.data.data(), canvas.width, x, y);
  return out;
}

Result<Rgb8Image> paste_face_region(const Rgb8Image& face, const Rgb8Image& canvas, const WarpRows& matrix,
                                    const FaceMaskView& mask, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                    float sharpen) {
  if (!canvas.consistent()) return paste_contract_error("画布尺寸不符");
  auto warped = warp_sharpened_face(face, matrix, mask, x, y, w, h, sharpen);
  if (!warped) return warped.error();
  if (uint64_t(x) + w > canvas.width || uint64_t(y) + h > canvas.height)
    return paste_contract_error("贴回区域超出画布");
  Rgb8Image out{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3)};
  blend_face_into(region_of(canvas, x, y), canvas.width, *warped, mask, w, h, out.data.data(), w, 0, 0);
  return out;
}

Result<Rgb8Image> paste_face_over(const FacePaste& paste, const FaceMaskView& mask, const uint8_t* under,
                                  std::size_t under_stride) {
  if (!under || under_stride < paste.w) return paste_contract_error("底图区域不符");
  auto warped = warp_sharpened_face(paste.face, paste.rows, mask, paste.x, paste.y, paste.w, paste.h, paste.sharpen);
  if (!warped) return warped.error();
  Rgb8Image out{paste.w, paste.h, std::vector<uint8_t>(std::size_t(paste.w) * paste.h * 3)};
  blend_face_into(under, under_stride, *warped, mask, paste.w, paste.h, out.data.data(), paste.w, 0, 0);
  return out;
}

}  // namespace zv::live_portrait
