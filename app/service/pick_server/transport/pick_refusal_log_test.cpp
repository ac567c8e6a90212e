#include <gtest/gtest.h>

#include <QtGlobal>

#include "service/pick_server/transport/pick_refusal_log.h"

namespace zv {
namespace {

QStringList* lines = nullptr;
void keepLine(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (lines) *lines << text;
}

TEST(PickRefusalLog, WritesOneLineForEachAddressMinuteAndKindAndCountsEachKindApart) {
  QStringList logged;
  lines = &logged;
  const QtMessageHandler before = qInstallMessageHandler(keepLine);
  qint64 now = 0;
  PickRefusalLog log(QStringLiteral("PickHttp"), [&now] { return now; });
  EXPECT_TRUE(log.refused(QStringLiteral("::/64"), 413, "body not allowed"));
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(log.refused(QStringLiteral("::/64"), 413, "body not allowed"));
  // Another kind and another address each have their own minute.
  EXPECT_TRUE(log.refused(QStringLiteral("::/64"), 431, "headers too large"));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(log.refused(QStringLiteral("::/64"), 431, "headers too large"));
  EXPECT_TRUE(log.refused(QStringLiteral("2001:db8::/64"), 413, "body not allowed"));
  EXPECT_TRUE(log.refused(QStringLiteral("::/64"), 503, "busy"));
  EXPECT_TRUE(log.refused(QStringLiteral("::/64"), 503, "full"));
  now = 59'999;
  EXPECT_FALSE(log.refused(QStringLiteral("::/64"), 413, "body not allowed"));
  now = 60'000;
  EXPECT_TRUE(log.refused(QStringLiteral("::/64"), 413, "body not allowed"));
  EXPECT_TRUE(log.refused(QStringLiteral("::/64"), 431, "headers too large"));
  EXPECT_FALSE(log.refused(QStringLiteral("::/64"), 431, "headers too large"));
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

// A flood that goes on minute after minute, and one that stops: each kind
// and key gets one line a minute, its count on the line after, and nothing
// once quiet; what is held back is written at flush, and when the log ends.
TEST(PickRefusalLog, AFloodGetsOneLineForEachKindKeyAndMinuteWithTheCountOfTheRestOnTheNext) {
  QStringList logged;
  lines = &logged;
  const QtMessageHandler before = qInstallMessageHandler(keepLine);
  qint64 now = 0;
  {
    PickRefusalLog log(QStringLiteral("PickWS"), [&now] { return now; });
    const QString key = QStringLiteral("2001:db8::/64");
    const auto handshake = [&] { return log.noted(key, QStringLiteral("handshake"), QStringLiteral("握手 GET /pick/ws")); };
    EXPECT_TRUE(handshake());
    for (int i = 0; i < 499; ++i) EXPECT_FALSE(handshake());
    // The guest's own id is not part of the kind: a new id each time is
    // still one line.
    for (int id = 1; id <= 200; ++id) {
      EXPECT_EQ(log.noted(key, QStringLiteral("auth failed token"), QStringLiteral("鉴权失败 projectId=%1 token").arg(id)), id == 1);
    }
    EXPECT_TRUE(log.noted(QStringLiteral("::/64"), QStringLiteral("handshake"), QStringLiteral("握手 GET /pick/ws/")));
    now = 59'999;
    log.flushDue();
    EXPECT_EQ(logged.size(), 3);
    now = 60'000;
    log.flushDue();  // the quiet key is forgotten without a line
    for (int i = 0; i < 300; ++i) EXPECT_FALSE(handshake());
    now = 119'999;
    log.flushDue();
    now = 120'000;
    log.flushDue();
    now = 180'000;
    log.flushDue();  // quiet for a minute: forgotten
    EXPECT_TRUE(handshake());
    EXPECT_TRUE(log.refused(key, 503, "busy"));
    EXPECT_FALSE(log.refused(key, 503, "busy"));
    EXPECT_FALSE(handshake());
    EXPECT_FALSE(handshake());
    log.flush();
    EXPECT_TRUE(log.refused(key, 503, "busy"));
    EXPECT_FALSE(log.refused(key, 503, "busy"));
  }  // its end flushes
  qInstallMessageHandler(before);
  lines = nullptr;
  // Lines written by one check come in no fixed order.
  const QList<QStringList> expected{
      {QStringLiteral("[PickWS] 握手 GET /pick/ws")},
      {QStringLiteral("[PickWS] 鉴权失败 projectId=1 token")},
      {QStringLiteral("[PickWS] 握手 GET /pick/ws/")},
      {QStringLiteral("[PickWS] 握手 GET /pick/ws（此后一分钟内另有 499 次）"),
       QStringLiteral("[PickWS] 鉴权失败 projectId=1 token（此后一分钟内另有 199 次）")},
      {QStringLiteral("[PickWS] 握手 GET /pick/ws（此后一分钟内另有 300 次）")},
      {QStringLiteral("[PickWS] 握手 GET /pick/ws")},
      {QStringLiteral("[PickWS] 已拒绝 2001:db8::/64: 503 busy")},
      {QStringLiteral("[PickWS] 握手 GET /pick/ws（此后一分钟内另有 2 次）"),
       QStringLiteral("[PickWS] 已拒绝 2001:db8::/64: 503 busy（此后一分钟内另有 1 次）")},
      {QStringLiteral("[PickWS] 已拒绝 2001:db8::/64: 503 busy")},
      {QStringLiteral("[PickWS] 已拒绝 2001:db8::/64: 503 busy（此后一分钟内另有 1 次）")},
  };
  qsizetype at = 0;
  for (QStringList group : expected) {
    QStringList got = logged.mid(at, group.size());
    at += group.size();
    group.sort();
    got.sort();
    EXPECT_EQ(got, group);
  }
  EXPECT_EQ(at, logged.size()) << logged.join(QLatin1Char('\n')).toStdString();
}

// One connection from each of thousands of /64s, minute after minute: a few
// lines of each kind a minute, and one count of the rest, not a line each.
TEST(PickRefusalLog, AFloodFromThousandsOfKeysGetsAFewLinesOfEachKindAMinuteAndOneCountOfTheRest) {
  QStringList logged;
  lines = &logged;
  const QtMessageHandler before = qInstallMessageHandler(keepLine);
  qint64 now = 0;
  {
    PickRefusalLog log(QStringLiteral("PickWS"), [&now] { return now; });
    const auto key = [](int k) { return QStringLiteral("2001:db8:%1::/64").arg(k, 0, 16); };
    for (int minute = 0; minute < 3; ++minute) {
      for (int k = 0; k < 4096; ++k) {
        now = minute * 60'000 + k * 10;
        log.refused(key(k), 4001, "bad token");
        if (k % 2 == 0) log.refused(key(k), 503, "full");
      }
      now = (minute + 1) * 60'000;
      log.flushDue();
    }
    // The first keys keep sending: counted on their own next lines.
    now = 200'000;
    for (int i = 0; i < 5; ++i) log.refused(key(0), 4001, "bad token");
  }
  qInstallMessageHandler(before);
  lines = nullptr;
  const auto count = [&](const QString& part) {
    return logged.filter(part).size();
  };
  // Each minute: three named and one count of the rest for each kind.
  EXPECT_EQ(count(QStringLiteral("4001 bad token: 一分钟内另有 4093 次来自其他来源")), 3);
  EXPECT_EQ(count(QStringLiteral("503 full: 一分钟内另有 2045 次来自其他来源")), 3);
  // Once a minute, again at the fourth, then its count at the end.
  EXPECT_EQ(count(QStringLiteral("已拒绝 2001:db8:0::/64: 4001 bad token")), 5);
  EXPECT_TRUE(logged.contains(QStringLiteral("[PickWS] 已拒绝 2001:db8:2::/64: 503 full"))) << "the third key of its kind";
  EXPECT_EQ(count(QStringLiteral("2001:db8:4::/64")), 3) << "named for one kind only";
  EXPECT_EQ(count(QStringLiteral("2001:db8:3::/64")), 0);
  EXPECT_LE(logged.size(), 3 * (2 * 3 + 2) + 2) << logged.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(logged.last().endsWith(QStringLiteral("（此后一分钟内另有 4 次）"))) << logged.last().toStdString();
}

}  // namespace
}  // namespace zv
