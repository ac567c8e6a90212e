/*
 * Works out which picture sizes may be uploaded and resizes, crops or pads pictures to exact
 * sizes. upload_size_admissible holds the rules, and choose_upload_size tests each candidate
 * against it. fit_into builds on the other resizers: it scales with resize_rgb_exact or Lanczos3,
 * then lets crop_or_pad_to fill what the scaled picture leaves uncovered. Aspect comparisons use
 * 64-bit cross products instead of divided doubles, so equal ratios are recognised exactly.
 */
#include "optimal_group_photo/ogp_ai_inpaint_ops/size_helpers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "common/image/resample.hpp"

namespace zv::optimal_group_photo::ogp_ai_inpaint_ops {

namespace {

constexpr uint32_t kUploadMaxSide = 3840;
constexpr uint64_t kUploadMinArea = 655'360;
constexpr uint64_t kUploadMaxArea = 8'294'400;
constexpr double kUploadMaxAspect = 3.000000001;

// Clears the low four bits: 31 gives 16 and 15 gives 0, so callers that need a usable side must
// add their own minimum.
uint32_t floor16(uint32_t n) { return n & ~15u; }

// Saturating, NaN → 0.
uint32_t size_from_double(double v) {
  // Written as a negation so that NaN, which fails every ordered comparison, lands here too.
  // Converting NaN or an out-of-range double to an integer would be undefined.
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return uint32_t(v);
}

Rgb8Image lanczos(const Rgb8Image& image, uint32_t width, uint32_t height) {
  return image_utils::resize(image, width, height, image_utils::ResizeFilter::Lanczos3);
}

// The source must be at least width × k by height × k. The mean is cut, not rounded: samples 10,
// 11, 11 and 11 sum to 43 and give 10.
Rgb8Image block_mean(const Rgb8Image& image, uint32_t width, uint32_t height, uint32_t k) {
  Rgb8Image out{width, height, std::vector<uint8_t>(std::size_t(width) * height * 3)};
  const uint32_t area = k * k;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        uint32_t sum = 0;
        for (uint32_t j = 0; j < k; ++j)
          for (uint32_t i = 0; i < k; ++i)
            sum += image.data[((std::size_t(y) * k + j) * image.width + std::size_t(x) * k + i) * 3 + c];
        out.data[(std::size_t(y) * width + x) * 3 + c] = uint8_t(sum / area);
      }
  return out;
}

Rgb8Image block_repeat(const Rgb8Image& image, uint32_t width, uint32_t height, uint32_t k) {
  Rgb8Image out{width, height, std::vector<uint8_t>(std::size_t(width) * height * 3)};
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      std::copy_n(&image.data[(std::size_t(y / k) * image.width + x / k) * 3], 3,
                  &out.data[(std::size_t(y) * width + x) * 3]);
  return out;
}

struct ExactCandidate {
  UploadSize size;
  uint32_t distance = 0, sum = 0;
};

// Relies on the numeric order of UploadKind: an unchanged size beats an enlarged one, which beats
// a reduced one. Then the smaller |l − u| wins, then the smaller l + u, which favours ratios in
// lowest terms.
bool ranks_before(const ExactCandidate& a, const ExactCandidate& b) {
  if (a.size.kind != b.size.kind) return a.size.kind < b.size.kind;
  if (a.distance != b.distance) return a.distance < b.distance;
  return a.sum < b.sum;
}

}  // namespace

// The side checks come first, so the division never sees zero and the area cannot overflow. Both
// area limits are inclusive: 3840 × 2160 is exactly 8,294,400 and passes, 3840 × 2176 does not.
bool upload_size_admissible(uint64_t width, uint64_t height) {
  if (width < 16 || height < 16 || width > kUploadMaxSide || height > kUploadMaxSide) return false;
  if (width % 16 != 0 || height % 16 != 0) return false;
  const double ratio = double(std::max(width, height)) / double(std::min(width, height));
  if (ratio > kUploadMaxAspect) return false;
  const uint64_t area = width * height;
  return area >= kUploadMinArea && area <= kUploadMaxArea;
}

Rgb8Image crop_or_pad_to(const Rgb8Image& image, uint32_t width, uint32_t height) {
  Rgb8Image out{width, height, std::vector<uint8_t>(std::size_t(width) * height * 3)};
  for (uint32_t y = 0; y < height; ++y) {
    // On an empty picture the subtraction would wrap and the read would leave the buffer, hence
    // the non-empty precondition.
    const uint32_t sy = std::min(y, image.height - 1);
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t sx = std::min(x, image.width - 1);
      std::copy_n(&image.data[(std::size_t(sy) * image.width + sx) * 3], 3,
                  &out.data[(std::size_t(y) * width + x) * 3]);
    }
  }
  return out;
}

Rgb8Image center_crop_multiple_of_16(const Rgb8Image& image) {
  // A side below 16 also gets the target 16, which is more than it has; axis then keeps the side
  // whole. A side of 1000 becomes 992 from offset 4.
  const auto target = [](uint32_t s) { return floor16(s) < 32 ? 16u : floor16(s); };
  const uint32_t tw = target(image.width), th = target(image.height);
  if (tw >= image.width && th >= image.height) return image;
  const auto axis = [](uint32_t s, uint32_t t, uint32_t& offset, uint32_t& length) {
    const uint32_t kept = std::min(t, s);
    offset = std::min(s, (s - kept) / 2);
    length = std::min(s - offset, kept);
  };
  uint32_t ox = 0, oy = 0, w = 0, h = 0;
  axis(image.width, tw, ox, w);
  axis(image.height, th, oy, h);
  return crop(image, ox, oy, w, h);
}

Rgb8Image limit_to_4k(const Rgb8Image& image) {
  const uint32_t longer = std::max(image.width, image.height);
  double f = 1.0;
  if (longer > kUploadMaxSide) f = double(kUploadMaxSide) / longer;
  const double area = double(image.width) * image.height;
  // The stricter limit wins: 4000 × 4000 gets 0.96 from the side rule but 0.72 from the area rule,
  // so 0.72 is used. The new sides are rounded down so that rounding cannot lift them back over a
  // limit.
  if (area > double(kUploadMaxArea)) f = std::min(f, std::sqrt(double(kUploadMaxArea) / area));
  if (image.width == 0 || image.height == 0 || f >= 0.999) return image;
  return lanczos(image, std::max(16u, size_from_double(std::floor(image.width * f))),
                 std::max(16u, size_from_double(std::floor(image.height * f))));
}

Rgb8Image resize_rgb_exact(const Rgb8Image& image, uint32_t width, uint32_t height) {
  const uint32_t w = image.width, h = image.height;
  if (width == w && height == h) return image;
  // Both axes must shrink by the same whole factor. 3000 × 2000 to 1000 × 1000 divides evenly, but
  // by 3 and by 2, so it falls through to Lanczos3.
  if (width >= 1 && height >= 1 && height <= h && w >= width && w % width == 0 && h % height == 0 &&
      w / width == h / height)
    return block_mean(image, width, height, w / width);
  if (height >= 1 && w >= 1 && h >= 1 && height >= h && width >= w && width % w == 0 && height % h == 0 &&
      width / w == height / h)
    return block_repeat(image, width, height, width / w);
  return lanczos(image, std::max(width, 1u), std::max(height, 1u));
}

Rgb8Image fit_into(const Rgb8Image& image, uint32_t width, uint32_t height) {
  const uint32_t W = std::max(width, 1u), H = std::max(height, 1u);
  const uint32_t w = std::max(image.width, 1u), h = std::max(image.height, 1u);
  if (w == W && h == H) return image;
  if (uint64_t(w) * H == uint64_t(h) * W) return resize_rgb_exact(image, W, H);
  // The smaller ratio makes both sides fit. 1000 × 500 into 600 × 600 gives 0.6 and a 600 × 300
  // picture, and crop_or_pad_to then repeats row 299 down to the bottom.
  const double m = std::min(double(W) / w, double(H) / h);
  const uint32_t fw = std::clamp(size_from_double(std::round(w * m)), 1u, W);
  const uint32_t fh = std::clamp(size_from_double(std::round(h * m)), 1u, H);
  Rgb8Image fitted;
  if (fw == w && fh == h) {
    fitted = image;
  } else if (uint64_t(fh) * w == uint64_t(h) * fw) {
    fitted = resize_rgb_exact(image, fw, fh);
  } else {
    fitted = lanczos(image, fw, fh);
  }
  if (fw == W && fh == H) return fitted;
  return crop_or_pad_to(fitted, W, H);
}

// Returns kind None when nothing fits. The first pass accepts only scales l/u that give whole,
// admissible sides, so the aspect is kept exactly; a size that is already admissible comes back
// unchanged as Source. For 1000 × 1000 the scales 26/25, 6/5 and 2/1 all have distance 1, and the
// smallest sum picks 2/1, giving 2000 × 2000.
UploadSize choose_upload_size(uint32_t width, uint32_t height) {
  const uint64_t w = width, h = height;
  std::optional<ExactCandidate> best;
  for (uint32_t u = 1; u <= 64; ++u)
    for (uint32_t l = 1; l <= 64; ++l) {
      if ((w * l) % u != 0 || (h * l) % u != 0) continue;
      const uint64_t cw = w * l / u, ch = h * l / u;
      if (!upload_size_admissible(cw, ch)) continue;
      const bool aspect_kept = (w == 0 || h == 0) ? cw == ch : w * ch == h * cw;
      if (!aspect_kept) continue;
      ExactCandidate c;
      c.size = {uint32_t(cw), uint32_t(ch),
                l == u ? UploadKind::Source : (l > u ? UploadKind::Enlarged : UploadKind::Reduced)};
      c.distance = l > u ? l - u : u - l;
      c.sum = l + u;
      if (!best || ranks_before(c, *best)) best = c;
    }
  if (best) return best->size;

  if (double(std::max(w, h)) / double(std::max<uint64_t>(std::min(w, h), 1)) > kUploadMaxAspect) return {};
  // No exact scale exists, so r becomes the scale that brings the size within the side and area
  // limits. It is 1 when the size is already within them, and the loop tries scales from 0.86 to
  // 1.176 times r.
  const double W0 = double(std::max<uint64_t>(w, 16)), H0 = double(std::max<uint64_t>(h, 16));
  double r = std::max(W0, H0) > kUploadMaxSide ? kUploadMaxSide / std::max(W0, H0) : 1.0;
  if (W0 * H0 * r * r > double(kUploadMaxArea)) r = std::min(r, std::sqrt(double(kUploadMaxArea) / (W0 * H0)));
  if (W0 * H0 * r * r < double(kUploadMinArea)) r = std::max(r, std::sqrt(double(kUploadMinArea) / (W0 * H0)));
  std::optional<UploadSize> found;
  uint64_t found_error = 0;
  for (int i = 0; i < 80; ++i) {
    const double s = (0.86 + 0.004 * i) * r;
    if (s <= 0) continue;
    const uint32_t cw = floor16(std::max(16u, size_from_double(std::round(s * W0))));
    // Derived from the snapped width, not from s, so the width's rounding is not added to the
    // aspect error.
    const uint32_t ch = floor16(std::max(16u, size_from_double(std::round(H0 * cw / W0))));
    if (!upload_size_admissible(cw, ch)) continue;
    // Aspect error as a cross product, zero when the ratio is exact. For 1001 × 997 the candidate
    // 1008 × 992 scores |1001 × 992 − 1008 × 997| = 11,984.
    const int64_t diff = int64_t(w * ch) - int64_t(uint64_t(cw) * h);
    const uint64_t error = uint64_t(diff < 0 ? -diff : diff);
    UploadKind kind = UploadKind::Reduced;
    if (std::fabs(cw - W0) < 0.5 && std::fabs(ch - H0) < 0.5) {
      kind = UploadKind::Source;
    } else if (uint64_t(cw) * ch > w * h) {
      kind = UploadKind::Enlarged;
    }
    // The strict comparison keeps the earlier, smaller scale when errors tie.
    if (!found || error < found_error) {
      found = UploadSize{cw, ch, kind};
      found_error = error;
    }
    if (error == 0) break;
  }
  return found ? *found : UploadSize{};
}

}  // namespace zv::optimal_group_photo::ogp_ai_inpaint_ops
