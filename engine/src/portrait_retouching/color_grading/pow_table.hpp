#pragma once

// x^e for one fixed exponent without a powf call per pixel: a quadratic
// piece per 1/64 octave, addressed by the float's own exponent and top
// mantissa bits, over [2^-32, 2^8). Outside that range (and for zero,
// negatives, NaN and infinities) it calls std::pow. Within the range the
// relative error stays below kPowTableMaxRelError, which its test measures
// over every piece.

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zv::color_grading {

inline constexpr float kPowTableMaxRelError = 2e-7f;  // measured: 1.23e-7, about 1 ulp

class PowTable {
 public:
  explicit PowTable(float exponent);

  float exponent() const { return exponent_; }

  float operator()(float x) const {
    const uint32_t offset = std::bit_cast<uint32_t>(x) - kLowBits;
    if (offset >= kSpanBits) return std::pow(x, exponent_);
    const Piece& p = pieces_[offset >> kFractionBits];
    const float t = float(offset & kFractionMask) * kFractionScale;
    return p.c0 + t * (p.c1 + t * p.c2);
  }

  // The covered range, for tests: [lowest(), highest()).
  static float lowest() { return std::bit_cast<float>(kLowBits); }
  static float highest() { return std::bit_cast<float>(kLowBits + kSpanBits); }

 private:
  static constexpr int kPiecesPerOctaveLog2 = 6;
  static constexpr int kFractionBits = 23 - kPiecesPerOctaveLog2;
  static constexpr uint32_t kFractionMask = (uint32_t(1) << kFractionBits) - 1;
  static constexpr float kFractionScale = 1.0f / float(uint32_t(1) << kFractionBits);
  static constexpr uint32_t kLowBits = uint32_t(127 - 32) << 23;   // 2^-32
  static constexpr uint32_t kSpanBits = uint32_t(32 + 8) << 23;    // up to 2^8

  struct Piece {
    float c0, c1, c2;
  };
  float exponent_;
  std::vector<Piece> pieces_;
};

// The two fixed gamma-1.8 exponents of the tone block, built once; inline
// because the tone block asks for them on every pixel.
inline const PowTable& gamma_encode_table() {  // v^(1/1.8)
  static const PowTable table(0.5555556f);
  return table;
}
inline const PowTable& gamma_decode_table() {  // p^1.8
  static const PowTable table(1.8f);
  return table;
}

}  // namespace zv::color_grading
