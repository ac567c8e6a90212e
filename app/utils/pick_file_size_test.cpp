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
    EXPECT_EQ(formatPickFileSize(c.bytes), QString::fromUtf8(c.text)) << (c.bytes ? *c.bytes : -999);
  }
}

}  // namespace
}  // namespace zv
