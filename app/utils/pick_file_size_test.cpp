/*
 * Checks both size texts with tables that sit on the edges between units, decimals and the dash,
 * so a shifted comparison fails at a named value.
 */
#include "utils/pick_file_size.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(PickFileSizeText, EachRangeHasItsUnitAndDecimals) {
  struct Case {
    std::optional<qint64> bytes;
    const char* text;
  };
  const Case cases[] = {
      {std::nullopt, "—"},       {-1, "—"},
      {0, "0 B"},                {1023, "1023 B"},
      {1024, "1.0 KB"},          {1536, "1.5 KB"},
      {10239, "10.0 KB"},        {10240, "10 KB"},
      {20480, "20 KB"},          {1048575, "1024 KB"},
      {1048576, "1.00 MB"},      {5 * 1048576 + 524288, "5.50 MB"},
      {25LL * 1024 * 1048576, "25600.00 MB"},
  };
  for (const Case& c : cases) {
    // The message prints -999 for a missing count, which keeps it apart from the -1 case.
    EXPECT_EQ(formatPickFileSize(c.bytes), QString::fromUtf8(c.text)) << (c.bytes ? *c.bytes : -999);
  }
}

TEST(PickDimensionsText, RoundedSidesOrADashWhenEitherIsBelowOne) {
  struct Case {
    QSizeF size;
    const char* text;
  };
  // A default QSizeF has sides of -1, so it takes the dash; 0.4 rounds to 0 and does too, however
  // large the other side.
  const Case cases[] = {
      {QSizeF(4000, 6000), "4000×6000"}, {QSizeF(1199.6, 800.4), "1200×800"}, {QSizeF(1, 1), "1×1"},
      {QSizeF(), "—"},                   {QSizeF(0.4, 300), "—"},            {QSizeF(300, -2), "—"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatPickDimensions(c.size), QString::fromUtf8(c.text)) << c.size.width() << "x" << c.size.height();
  }
}

}  // namespace
}  // namespace zv
