// The pick server's two ports as a hostile guest on the open internet
// meets them: the real server on the loopback address, a Python guest with
// raw sockets, short timeouts so the run is quick.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "pick/pick_server_live_fixture.h"
#include "service/pick_server/pick_http_server.h"
#include "service/pick_server/pick_ws_listener.h"

namespace zv {
namespace {

qint64 residentBytes() {
  std::ifstream statm("/proc/self/statm");
  qint64 pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * qint64(::sysconf(_SC_PAGESIZE));
}

class PickTransportLive : public PickServerLive {
 protected:
  PickTransportLive() {
    limits.headerTimeoutMs = 1500;
    limits.idleTimeoutMs = 2500;
    limits.handshakeTimeoutMs = 1500;
    limits.connectionsPerAddress = 40;
  }
};

TEST_F(PickTransportLive, EveryCapAndTimeoutHoldsAndMemoryStaysFlatUnderFloodsAndCrowds) {
  const qint64 id = addProject(QStringLiteral("婚礼"));
  const QString token = QString::fromLatin1(QUrl::toPercentEncoding(liveResult(service->ensureProjectToken(id))));
  const QString page = QStringLiteral("/pick/ws?projectId=%1&t=%2").arg(id).arg(token);

  // The idle figure once the server has settled.
  QTest::qWait(300);
  const qint64 idle = residentBytes();
  qint64 peak = idle;
  int httpOpen = 0, wsOpen = 0;  // the most open at once
  QProcess guest;
  guest.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  const auto seconds = [](int ms) { return QString::number(ms / 1000.0); };
  guest.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral(ZV_SOURCE_DIR "/tests/support/pick/hostile_transport_guest.py"),
               QString::number(server->httpPort()), QString::number(server->wsPort()),
               QString::number(limits.connectionsPerAddress), page, seconds(limits.headerTimeoutMs),
               seconds(limits.idleTimeoutMs), seconds(limits.handshakeTimeoutMs)});
  QByteArray out;
  ASSERT_TRUE(waitFor(
      [&] {
        peak = std::max(peak, residentBytes());
        httpOpen = std::max(httpOpen, server->httpServer()->openConnections());
        wsOpen = std::max(wsOpen, server->wsListener()->openConnections());
        out += guest.readAllStandardOutput();
        return guest.state() == QProcess::NotRunning;
      },
      240000));
  out += guest.readAllStandardOutput();
  ASSERT_EQ(guest.exitCode(), 0) << out.toStdString();
  const QJsonObject seen = QJsonDocument::fromJson(out.trimmed().split('\n').last()).object();
  ASSERT_FALSE(seen.isEmpty()) << out.toStdString();
  std::printf("[pick transport] resident memory: idle %.1f MB, peak %.1f MB\n", idle / 1e6, peak / 1e6);
  EXPECT_LE(peak - idle, 20ll * 1024 * 1024);

  const QJsonObject caps = seen.value("caps").toObject();
  struct Cap {
    const char* name;
    int status;
    const char* body;
  };
  const Cap capCases[] = {
      {"uri9k", 414, "uri too long"},
      {"uri1m", 414, "uri too long"},
      {"headerLine2m", 431, "header too large"},
      {"headers10k", 431, "too many headers"},
      {"headers70k", 431, "headers too large"},
      {"headersJustUnder", 404, ""},
      {"getBody300m", 413, "body not allowed"},
      {"postBody300m", 403, "method"},
      {"chunkedGet", 413, "body not allowed"},
  };
  for (const Cap& c : capCases) {
    SCOPED_TRACE(c.name);
    const QJsonObject answer = caps.value(c.name).toObject();
    EXPECT_EQ(answer.value("status").toInt(), c.status);
    EXPECT_EQ(answer.value("body").toString(), QString::fromLatin1(c.body));
  }

  const QJsonObject timeouts = seen.value("timeouts").toObject();
  EXPECT_EQ(timeouts.value("dripStatus").toInt(), 408);
  EXPECT_TRUE(timeouts.value("silentClosed").toBool());
  EXPECT_EQ(timeouts.value("keptAliveStatus").toInt(), 404);
  EXPECT_TRUE(timeouts.value("idleAfterAnswerClosed").toBool());

  // Each crowd of 800 idle connections: never more than the cap held at
  // once, the rest refused at once, every held one closed by its timeout.
  const std::pair<const char*, int> crowds[] = {{"httpCrowd", httpOpen}, {"wsCrowd", wsOpen}};
  for (const auto& [port, mostOpen] : crowds) {
    SCOPED_TRACE(port);
    const QJsonObject crowd = seen.value(port).toObject();
    EXPECT_EQ(mostOpen, limits.connectionsPerAddress);
    EXPECT_EQ(crowd.value("held").toInt() + crowd.value("busy").toInt(), 800);
    EXPECT_GE(crowd.value("busy").toInt(), 400);
    EXPECT_EQ(crowd.value("closedLater").toInt(), crowd.value("held").toInt()) << "the idle ones time out";
  }

  const QJsonObject ws = seen.value("ws").toObject();
  EXPECT_EQ(ws.value("upgradeStatus").toInt(), 101);
  EXPECT_EQ(ws.value("unmaskedCloseCode").toInt(), 1002);
  EXPECT_EQ(ws.value("plusProjectCloseCode").toInt(), PickServerService::kTokenInvalidCloseCode);
  EXPECT_EQ(ws.value("spaceProjectCloseCode").toInt(), PickServerService::kTokenInvalidCloseCode);
  EXPECT_EQ(ws.value("bigHeaderStatus").toInt(), 431);
  EXPECT_TRUE(ws.value("stalledHandshakeClosed").toBool());

  // Still serving after it all.
  EXPECT_EQ(curl({QStringLiteral("http://[::1]:%1/other").arg(server->httpPort())}).first, 404);
  EXPECT_EQ(server->httpServer()->openConnections(), 0);
}

}  // namespace
}  // namespace zv
