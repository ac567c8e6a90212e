// A guest with the link that makes the pick server answer and never takes
// the answers, and one that floods attaches: the real server on the
// loopback address, a Python guest with raw sockets.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#include <cstdio>

#include "pick/pick_server_live_fixture.h"
#include "service/pick_server/transport/pick_http_server.h"
#include "service/pick_server/transport/pick_ws_listener.h"

namespace zv {
namespace {

constexpr qint64 kMegabyte = 1024 * 1024;

class PickUnreadOutputLive : public PickServerLive {
 protected:
  // Long enough for the guest to send all its pings after the server gave
  // it up, and then to read its close.
  PickUnreadOutputLive() { limits.drainTimeoutMs = 8000; }

  // What the guest sees of its output and the server's memory meanwhile.
  struct Run {
    QJsonObject seen;
    qint64 idle = 0;
    qint64 peak = 0;
  };
  Run runGuest(const QStringList& args) {
    Run run;
    // The idle figure once the server has settled.
    QTest::qWait(300);
    run.idle = residentBytes();
    run.peak = run.idle;
    QProcess guest;
    guest.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    guest.start(QStringLiteral("/usr/bin/python3"),
                QStringList{QStringLiteral(ZV_SOURCE_DIR "/tests/support/pick/unread_output_guest.py")} + args);
    QByteArray out;
    EXPECT_TRUE(waitFor(
        [&] {
          run.peak = std::max(run.peak, residentBytes());
          out += guest.readAllStandardOutput();
          return guest.state() == QProcess::NotRunning;
        },
        280000));
    out += guest.readAllStandardOutput();
    EXPECT_EQ(guest.exitCode(), 0) << out.toStdString();
    run.seen = QJsonDocument::fromJson(out.trimmed().split('\n').last()).object();
    EXPECT_FALSE(run.seen.isEmpty()) << out.toStdString();
    return run;
  }
  // A page's socket that reads its upgrade's head and then nothing, with
  // little room in the system for what it is sent.
  bool openSilent(QTcpSocket& silent, qint64 id, const QString& token) {
    silent.setReadBufferSize(1);
    silent.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    silent.connectToHost(QHostAddress::LocalHostIPv6, server->wsPort());
    if (!silent.waitForConnected(5000)) return false;
    silent.write(QStringLiteral("GET /pick/ws?projectId=%1&t=%2 HTTP/1.1\r\nHost: a\r\nUpgrade: websocket\r\n"
                                "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n")
                     .arg(id)
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(token)))
                     .toLatin1());
    QByteArray head;
    const bool ended = waitFor([&] {
      head += silent.read(1);
      return head.endsWith("\r\n\r\n");
    });
    EXPECT_TRUE(head.startsWith("HTTP/1.1 101")) << head.toStdString();
    return ended && head.startsWith("HTTP/1.1 101");
  }
  bool nothingOpen() {
    return waitFor([&] { return server->httpServer()->openConnections() == 0 && server->wsListener()->openConnections() == 0; },
                   20000);
  }
};

// Pings answered by pongs nobody reads: past the cap the server reads no
// more of that socket, and when nothing leaves for the drain timeout it
// closes it with 1008, which the guest finds after its pongs once it reads.
TEST_F(PickUnreadOutputLive, PingsWhosePongsNobodyReadsHoldMemoryWithinFiftyMegabytesAndEndIn1008) {
  const qint64 id = addProject(QStringLiteral("婚礼"));
  const QString token = QString::fromLatin1(QUrl::toPercentEncoding(liveResult(service->ensureProjectToken(id))));
  const QString page = QStringLiteral("/pick/ws?projectId=%1&t=%2").arg(id).arg(token);
  struct Flood {
    int sockets;
    int pings;
  };
  for (const Flood& flood : {Flood{1, 1'000'000}, Flood{4, 2'000'000}}) {
    SCOPED_TRACE(flood.sockets);
    const Run run = runGuest({QStringLiteral("ws"), QString::number(server->wsPort()), page,
                              QString::number(flood.sockets), QString::number(flood.pings)});
    std::printf("[pick unread output] %d socket(s) x %d pings: resident memory idle %.1f MB, peak %.1f MB; %s\n",
                flood.sockets, flood.pings, run.idle / 1e6, run.peak / 1e6,
                QJsonDocument(run.seen).toJson(QJsonDocument::Compact).constData());
    EXPECT_LE(run.peak - run.idle, 50 * kMegabyte);
    const QJsonArray sockets = run.seen.value("sockets").toArray();
    ASSERT_EQ(sockets.size(), flood.sockets);
    for (const QJsonValue& v : sockets) {
      const QJsonObject s = v.toObject();
      EXPECT_EQ(s.value("closeCode").toInt(), 1008) << QJsonDocument(s).toJson().toStdString();
      EXPECT_TRUE(s.value("givenUp").toBool()) << "its sends stalled while the server read none of them";
      EXPECT_GT(s.value("pongs").toInt(), 0);
    }
    EXPECT_TRUE(nothingOpen()) << server->wsListener()->openConnections();
    EXPECT_EQ(service->channelCount(id), 0);
  }
  // A page that reads is served as before.
  Page& customer = open(id, liveResult(service->ensureProjectToken(id)));
  EXPECT_TRUE(waitFor([&] { return !customer.ofType(QStringLiteral("snapshot")).isEmpty(); }));
}

// A page that sends nothing and reads nothing while the photographer's
// changes keep coming: its output is found full without a byte from it,
// and it is closed; the page that reads keeps getting every change.
TEST_F(PickUnreadOutputLive, ChangesSentToAPageThatReadsNothingAndSendsNothingEndItAndHoldMemory) {
  const qint64 id = addProject(QStringLiteral("婚礼"));
  for (int i = 0; i < 300; ++i) addImage(id, QStringLiteral("DSC_%1_with_a_long_enough_name.jpg").arg(i));
  const QString token = liveResult(service->ensureProjectToken(id));
  QTest::qWait(300);
  const qint64 idle = residentBytes();
  qint64 peak = idle;

  QTcpSocket silent;
  ASSERT_TRUE(openSilent(silent, id, token));
  Page& reader = open(id, token);
  ASSERT_TRUE(waitFor([&] { return !reader.ofType(QStringLiteral("snapshot")).isEmpty() && service->channelCount(id) == 2; }));

  qsizetype snapshots = 0;
  const bool silentDropped = waitFor(
      [&] {
        service->broadcastSnapshot(id);
        QTest::qWait(20);
        peak = std::max(peak, residentBytes());
        // What the reader keeps is not the server's.
        snapshots += reader.ofType(QStringLiteral("snapshot")).size();
        reader.messages.clear();
        return service->channelCount(id) == 1;
      },
      30000);
  std::printf("[pick unread output] a page that reads nothing under broadcast snapshots: resident memory idle %.1f MB, peak "
              "%.1f MB; the reader got %lld snapshots\n",
              idle / 1e6, peak / 1e6, static_cast<long long>(snapshots));
  EXPECT_TRUE(silentDropped);
  EXPECT_LE(peak - idle, 50 * kMegabyte);
  EXPECT_FALSE(reader.closed);
  EXPECT_GT(snapshots, 10);
}

// The type of each text message in what a server sent (frames unmasked,
// each message whole); what is not whole yet stays in `bytes`.
QStringList takeMessageTypes(QByteArray& bytes) {
  QStringList types;
  qsizetype at = 0;
  while (bytes.size() - at >= 2) {
    const int opcode = uchar(bytes[at]) & 0x0f;
    qint64 length = uchar(bytes[at + 1]) & 0x7f;
    qsizetype head = 2;
    if (length >= 126) {
      head = length == 126 ? 4 : 10;
      if (bytes.size() - at < head) break;
      length = 0;
      for (qsizetype i = 2; i < head; ++i) length = (length << 8) | uchar(bytes[at + i]);
    }
    if (bytes.size() - at < head + length) break;
    if (opcode == 1) {
      types << QJsonDocument::fromJson(bytes.mid(at + head, length)).object().value("type").toString();
    }
    at += head + length;
  }
  bytes.remove(0, at);
  return types;
}

// A page that falls behind is skipped, not queued for, and once it has
// taken what it was sent it gets the whole state afresh.
TEST_F(PickUnreadOutputLive, APageThatFellBehindGetsTheWholeStateOnceItCatchesUp) {
  const qint64 id = addProject(QStringLiteral("婚礼"));
  const qint64 photo = addImage(id, QStringLiteral("DSC_1.jpg"), {{"remark", QString(20000, QLatin1Char('x'))}});
  const QString token = liveResult(service->ensureProjectToken(id));
  QTcpSocket behind;
  ASSERT_TRUE(openSilent(behind, id, token));
  Page& reader = open(id, token);
  ASSERT_TRUE(waitFor([&] { return !reader.ofType(QStringLiteral("snapshot")).isEmpty() && service->channelCount(id) == 2; }));
  constexpr int kChanges = 1000;  // of some 20 KB each
  for (int i = 0; i < kChanges; ++i) {
    service->broadcastImageRow(id, photo);
    // Paced as the reader takes them.
    if (i % 5 == 4) QTest::qWait(5);
  }
  ASSERT_TRUE(waitFor([&] { return reader.ofType(QStringLiteral("patch")).size() == kChanges; }));

  behind.setReadBufferSize(0);
  QByteArray bytes;
  QStringList types;
  waitFor([&] {
    bytes += behind.readAll();
    types += takeMessageTypes(bytes);
    return types.size() > 2 && types.last() == QLatin1String("snapshot");
  });
  const qsizetype patches = types.count(QStringLiteral("patch"));
  std::printf("[pick unread output] a page behind by %d changes got %lld of them, then %s\n", kChanges,
              static_cast<long long>(patches), types.isEmpty() ? "nothing" : types.last().toUtf8().constData());
  ASSERT_FALSE(types.isEmpty());
  EXPECT_EQ(types.first(), QStringLiteral("snapshot"));
  EXPECT_GT(patches, 0);
  EXPECT_LT(patches, kChanges) << "the rest were not queued";
  EXPECT_EQ(types.last(), QStringLiteral("snapshot")) << "the whole state once it caught up";
  EXPECT_EQ(service->channelCount(id), 2);
}

// Pipelined requests whose answers nobody reads: the next is read only once
// the answers drain, and a guest that takes none is dropped.
TEST_F(PickUnreadOutputLive, PipelinedRequestsWhoseAnswersNobodyReadsStayBoundedAndAreDropped) {
  const Run run = runGuest({QStringLiteral("http"), QString::number(server->httpPort()), QStringLiteral("/assets/pick.js"),
                            QStringLiteral("20000")});
  std::printf("[pick unread output] 20000 pipelined requests: resident memory idle %.1f MB, peak %.1f MB; %s\n",
              run.idle / 1e6, run.peak / 1e6, QJsonDocument(run.seen).toJson(QJsonDocument::Compact).constData());
  EXPECT_LE(run.peak - run.idle, 50 * kMegabyte);
  EXPECT_EQ(run.seen.value("ended").toString(), QStringLiteral("ConnectionResetError"));
  EXPECT_TRUE(nothingOpen()) << server->httpServer()->openConnections();
  EXPECT_EQ(curl({QStringLiteral("http://[::1]:%1/assets/pick.js").arg(server->httpPort())}).first, 200);
}

QStringList* logged = nullptr;
void keepPickLines(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (logged && text.startsWith(QLatin1String("[PickWS]"))) *logged << text;
}

// Many attaches and many with a token that does not hold, within a minute:
// one line of each kind for the guest's /64, the count of the rest at flush.
TEST_F(PickUnreadOutputLive, AttachesAndBadTokensOfOneGuestLogOneLineOfEachKindAMinute) {
  const qint64 id = addProject(QStringLiteral("婚礼"));
  const QString token = liveResult(service->ensureProjectToken(id));
  constexpr int kEach = 30;
  QStringList lines;
  logged = &lines;
  const QtMessageHandler before = qInstallMessageHandler(keepPickLines);
  for (int i = 0; i < kEach; ++i) {
    open(id, token);
    open(id + 1 + i, token);  // a project of the guest's choosing each time
  }
  const bool allEnded = waitFor([&] {
    int attached = 0, refused = 0;
    for (const auto& p : pages) {
      attached += p->ofType(QStringLiteral("snapshot")).isEmpty() ? 0 : 1;
      refused += p->closed && p->closeCode == PickServerService::kTokenInvalidCloseCode ? 1 : 0;
    }
    return attached == kEach && refused == kEach;
  });
  const QStringList first = lines;
  server->wsListener()->refusals().flush();
  service->attachLog().flush();
  qInstallMessageHandler(before);
  logged = nullptr;
  ASSERT_TRUE(allEnded);
  std::printf("[pick unread output] %d attaches and %d bad tokens from one /64 within a minute: %lld lines, %lld more at flush\n",
              kEach, kEach, static_cast<long long>(first.size()), static_cast<long long>(lines.size() - first.size()));
  const QString key = pickGuestKey(QHostAddress::LocalHostIPv6);
  const QString suffix = QStringLiteral(" 来源 ") + key;
  EXPECT_EQ(first.size(), 3) << first.join(QLatin1Char('\n')).toStdString();
  QStringList expected{
      QStringLiteral("[PickWS] 握手 GET /pick/ws") + suffix,
      QStringLiteral("[PickWS] 已连接 projectId=%1").arg(id) + suffix,
      QStringLiteral("[PickWS] 鉴权失败 projectId=N token") + suffix,
      QStringLiteral("[PickWS] 握手 GET /pick/ws%1（此后一分钟内另有 %2 次）").arg(suffix).arg(2 * kEach - 1),
      QStringLiteral("[PickWS] 已连接 projectId=%1%2（此后一分钟内另有 %3 次）").arg(id).arg(suffix).arg(kEach - 1),
      QStringLiteral("[PickWS] 鉴权失败 projectId=N token%1（此后一分钟内另有 %2 次）").arg(suffix).arg(kEach - 1),
  };
  // Which refused project came first is the database's order.
  lines.replaceInStrings(QRegularExpression(QStringLiteral("projectId=\\d+ token")), QStringLiteral("projectId=N token"));
  expected.sort();
  lines.sort();
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace zv
