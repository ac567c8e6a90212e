#include "portrait_retouching/color_grading/pow_table.hpp"

namespace zv::color_grading {

PowTable::PowTable(float exponent) : exponent_(exponent) {
  const std::size_t count = kSpanBits >> kFractionBits;
  pieces_.resize(count);
  const double e = exponent;
  for (std::size_t i = 0; i < count; ++i) {
    const uint32_t bits = kLowBits + (uint32_t(i) << kFractionBits);
    const double a = std::bit_cast<float>(bits);
    const double h = std::ldexp(double(std::bit_cast<float>(bits & 0x7f800000u)), -kPiecesPerOctaveLog2);
    const double f0 = std::pow(a, e), fh = std::pow(a + 0.5 * h, e), f1 = std::pow(a + h, e);
    // The quadratic through both ends and the middle, in t = (x - a) / h.
    const double c2 = 2.0 * (f0 - 2.0 * fh + f1);
    pieces_[i] = {float(f0), float(f1 - f0 - c2), float(c2)};
  }
}

}  // namespace zv::color_grading
