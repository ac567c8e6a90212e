// The pick server's two ports as a hostile guest on the open internet
// meets them: the real server on the loopback address, a Python guest with
// raw sockets, short timeouts so the run is quick.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>

#include "engine_call_waits.h"
#include "jpeg_bytes.h"
#include "pick/loopback_addresses.h"
#include "pick/pick_server_live_fixture.h"
#include "service/native/engine_lib.h"
#include "service/pick_server/transport/pick_http_server.h"
#include "service/pick_server/transport/pick_ws_listener.h"

namespace zv {
namespace {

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
  std::printf("[pick transport] WebSocket port: %s\n", QJsonDocument(ws).toJson(QJsonDocument::Compact).constData());
  EXPECT_EQ(ws.value("upgradeStatus").toInt(), 101);
  EXPECT_EQ(ws.value("unmaskedCloseCode").toInt(), 1002);
  EXPECT_EQ(ws.value("plusProjectCloseCode").toInt(), PickServerService::kTokenInvalidCloseCode);
  EXPECT_EQ(ws.value("spaceProjectCloseCode").toInt(), PickServerService::kTokenInvalidCloseCode);
  EXPECT_EQ(ws.value("bigHeaderStatus").toInt(), 431);
  EXPECT_TRUE(ws.value("stalledHandshakeClosed").toBool());

  EXPECT_EQ(ws.value("getBodyStatus").toInt(), 413);
  EXPECT_EQ(ws.value("getBodyBody").toString(), QStringLiteral("body not allowed"));
  EXPECT_LT(ws.value("getBodySeconds").toDouble(), 1.0) << "at once, not at the handshake timeout";
  EXPECT_EQ(ws.value("chunkedGetStatus").toInt(), 413);
  EXPECT_EQ(ws.value("headBodyStatus").toInt(), 413);
  EXPECT_EQ(ws.value("notUpgradeStatus").toInt(), 400);
  EXPECT_EQ(ws.value("notUpgradeBody").toString(), QStringLiteral("not a websocket upgrade"));
  // A 60 KB message first, then smaller ones of many lengths, then one
  // unmasked: still checked.
  EXPECT_EQ(ws.value("bigThenUnmaskedCloseCode").toInt(), 1002);
  EXPECT_EQ(ws.value("trickledThenUnmaskedCloseCode").toInt(), 1002);

  // Still serving after it all, and nothing left open on either port.
  EXPECT_EQ(curl({QStringLiteral("http://[::1]:%1/other").arg(server->httpPort())}).first, 404);
  EXPECT_TRUE(waitFor([&] { return server->httpServer()->openConnections() == 0 && server->wsListener()->openConnections() == 0; }))
      << server->httpServer()->openConnections() << " " << server->wsListener()->openConnections();
  EXPECT_EQ(server->wsListener()->socketObjects(), 0);
}

// One address opens and closes many times more WebSocket connections than
// it may hold at once, ending them every way a connection ends; each is
// counted out, so the customer's page still connects, and at the end
// neither port holds anything.
TEST_F(PickTransportLive, ThreeHundredWebSocketConnectionsComeAndGoAndTheCustomerStillConnects) {
  const qint64 id = addProject(QStringLiteral("婚礼"));
  const QString token = QString::fromLatin1(QUrl::toPercentEncoding(liveResult(service->ensureProjectToken(id))));
  const QString page = QStringLiteral("/pick/ws?projectId=%1&t=%2").arg(id).arg(token);
  const QString badPage = QStringLiteral("/pick/ws?projectId=%1&t=not-the-token").arg(id);
  constexpr int kEach = 60;  // of five kinds: 300
  QProcess guest;
  guest.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer took;
  took.start();
  guest.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral(ZV_SOURCE_DIR "/tests/support/pick/ws_churn_guest.py"), QString::number(server->wsPort()),
               QString::number(server->httpPort()), page, badPage, QString::number(kEach)});
  int wsOpen = 0;
  ASSERT_TRUE(waitFor(
      [&] {
        wsOpen = std::max(wsOpen, server->wsListener()->openConnections());
        return guest.state() == QProcess::NotRunning;
      },
      120000));
  const QByteArray out = guest.readAllStandardOutput();
  ASSERT_EQ(guest.exitCode(), 0) << out.toStdString();
  const QJsonObject seen = QJsonDocument::fromJson(out.trimmed().split('\n').last()).object();
  std::printf("[pick transport] %d WebSocket connections from one address in %.1f s, at most %d open at once: %s\n",
              5 * kEach, took.elapsed() / 1000.0, wsOpen, out.trimmed().constData());
  const std::pair<const char*, QJsonObject> kinds[] = {
      {"closedByGuest", {{"snapshot", kEach}}},
      {"dropped", {{"dropped", kEach}}},
      {"refused", {{QString::number(PickServerService::kTokenInvalidCloseCode), kEach}}},
      {"droppedInHead", {{"dropped", kEach}}},
      {"droppedAfterHead", {{"dropped", kEach}}},
  };
  for (const auto& [kind, expected] : kinds) EXPECT_EQ(seen.value(kind).toObject(), expected) << kind;
  EXPECT_EQ(seen.value("pageStatus").toInt(), 200);
  EXPECT_EQ(seen.value("customer").toString(), QStringLiteral("snapshot"));
  EXPECT_LE(wsOpen, limits.connectionsPerAddress);
  EXPECT_TRUE(waitFor([&] {
    return server->httpServer()->openConnections() == 0 && server->wsListener()->openConnections() == 0 &&
           server->wsListener()->socketObjects() == 0;
  })) << server->httpServer()->openConnections() << " " << server->wsListener()->openConnections() << " "
      << server->wsListener()->socketObjects();
  EXPECT_EQ(service->channelCount(id), 0);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

class PickTransportFloodLive : public PickServerLive {
 protected:
  // The total for a soft limit of some 5,300 descriptors: the flood of many
  // addresses reaches it, and its fair share (ten for each of them) is
  // still more than a browser opens.
  PickTransportFloodLive() { limits.totalConnections = 2000; }
};

TEST_F(PickTransportFloodLive, AGuestGetsEveryThumbnailWithinASecondUnderFloodsFromOnePrefixAndFromTwoHundredAddresses) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "the flood's IPv6 addresses are added to the loopback interface, which needs root; "
                    "the /64 keying and the total are tested without it in PickGuestKey and PickConnectionCaps";
  }
  if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  QStringList prefix, many;
  for (int i = 1; i <= 12; ++i) prefix << QStringLiteral("2001:db8:f00d:1::%1").arg(i, 0, 16);
  for (int i = 0; i < 200; ++i) many << QStringLiteral("2001:db8:f00d:%1::1").arg(0x100 + i, 0, 16);
  LoopbackAddresses lo;
  // A container may deny root the network administration this needs.
  if (!lo.add(prefix + many)) GTEST_SKIP() << "ip addr add on lo was refused (no network administration here)";

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const qint64 id = addProject(QStringLiteral("婚礼"));
  const QStringList photos = addFlatPhotos(id, dir, 10);
  ASSERT_FALSE(HasFailure());
  const QString token = liveResult(service->ensureProjectToken(id));

  const auto runGuest = [&](int rounds) {
    QProcess guest;
    startThumbGuest(guest, id, token, rounds, photos);
    EXPECT_TRUE(waitFor([&] { return guest.state() == QProcess::NotRunning; }, 120000));
    return QJsonDocument::fromJson(guest.readAllStandardOutput().trimmed()).object();
  };
  // The engine started and the photos read once, before any flood.
  const QJsonObject warm = runGuest(1);
  ASSERT_EQ(warm.value("thumbs").toArray().size(), photos.size()) << QJsonDocument(warm).toJson().toStdString();

  struct Flood {
    const char* name;
    QStringList sources;
    int perPort;
  };
  const Flood floods[] = {{"12 addresses of one /64", prefix, 40}, {"200 addresses", many, 6}};
  for (const Flood& flood : floods) {
    SCOPED_TRACE(flood.name);
    QProcess flooder;
    flooder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    flooder.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral(ZV_SOURCE_DIR "/tests/support/pick/pick_flood_guest.py"),
                              QString::number(server->httpPort()), QString::number(server->wsPort()), QStringLiteral("::1"),
                              QString::number(flood.perPort), QStringLiteral("12")} +
                      flood.sources);
    int httpOpen = 0, wsOpen = 0, bothOpen = 0, prefixHttp = 0, prefixWs = 0;
    const QString prefixKey = QStringLiteral("2001:db8:f00d:1::/64");
    const auto sample = [&] {
      const int h = server->httpServer()->openConnections(), w = server->wsListener()->openConnections();
      httpOpen = std::max(httpOpen, h);
      wsOpen = std::max(wsOpen, w);
      bothOpen = std::max(bothOpen, h + w);
      const PickConnectionCaps& caps = server->httpServer()->caps();
      prefixHttp = std::max(prefixHttp, caps.open(PickConnectionCaps::kHttp, prefixKey));
      prefixWs = std::max(prefixWs, caps.open(PickConnectionCaps::kWs, prefixKey));
    };
    QByteArray floodOut;
    ASSERT_TRUE(waitFor(
        [&] {
          sample();
          floodOut += flooder.readAllStandardOutput();
          return floodOut.contains("flooding") || flooder.state() == QProcess::NotRunning;
        },
        60000));
    // The guest comes once the flood holds all it may.
    const int mostHeld = flood.sources.size() == 12 ? 2 * limits.connectionsPerAddress : limits.totalConnections;
    EXPECT_TRUE(waitFor(
        [&] {
          sample();
          return bothOpen >= mostHeld;
        },
        10000))
        << bothOpen;
    QProcess guest;
    startThumbGuest(guest, id, token, 2, photos);
    ASSERT_TRUE(waitFor(
        [&] {
          sample();
          return guest.state() == QProcess::NotRunning && flooder.state() == QProcess::NotRunning;
        },
        120000));
    floodOut += flooder.readAllStandardOutput();
    const QJsonObject seen = QJsonDocument::fromJson(guest.readAllStandardOutput().trimmed()).object();
    const QJsonObject flooded = QJsonDocument::fromJson(floodOut.trimmed().split('\n').last()).object();
    double slowest = 0;
    int served = 0;
    for (const QJsonValue& t : seen.value("thumbs").toArray()) {
      slowest = std::max(slowest, t.toObject().value("seconds").toDouble());
      served += t.toObject().value("status").toInt() == 200 ? 1 : 0;
    }
    std::printf("[pick transport] flood from %s (%lld connections kept up, %d per port each): open at most %d HTTP, %d "
                "WebSocket, %d together (%d and %d of the /64); guest attached in %.3f s, %d of %lld thumbnails, slowest %.3f s; flood saw %s\n",
                flood.name, static_cast<long long>(flood.sources.size()) * 2 * flood.perPort, flood.perPort, httpOpen, wsOpen,
                bothOpen, prefixHttp, prefixWs, seen.value("attachSeconds").toDouble(), served,
                static_cast<long long>(seen.value("thumbs").toArray().size()), slowest,
                QJsonDocument(flooded).toJson(QJsonDocument::Compact).constData());
    EXPECT_EQ(seen.value("snapshot").toString(), QStringLiteral("snapshot"));
    EXPECT_EQ(served, 2 * photos.size()) << QJsonDocument(seen).toJson().toStdString();
    EXPECT_LT(slowest, 1.0);
    // The prefix is one guest: held to one guest's cap on each port.
    EXPECT_LE(bothOpen, limits.totalConnections);
    if (flood.sources.size() == 12) {
      EXPECT_EQ(prefixHttp, limits.connectionsPerAddress);
      EXPECT_EQ(prefixWs, limits.connectionsPerAddress);
    } else {
      EXPECT_EQ(bothOpen, limits.totalConnections) << "the flood reached the total";
    }
    EXPECT_GT(flooded.value("busy").toInt() + flooded.value("closed").toInt(), 0);
    EXPECT_TRUE(waitFor([&] { return server->httpServer()->openConnections() == 0 && server->wsListener()->openConnections() == 0; }))
        << server->httpServer()->openConnections() << " " << server->wsListener()->openConnections();
  }
}

}  // namespace
}  // namespace zv
