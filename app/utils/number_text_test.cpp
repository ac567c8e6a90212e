/*
 * Checks the number writer and both readers against tables of literal texts. The writer's cases
 * are also read back, so one table covers the layout and the round trip.
 */
#include "utils/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zv {
namespace {

// The values sit on both sides of each change of notation: 1e-6 and 1e20 are plain, 1e-7 and 1e21
// exponential.
TEST(NumberText, ShortestDoubleTakesTheScriptLayout) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},         {-0.0, "-0.0"},         {1e-7, "1e-7"},      {1.5e-7, "1.5e-7"},
      {1e-6, "0.000001"},   {1e21, "1e+21"},        {1e20, "100000000000000000000.0"},
      {2, "2.0"},           {30, "30.0"},           {0.25, "0.25"},      {0.1, "0.1"},
      {-1.5, "-1.5"},       {123.456, "123.456"},   {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},   {std::nan(""), "NaN"},  {inf, "Infinity"},   {-inf, "-Infinity"},
      {0.30000000000000004, "0.30000000000000004"}, {-2.5e-8, "-2.5e-8"}, {1.25e25, "1.25e+25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatShortestDouble(c.value), QString::fromLatin1(c.text));
    const auto back = parseDecimalDouble(QString::fromLatin1(c.text));
    ASSERT_TRUE(back.has_value());
    // NaN compares unequal to itself, so it needs its own check.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(*back));
    } else {
      EXPECT_EQ(*back, c.value);
      // -0.0 == 0.0 holds, so only the sign bit shows that a negative zero survived.
      EXPECT_EQ(std::signbit(*back), std::signbit(c.value));
    }
  }
}

TEST(NumberText, ReadersAcceptDecimalFormsOnly) {
  EXPECT_EQ(parseDecimalDouble(u"  -1.5e3 "), -1500.0);
  EXPECT_EQ(parseDecimalDouble(u".5"), 0.5);
  EXPECT_EQ(parseDecimalDouble(u"+Infinity"), std::numeric_limits<double>::infinity());
  for (const char16_t* bad : {u"", u"abc", u"1,5", u"0x10", u"1e", u"--1", u"1.2.3", u"inf"}) {
    EXPECT_FALSE(parseDecimalDouble(bad).has_value()) << QString::fromUtf16(bad).toStdString();
  }
  EXPECT_EQ(parseIntegerText(u" -3 "), -3);
  EXPECT_EQ(parseIntegerText(u"0x1F"), 31);
  EXPECT_EQ(parseIntegerText(u"-0x10"), -16);
  // The twenty nines exceed even an unsigned 64-bit value, and "+-1" still has a sign after the
  // first is removed.
  for (const char16_t* bad : {u"", u"1.0", u"two", u"99999999999999999999", u"+-1"}) {
    EXPECT_FALSE(parseIntegerText(bad).has_value()) << QString::fromUtf16(bad).toStdString();
  }
}

}  // namespace
}  // namespace zv
