#include <gtest/gtest.h>

#include "service/pick_server/pick_refusal_log.h"

namespace zv {
namespace {

TEST(PickRefusalLog, WritesOneLineForEachAddressAndMinute) {
  qint64 now = 0;
  PickRefusalLog log(QStringLiteral("PickHttp"), [&now] { return now; });
  EXPECT_TRUE(log.refused(QStringLiteral("::1"), 413, "body not allowed"));
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(log.refused(QStringLiteral("::1"), 413, "body not allowed"));
  // Another address has its own minute.
  EXPECT_TRUE(log.refused(QStringLiteral("2001:db8::1"), 414, "uri too long"));
  now = 59'999;
  EXPECT_FALSE(log.refused(QStringLiteral("::1"), 431, "headers too large"));
  now = 60'000;
  EXPECT_TRUE(log.refused(QStringLiteral("::1"), 431, "headers too large"));
  EXPECT_FALSE(log.refused(QStringLiteral("::1"), 431, "headers too large"));
}

}  // namespace
}  // namespace zv
