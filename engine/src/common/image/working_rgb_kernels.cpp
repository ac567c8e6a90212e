/*
 * Converts pixels between linear working values and sRGB, as floats or bytes. Encoding applies the
 * matrix, zeroes negatives, rolls off high luminance and clamps, then uses the curve or, for
 * bytes, a lookup table that gives the same result. Decoding applies the inverse curve and matrix
 * but does not undo the roll-off. The matrices and tables are built on first use in function-local
 * statics, whose initialisation is thread-safe, and are only read afterwards.
 */
#include "common/image/working_rgb_kernels.hpp"

#include "common/image/working_rgb_encode_avx2.hpp"
#include "common/system/vector_state.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace zv::working_rgb {

namespace {

// The rows sum to 0.96422, 1.0 and 0.82521, the D50 white, so equal R, G and B stay neutral.
constexpr Mat3 kProPhotoToXyzD50 = {0.7976749f, 0.1351917f, 0.0313534f, 0.2880402f, 0.7118741f,
                                    0.0000857f, 0.0f,       0.0f,       0.82521f};
constexpr Mat3 kBradfordD50ToD65 = {0.9555767f,   -0.023039356f, 0.06316365f, -0.028289476f, 1.0099416f,
                                    0.021007653f, 0.012298174f,  -0.02048304f, 1.3299102f};
constexpr Mat3 kXyzD65ToLinearSrgb = {3.240455f,    -1.5371389f,   -0.4985316f, -0.9692665f, 1.876011f,
                                      0.04155608f, 0.055643413f, -0.20402585f, 1.0572252f};

Mat3 multiply(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 3; ++k) s += a[i * 3 + k] * b[k * 3 + j];
      r[i * 3 + j] = s;
    }
  return r;
}

// The first row's cofactors serve twice: for the determinant and, transposed, as the first column
// of the result. The matrix must not be singular, because the determinant is divided by unchecked.
Mat3 invert(const Mat3& m) {
  const float c00 = m[4] * m[8] - m[5] * m[7];
  const float c01 = m[5] * m[6] - m[3] * m[8];
  const float c02 = m[3] * m[7] - m[4] * m[6];
  const float det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  const float inv = 1.0f / det;
  return {c00 * inv,
          (m[2] * m[7] - m[1] * m[8]) * inv,
          (m[1] * m[5] - m[2] * m[4]) * inv,
          c01 * inv,
          (m[0] * m[8] - m[2] * m[6]) * inv,
          (m[2] * m[3] - m[0] * m[5]) * inv,
          c02 * inv,
          (m[1] * m[6] - m[0] * m[7]) * inv,
          (m[0] * m[4] - m[1] * m[3]) * inv};
}

}  // namespace

const Mat3& working_to_linear_srgb() {
  // The rightmost matrix acts first: ProPhoto to XYZ at D50, then adaptation to D65, then linear
  // sRGB.
  static const Mat3 m = multiply(multiply(kXyzD65ToLinearSrgb, kBradfordD50ToD65), kProPhotoToXyzD50);
  return m;
}

const Mat3& linear_srgb_to_working() {
  static const Mat3 m = invert(working_to_linear_srgb());
  return m;
}

float srgb_decode(float v) {
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// Values at or below the threshold, negatives included, take the straight segment, so pow never
// sees a negative base.
float srgb_encode(float v) {
  return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 0.41666666f) - 0.055f;
}

namespace {

// Display-linear sRGB of a working pixel: negatives to 0, luminance above
// 0.9 rolled off toward 1.0 (hue kept); not yet clamped to [0, 1].
void display_linear(const float* working, float* lin) {
  mul(working_to_linear_srgb(), working, lin);
  // When one component is negative, the inverted test also zeroes any NaN in the pixel. Without a
  // negative, a NaN passes through, and the luminance test below is then false. The AVX2 version
  // follows the same rule, so change both together.
  if (lin[0] < 0.0f || lin[1] < 0.0f || lin[2] < 0.0f) {
    for (int c = 0; c < 3; ++c)
      if (!(lin[c] >= 0.0f)) lin[c] = 0.0f;
  }
  const float y = 0.2126729f * lin[0] + 0.7151522f * lin[1] + 0.0721750f * lin[2];
  if (y > kDisplayShoulderStart) {
    // The curve meets the straight part at 0.9 and approaches 1.0 without reaching it. For y =
    // 1.2, t is 3, y2 is 0.9 + 0.1 * 3 / 4 = 0.975 and k is 0.8125. One factor for all three
    // channels keeps their ratios; a saturated channel may still exceed 1, hence the callers'
    // clamp.
    const float t = (y - kDisplayShoulderStart) / kDisplayShoulderWidth;
    const float y2 = kDisplayShoulderStart + kDisplayShoulderWidth * t / (t + 1.0f);
    const float k = y2 / y;
    for (int c = 0; c < 3; ++c) lin[c] *= k;
  }
}

// Adding 0.5 before the truncating cast rounds half up. The clamp comes first because casting an
// out-of-range float is undefined.
uint8_t byte_of_encoded(float e) { return uint8_t(std::clamp(e * 255.0f + 0.5f, 0.0f, 255.0f)); }

constexpr uint32_t kOneBits = 0x3f800000u;  // 1.0f
constexpr int kBucketShift = 16;            // 128 buckets an octave

// For each byte b, the smallest float in [0, 1] that encodes and rounds to
// at least b (+inf when none does), found by bisection over the float bits;
// and for each bucket of floats the byte its first float rounds to. Bytes
// lie at least 1/78 octave apart, so a bucket holds at most one start and a
// lookup needs one comparison, with the next byte's start kept beside each
// bucket's byte: two loads side by side instead of one after the other.
struct Srgb8Table {
  float at[257];
  uint8_t first[(kOneBits >> kBucketShift) + 1];
  float next_start[(kOneBits >> kBucketShift) + 1];  // at[first[i] + 1]

  Srgb8Table() {
    at[0] = 0.0f;
    at[256] = std::numeric_limits<float>::infinity();
    for (int b = 1; b < 256; ++b) {
      // Without this test the bisection would end at 1.0 and report it as a start even if 1.0
      // encodes below b.
      if (byte_of_encoded(srgb_encode(1.0f)) < b) {
        at[b] = std::numeric_limits<float>::infinity();
        continue;
      }
      // Non-negative floats sort in the same order as their bit patterns, so halving the integer
      // range finds the exact first float in about 30 steps.
      uint32_t lo = 0, hi = kOneBits;
      while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (byte_of_encoded(srgb_encode(std::bit_cast<float>(mid))) >= b)
          hi = mid;
        else
          lo = mid + 1;
      }
      at[b] = std::bit_cast<float>(lo);
    }
    // Starts rise with the byte, so b carries over from bucket to bucket. It stops at 255, whose
    // next start is the infinity in at[256], so a lookup can never add one to 255.
    int b = 0;
    for (uint32_t i = 0; i <= (kOneBits >> kBucketShift); ++i) {
      const float start = std::bit_cast<float>(i << kBucketShift);
      while (b < 255 && at[b + 1] <= start) ++b;
      first[i] = uint8_t(b);
      next_start[i] = at[b + 1];
    }
  }
};

const Srgb8Table& srgb8_table() {
  static const Srgb8Table table;
  return table;
}

uint8_t srgb8_from_linear_in(const Srgb8Table& table, float v) {
  const uint32_t bits = std::bit_cast<uint32_t>(v);
  // The sign bit makes negatives large as unsigned integers, so one comparison catches every value
  // the buckets don't cover.
  if (bits > kOneBits) return v > 1.0f ? 255 : 0;  // above 1; negatives, -0 and NaN
  // For 0.507 the bucket is 16129, which begins at 0.50390625 with byte 188. Byte 189 starts near
  // 0.5059, so the comparison adds one and gives 189.
  const uint32_t bucket = bits >> kBucketShift;
  return uint8_t(table.first[bucket] + (v >= table.next_start[bucket] ? 1 : 0));
}

}  // namespace

uint8_t srgb8_from_linear(float v) { return srgb8_from_linear_in(srgb8_table(), v); }

void srgb8_from_linear_n(const float* v, uint8_t* out, std::size_t n) {
  const Srgb8Table& table = srgb8_table();
  for (std::size_t i = 0; i < n; ++i) out[i] = srgb8_from_linear_in(table, v[i]);
}

void encode_display_pixel(const float* working, float* display) {
  float lin[3];
  display_linear(working, lin);
  for (int c = 0; c < 3; ++c) display[c] = srgb_encode(std::clamp(lin[c], 0.0f, 1.0f));
}

void encode_srgb8_pixel(const float* working, uint8_t* bytes) {
  float lin[3];
  display_linear(working, lin);
  for (int c = 0; c < 3; ++c) bytes[c] = srgb8_from_linear(std::clamp(lin[c], 0.0f, 1.0f));
}

void encode_srgb8_rgb(const float* working, uint8_t* rgb, std::size_t pixels) {
  const Srgb8Table& table = srgb8_table();
  // Where the CPU allows, the arithmetic eight pixels at a time and only
  // the byte lookups one by one.
  if (system::cpu_has_avx2()) {
    constexpr std::size_t kEncodeChunk = 64;
    float lin[kEncodeChunk * 3];
    const Mat3& to_srgb = working_to_linear_srgb();
    // Each pass finishes a multiple of eight, at most 64, so at least eight pixels are left
    // whenever it runs and the loop always advances. A row of 1003 takes fifteen passes of 64 and
    // one of 40, leaving 3 for the loop below. The values arrive clamped, ready for the lookup.
    while (pixels >= 8) {
      const std::size_t done = display_linear01_avx2(to_srgb, working, lin, std::min(pixels, kEncodeChunk));
      for (std::size_t i = 0; i < done * 3; ++i) rgb[i] = srgb8_from_linear_in(table, lin[i]);
      working += done * 3, rgb += done * 3, pixels -= done;
    }
  }
  for (std::size_t p = 0; p < pixels; ++p, working += 3, rgb += 3) {
    float lin[3];
    display_linear(working, lin);
    for (int c = 0; c < 3; ++c) rgb[c] = srgb8_from_linear_in(table, std::clamp(lin[c], 0.0f, 1.0f));
  }
}

void encode_srgb8_rgba(const float* working, uint8_t* rgba, std::size_t pixels) {
  for (std::size_t p = 0; p < pixels; ++p, working += 3, rgba += 4) {
    encode_srgb8_pixel(working, rgba);
    rgba[3] = 255;
  }
}

// Since the roll-off is not undone, working white encoded by encode_display_pixel comes back near
// 0.95.
void decode_srgb01_pixel(const float* encoded, float* working) {
  float lin[3];
  for (int c = 0; c < 3; ++c) lin[c] = srgb_decode(std::clamp(encoded[c], 0.0f, 1.0f));
  mul(linear_srgb_to_working(), lin, working);
}

const float* srgb8_decode_table() {
  // Static storage keeps the returned pointer valid between calls.
  static const auto table = [] {
    std::array<float, 256> t{};
    for (int b = 0; b < 256; ++b) t[std::size_t(b)] = srgb_decode(float(b) * 0.003921569f);
    return t;
  }();
  return table.data();
}

void decode_srgb8_pixel(const uint8_t* bytes, float* working) {
  const float* table = srgb8_decode_table();
  const float lin[3] = {table[bytes[0]], table[bytes[1]], table[bytes[2]]};
  mul(linear_srgb_to_working(), lin, working);
}

// dst_w and both source sides must be nonzero. With 4000 x 3000 reduced to 1024 columns and
// factors of 3.90625, i = 308199 is x 999, y 300, which maps to source column 3902, row 1171. The
// min keeps float rounding at the far edge from stepping outside the source.
std::size_t nearest_source_index(std::size_t i, uint32_t src_w, uint32_t src_h, uint32_t dst_w, float sx, float sy) {
  const uint32_t x = uint32_t(i % dst_w), y = uint32_t(i / dst_w);
  const float fx = std::floor(float(x) * sx), fy = std::floor(float(y) * sy);
  const uint32_t src_x = std::min(fx > 0.0f ? uint32_t(fx) : 0u, src_w - 1);
  const uint32_t src_y = std::min(fy > 0.0f ? uint32_t(fy) : 0u, src_h - 1);
  return std::size_t(src_y) * src_w + src_x;
}

}  // namespace zv::working_rgb
