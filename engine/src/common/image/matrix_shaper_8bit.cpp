/*
 * Turns a matrix-and-curves RGB profile into integer lookup tables and converts 8-bit pixels with
 * them in place. build reads the colourants and curves of the source and of a fresh sRGB profile,
 * multiplies the matrices, fills both tables, then runs its own apply against a Little CMS
 * transform on a sample grid before returning anything. A failed step along the way gives an empty
 * optional, so a caller needs another route for such profiles. After that apply only reads the
 * tables and needs no Little CMS call.
 */
#include "common/image/matrix_shaper_8bit.hpp"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/image/icc_to_srgb.hpp"

namespace zv::icc_color {

namespace {

using Matrix = std::array<double, 9>;

// Columns are the red, green and blue colourants (XYZ, D50-adapted).
std::optional<Matrix> colourant_matrix(void* profile) {
  // Row-major, so tag c fills column c: green's X, Y and Z land in m[1], m[4] and m[7]. The tag
  // data belongs to the profile and is not freed here.
  Matrix m{};
  const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  for (int c = 0; c < 3; ++c) {
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[c]));
    if (!xyz) return std::nullopt;
    m[0 + c] = xyz->X;
    m[3 + c] = xyz->Y;
    m[6 + c] = xyz->Z;
  }
  return m;
}

std::optional<Matrix> inverse(const Matrix& m) {
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  // Written as a negated comparison so that a NaN determinant is refused along with one near zero.
  if (!(std::abs(det) > 1e-12)) return std::nullopt;
  const double k = 1.0 / det;
  return Matrix{(m[4] * m[8] - m[5] * m[7]) * k, (m[2] * m[7] - m[1] * m[8]) * k, (m[1] * m[5] - m[2] * m[4]) * k,
                (m[5] * m[6] - m[3] * m[8]) * k, (m[0] * m[8] - m[2] * m[6]) * k, (m[2] * m[3] - m[0] * m[5]) * k,
                (m[3] * m[7] - m[4] * m[6]) * k, (m[1] * m[6] - m[0] * m[7]) * k, (m[0] * m[4] - m[1] * m[3]) * k};
}

Matrix product(const Matrix& a, const Matrix& b) {
  Matrix out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) out[r * 3 + c] += a[r * 3 + k] * b[k * 3 + c];
  return out;
}

struct CurveCloser {
  void operator()(cmsToneCurve* c) const {
    if (c) cmsFreeToneCurve(c);
  }
};

// Every code 0, 15, …, 255 of each channel: the cube's corners, edges and
// inside, where a curve, a matrix or a clip that differs would show.
std::vector<uint8_t> check_grid() {
  // 18 codes per channel give 5832 pixels, or 17496 bytes.
  std::vector<uint8_t> grid;
  for (int r = 0; r <= 255; r += 15)
    for (int g = 0; g <= 255; g += 15)
      for (int b = 0; b <= 255; b += 15) grid.insert(grid.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
  return grid;
}

}  // namespace

bool is_matrix_shaper(void* profile) {
  if (!profile || cmsGetColorSpace(profile) != cmsSigRgbData) return false;
  // Little CMS prefers these table tags to the colourants when they are present, so one of them is
  // enough to rule the profile out.
  for (cmsTagSignature lut : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigDToB0Tag}) {
    if (cmsIsTag(profile, lut)) return false;
  }
  return true;
}

std::optional<MatrixShaper8> MatrixShaper8::build(void* profile) {
  void* srgb = cmsCreate_sRGBProfile();
  if (!srgb) return std::nullopt;
  const ProfilePtr srgb_owner(srgb);
  if (!is_matrix_shaper(profile)) return std::nullopt;
  const auto source = colourant_matrix(profile), target = colourant_matrix(srgb);
  if (!source || !target) return std::nullopt;
  const auto target_inverse = inverse(*target);
  if (!target_inverse) return std::nullopt;
  const auto* encoding = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, cmsSigRedTRCTag));
  if (!encoding) return std::nullopt;
  // Reversing allocates a new curve that must be freed here, while the curves from cmsReadTag stay
  // with their profile.
  const std::unique_ptr<cmsToneCurve, CurveCloser> decoding(cmsReverseToneCurve(encoding));
  if (!decoding) return std::nullopt;

  // Order matters: the source matrix takes linear RGB to XYZ, then the inverse takes XYZ to linear
  // sRGB.
  const Matrix m = product(*target_inverse, *source);
  for (double v : m) {
    // With the curve limit of 4 below, a share is at most 16 × 4 × 1048576 = 67108864, so three of
    // them sum to about 201 million and fit in int32_t.
    if (!std::isfinite(v) || std::abs(v) > 16.0) return std::nullopt;
  }
  MatrixShaper8 t;
  // Linear 1.0 is 16384 × 64 = 1048576 in these units.
  const double unit = double(kEncodeSteps) * double(1 << kShareBits);
  const cmsTagSignature trcs[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (int c = 0; c < 3; ++c) {
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, trcs[c]));
    if (!curve) return std::nullopt;
    for (int v = 0; v < 256; ++v) {
      const float linear = cmsEvalToneCurveFloat(curve, float(v) / 255.0f);
      // Beyond four times white the sums could leave 32 bits.
      if (!std::isfinite(linear) || std::abs(linear) > 4.0f) return std::nullopt;
      // Four slots per code and 256 codes per channel: green code 10 starts at (256 + 10) × 4 =
      // 1064.
      int32_t* share = &t.shares_[(size_t(c) * 256 + size_t(v)) * 4];
      for (int k = 0; k < 3; ++k) share[k] = int32_t(std::llround(m[size_t(k) * 3 + size_t(c)] * linear * unit));
    }
  }
  t.encode_.resize(kEncodeSteps + 1);
  // The end is included because full white maps to index kEncodeSteps itself.
  for (uint32_t i = 0; i <= kEncodeSteps; ++i) {
    const float v = cmsEvalToneCurveFloat(decoding.get(), float(i) / float(kEncodeSteps));
    t.encode_[i] = uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  }

  const TransformPtr reference(
      cmsCreateTransform(profile, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
  if (!reference) return std::nullopt;
  // The reference overwrites its copy of the grid in place, so ours must be copied from it before
  // the transform runs.
  std::vector<uint8_t> expected = check_grid(), ours = expected;
  cmsDoTransform(reference.get(), expected.data(), expected.data(), cmsUInt32Number(expected.size() / 3));
  t.apply(ours.data(), uint32_t(ours.size() / 3), 3);
  for (size_t i = 0; i < ours.size(); ++i) {
    if (std::abs(int(ours[i]) - int(expected[i])) > 1) return std::nullopt;
  }
  return t;
}

void MatrixShaper8::apply(uint8_t* row, uint32_t width, uint32_t channels) const {
  const int32_t* shares = shares_.data();
  const uint8_t* enc = encode_.data();
  // Clipped as integers, which compile to conditional moves: out of gamut
  // colours come and go at random in a photo, and a branch on them would
  // miss often.
  constexpr int32_t kHalf = 1 << (kShareBits - 1);
  // Adding half rounds to the nearest entry: a sum of 1048576 gives (1048576 + 32) >> 6 = 16384,
  // the last one. Negative sums clamp to 0 and larger ones to 16384, so the lookup stays inside
  // the table.
  const auto index = [](int32_t sum) {
    return uint32_t(std::min<int32_t>(std::max<int32_t>((sum + kHalf) >> kShareBits, 0), int32_t(kEncodeSteps)));
  };
  for (uint32_t x = 0; x < width; ++x, row += channels) {
    // The three input bytes are all used before the first is overwritten, which is what lets the
    // row be converted in place.
    const int32_t* r = shares + size_t(row[0]) * 4;
    const int32_t* g = shares + (256 + size_t(row[1])) * 4;
    const int32_t* b = shares + (512 + size_t(row[2])) * 4;
    const uint32_t i0 = index(r[0] + g[0] + b[0]);
    const uint32_t i1 = index(r[1] + g[1] + b[1]);
    const uint32_t i2 = index(r[2] + g[2] + b[2]);
    row[0] = enc[i0];
    row[1] = enc[i1];
    row[2] = enc[i2];
  }
}

}  // namespace zv::icc_color
