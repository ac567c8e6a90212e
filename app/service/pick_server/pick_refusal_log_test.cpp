/*
 * Drives the log with a clock the test sets by hand and a Qt message handler that collects the
 * text, then compares all lines written, in order, with the expected ones.
 */
#include <gtest/gtest.h>

#include <QtGlobal>

#include "service/pick_server/pick_refusal_log.h"

namespace zv {
namespace {

// A message handler is a plain function and cannot capture, so it finds the test's list through
// this pointer.
QStringList* lines = nullptr;
void keepLine(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (lines) *lines << text;
}

TEST(PickRefusalLog, WritesOneLineForEachAddressMinuteAndKindAndCountsEachKindApart) {
  QStringList logged;
  lines = &logged;
  const QtMessageHandler before = qInstallMessageHandler(keepLine);
  qint64 now = 0;
  // The clock reads the variable by reference: assigning to it moves the log's time.
  PickRefusalLog log(QStringLiteral("PickHttp"), [&now] { return now; });
  EXPECT_TRUE(log.refused(QStringLiteral("::/64"), 413, "body not allowed"));
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(log.refused(QStringLiteral("::/64"), 413, "body not allowed"));
  // Another kind and another address each have their own minute.
  EXPECT_TRUE(log.refused(QStringLiteral("::/64"), 431, "headers too large"));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(log.refused(QStringLiteral("::/64"), 431, "headers too large"));
  EXPECT_TRUE(log.refused(QStringLiteral("2001:db8::/64"), 413, "body not allowed"));
  EXPECT_TRUE(log.refused(QStringLiteral("::/64"), 503, "busy"));
  // Same status, other reason: a kind of its own.
  EXPECT_TRUE(log.refused(QStringLiteral("::/64"), 503, "full"));
  // The minute's last millisecond still counts as inside, which makes 1000 + 1 = 1001 held back;
  // at 60,000 a new minute begins.
  now = 59'999;
  EXPECT_FALSE(log.refused(QStringLiteral("::/64"), 413, "body not allowed"));
  now = 60'000;
  EXPECT_TRUE(log.refused(QStringLiteral("::/64"), 413, "body not allowed"));
  EXPECT_TRUE(log.refused(QStringLiteral("::/64"), 431, "headers too large"));
  EXPECT_FALSE(log.refused(QStringLiteral("::/64"), 431, "headers too large"));
  // The handler goes back before the log is destroyed, as its destructor still writes the one 431
  // just held back.
  qInstallMessageHandler(before);
  lines = nullptr;
  EXPECT_EQ(logged, (QStringList{
                        QStringLiteral("[PickHttp] 已拒绝 ::/64: 413 body not allowed"),
                        QStringLiteral("[PickHttp] 已拒绝 ::/64: 431 headers too large"),
                        QStringLiteral("[PickHttp] 已拒绝 2001:db8::/64: 413 body not allowed"),
                        QStringLiteral("[PickHttp] 已拒绝 ::/64: 503 busy"),
                        QStringLiteral("[PickHttp] 已拒绝 ::/64: 503 full"),
                        QStringLiteral("[PickHttp] 已拒绝 ::/64: 413 body not allowed（此前一分钟内另有 1001 次）"),
                        QStringLiteral("[PickHttp] 已拒绝 ::/64: 431 headers too large（此前一分钟内另有 3 次）"),
                    }));
}

}  // namespace
}  // namespace zv
