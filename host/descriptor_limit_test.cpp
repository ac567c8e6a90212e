#include <gtest/gtest.h>

#include <sys/resource.h>

#include "host/descriptor_limit.h"

namespace zv::host {
namespace {

TEST(DescriptorLimit, RaisesTheSoftLimitToTheHardOneAndNamesBoth) {
  rlimit start{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &start), 0);
  if (start.rlim_max == RLIM_INFINITY || start.rlim_max <= 64) GTEST_SKIP() << "a hard limit this test cannot lower below";
  rlimit low = start;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

  const QString line = raiseDescriptorLimit();
  rlimit now{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, start.rlim_max);
  EXPECT_EQ(line.toStdString(), QStringLiteral("[Host] 文件描述符上限: 软限制 64 → %1，硬限制 %1").arg(start.rlim_max).toStdString());
  // Raised already: said as it is.
  EXPECT_EQ(raiseDescriptorLimit().toStdString(),
            QStringLiteral("[Host] 文件描述符上限: 软限制 %1 → %1，硬限制 %1").arg(start.rlim_max).toStdString());
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &start), 0);
}

}  // namespace
}  // namespace zv::host
