#include "portrait_retouching/color_grading/pow_table.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace zv::color_grading {
namespace {

double relative_error(const PowTable& table, float x) {
  const double want = std::pow(double(x), double(table.exponent()));
  return std::fabs(double(table(x)) - want) / want;
}

// The exponents the stages use: the gamma-1.8 pair, the contrast range and
// vibrance strengths from tiny to full, the sRGB curve's pair and the cube
// root of L*a*b*.
constexpr float kExponents[] = {0.5555556f, 1.8f, 0.5f, 1.25f, 2.0f, 1e-5f, 0.3f, 1.0f, 0.41666666f, 2.4f, 1.0f / 3.0f};

TEST(PowTable, RelativeErrorIsBoundedOverTheWholeRange) {
  const uint32_t lo = std::bit_cast<uint32_t>(PowTable::lowest());
  const uint32_t hi = std::bit_cast<uint32_t>(PowTable::highest());
  for (float e : kExponents) {
    SCOPED_TRACE(e);
    const PowTable table(e);
    double worst = 0.0;
    // Every 389th float of the range, and both ends of every piece with the
    // float just below each.
    for (uint32_t bits = lo; bits < hi; bits += 389) worst = std::max(worst, relative_error(table, std::bit_cast<float>(bits)));
    for (uint32_t bits = lo; bits < hi; bits += uint32_t(1) << 17) {
      worst = std::max(worst, relative_error(table, std::bit_cast<float>(bits)));
      if (bits > lo) worst = std::max(worst, relative_error(table, std::bit_cast<float>(bits - 1)));
    }
    worst = std::max(worst, relative_error(table, std::bit_cast<float>(hi - 1)));
    EXPECT_LT(worst, kPowTableMaxRelError);
  }
}

TEST(PowTable, PowersOfTwoAndOneAreExactAndOutsideValuesUseThePowerItself) {
  const PowTable gamma(1.8f);
  EXPECT_EQ(gamma(1.0f), 1.0f);
  EXPECT_EQ(gamma(4.0f), float(std::pow(4.0, double(1.8f))));  // a knot: the rounded power
  const float outside[] = {0.0f, -0.0f, 1e-12f, 256.0f, 1e6f, std::numeric_limits<float>::infinity()};
  for (float x : outside) EXPECT_EQ(gamma(x), std::pow(x, 1.8f)) << x;
  EXPECT_TRUE(std::isnan(gamma(-0.25f)));
  EXPECT_TRUE(std::isnan(gamma(std::nanf(""))));
  EXPECT_EQ(&gamma_encode_table(), &gamma_encode_table());
  EXPECT_EQ(gamma_encode_table().exponent(), 0.5555556f);
  EXPECT_EQ(gamma_decode_table().exponent(), 1.8f);
}

}  // namespace
}  // namespace zv::color_grading
