// The pick server against a flood that holds every slot it takes and uses
// each as a browser would once: kept-alive connections that brought one
// request, sockets that only ping, answers never read. The total comes
// from the process's real descriptor limit; the flood's /64s are addresses
// on the loopback interface.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "engine_call_waits.h"
#include "jpeg_bytes.h"
#include "pick/loopback_addresses.h"
#include "pick/pick_server_live_fixture.h"
#include "service/native/engine_lib.h"
#include "service/pick_server/pick_http_server.h"
#include "service/pick_server/pick_output_watch.h"
#include "service/pick_server/pick_ws_listener.h"

namespace zv {
namespace {

// This process's soft descriptor limit for one test, put back after it.
class SoftDescriptorLimit {
 public:
  // At most the hard limit; none: the hard limit, as the program raises it.
  explicit SoftDescriptorLimit(std::optional<rlim_t> soft) {
    ::getrlimit(RLIMIT_NOFILE, &before_);
    rlimit set = before_;
    set.rlim_cur = soft ? std::min(*soft, before_.rlim_max) : before_.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &set);
  }
  ~SoftDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &before_); }

 private:
  rlimit before_{};
};

// What a customer with the link got while the flood held the server.
struct Customer {
  int served = 0;
  int attempts = 0;
  double slowest = 0;
  QStringList failures;
  QStringList slow;  // a second or more
};

class PickTransportHoldLive : public PickServerLive {
 protected:
  explicit PickTransportHoldLive(std::optional<rlim_t> softLimit) : soft_limit_(softLimit) {}
  void SetUp() override {
    // Before the server reads it for its total.
    limit_.emplace(soft_limit_);
    PickServerLive::SetUp();
  }
  void TearDown() override {
    PickServerLive::TearDown();
    limit_.reset();
  }

  // A flood of what each /64 holds on each port: the kinds of connection
  // it cycles through (see pick_holding_flood.py) and how many.
  struct Flood {
    const char* name;
    QString http;
    int httpPerKey;
    QString ws;
    int wsPerKey;
    // Kinds each of which must have given way; otherwise any.
    QStringList givesWay;
    double pingEverySeconds = 1;
  };

  // Floods from `keys` /64s, one after the other; during each, once it
  // holds the total, a customer with the link loads the page, attaches
  // and loads every thumbnail, `visits` times, each time to a full server.
  // Each must be served within a second, and the flood's keys end up
  // holding a share each.
  // `prefix` is the /48 of the flood's /64s, one for each test: tests run
  // side by side.
  // `growthBound`: the most the program's resident memory may grow from
  // before a flood to its peak during it.
  void floodAndVisit(const QString& prefix, int keys, int addressesPerKey, const std::vector<Flood>& floods, int visits,
                     qint64 growthBound) {
    if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    QStringList all, sources;
    for (int k = 0; k < keys; ++k) {
      QStringList ofKey;
      for (int a = 1; a <= addressesPerKey; ++a) ofKey << QStringLiteral("%1:%2::%3").arg(prefix).arg(k + 1, 0, 16).arg(a, 0, 16);
      all += ofKey;
      sources << ofKey.join(',');
    }
    LoopbackAddresses lo;
    // A container may deny root the network administration this needs.
    if (!lo.add(all)) GTEST_SKIP() << "ip addr add on lo was refused (no network administration here)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 id = addProject(QStringLiteral("婚礼"));
    const QStringList photos = addFlatPhotos(id, dir, 10);
    ASSERT_FALSE(HasFailure());
    const QString token = liveResult(service->ensureProjectToken(id));
    const auto visit = [&] {
      QProcess guest;
      startThumbGuest(guest, id, token, 1, photos);
      EXPECT_TRUE(waitFor([&] { return guest.state() == QProcess::NotRunning; }, 120000));
      return QJsonDocument::fromJson(guest.readAllStandardOutput().trimmed()).object();
    };
    // The engine started and the photos read once, before any flood.
    const QJsonObject warm = visit();
    ASSERT_EQ(warm.value("thumbs").toArray().size(), photos.size()) << QJsonDocument(warm).toJson().toStdString();
    const PickConnectionCaps& caps = server->httpServer()->caps();
    const int share = (caps.total() + keys - 1) / keys;

    for (const Flood& flood : floods) {
      SCOPED_TRACE(flood.name);
      QTest::qWait(300);
      const qint64 idle = residentBytes();
      qint64 peak = idle;
      QProcess flooder;
      flooder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
      flooder.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(ZV_SOURCE_DIR "/tests/support/pick/pick_holding_flood.py"),
                                QString::number(server->httpPort()), QString::number(server->wsPort()),
                                QStringLiteral("::1"), QString::number(id), token, photos.first(),
                                QStringLiteral("%1:%2,%3:%4").arg(flood.http).arg(flood.httpPerKey).arg(flood.ws).arg(flood.wsPerKey),
                                QStringLiteral("600"), QString::number(flood.pingEverySeconds)} +
                        sources);
      int mostOfAKey = 0;  // both ports, while the customer came
      // Memory from the flood's first connection to its last.
      QTimer memory;
      memory.setInterval(100);
      qint64 peakQueued = 0;  // unsent output of all connections together
      QObject::connect(&memory, &QTimer::timeout, [&] {
        peak = std::max(peak, residentBytes());
        peakQueued = std::max(peakQueued, PickOutputWatch::totalQueued());
      });
      memory.start();
      const auto sample = [&] {
        peak = std::max(peak, residentBytes());
        for (const QString& s : sources) {
          const QString key = pickGuestKey(QHostAddress(s.section(',', 0, 0)));
          mostOfAKey = std::max(mostOfAKey, caps.open(PickConnectionCaps::kHttp, key) + caps.open(PickConnectionCaps::kWs, key));
        }
      };
      QByteArray floodOut;
      EXPECT_TRUE(waitFor(
          [&] {
            floodOut += flooder.readAllStandardOutput();
            return floodOut.contains("flooding") || flooder.state() == QProcess::NotRunning;
          },
          120000));
      const auto full = [&] { return waitFor([&] { return caps.open() == caps.total(); }, 30000); };
      EXPECT_TRUE(full()) << "the flood holds every slot: " << caps.open();
      // Its sockets quiet and its unread answers standing for a while (seen
      // within a second): every one of them may make room.
      QTest::qWait(limits.reusableAfterMs + 1500);
      Customer customer;
      int cameToFull = 0;
      for (int v = 0; v < visits; ++v) {
        cameToFull += full() ? 1 : 0;
        sample();
        const QJsonObject seen = visit();
        sample();
        const auto count = [&](const QString& what, bool ok, double seconds) {
          ++customer.attempts;
          customer.served += ok ? 1 : 0;
          if (!ok) customer.failures << what;
          if (seconds >= 1.0) customer.slow << QStringLiteral("%1 in %2 s").arg(what).arg(seconds);
          customer.slowest = std::max(customer.slowest, seconds);
        };
        const QJsonObject page = seen.value("page").toObject();
        count(QStringLiteral("page %1").arg(page.value("status").toInt()), page.value("status").toInt() == 200,
              page.value("seconds").toDouble());
        const QString snapshot = seen.value("snapshot").toString();
        count(QStringLiteral("socket ") + snapshot, snapshot == QLatin1String("snapshot"), seen.value("attachSeconds").toDouble());
        const QJsonArray thumbs = seen.value("thumbs").toArray();
        customer.attempts += int(photos.size() - thumbs.size());  // never asked: the socket failed
        for (const QJsonValue& t : thumbs) {
          const QJsonObject o = t.toObject();
          count(QStringLiteral("thumbnail %1").arg(o.value("status").toInt()), o.value("status").toInt() == 200,
                o.value("seconds").toDouble());
        }
      }
      // The flood's own reopened connections keep waiting: its keys settle
      // to a share each.
      int spread = 0;
      EXPECT_TRUE(waitFor(
          [&] {
            int most = 0, least = caps.total();
            for (const QString& s : sources) {
              const QString key = pickGuestKey(QHostAddress(s.section(',', 0, 0)));
              const int held = caps.open(PickConnectionCaps::kHttp, key) + caps.open(PickConnectionCaps::kWs, key);
              most = std::max(most, held);
              least = std::min(least, held);
            }
            spread = most - least;
            return caps.open() == caps.total() && spread <= 1;
          },
          15000))
          << "the /64s hold from " << spread << " apart";
      flooder.closeWriteChannel();
      EXPECT_TRUE(waitFor([&] { return flooder.state() == QProcess::NotRunning; }, 60000));
      memory.stop();
      floodOut += flooder.readAllStandardOutput();
      const QJsonObject flooded = QJsonDocument::fromJson(floodOut.trimmed().split('\n').last()).object();
      std::printf("[pick transport] %s from %d /64s (%d HTTP and %d WebSocket connections each, pinging every %g s) against a total of %d "
                  "(soft descriptor limit %lld): %d of %d visits came to a full server, at most %d held by one /64 "
                  "(share %d); customer served %d of %d, slowest %.3f s; resident memory idle %.1f MB, peak %.1f MB, unsent output "
                  "at most %.1f MB; "
                  "flood saw %s\n",
                  flood.name, keys, flood.httpPerKey, flood.wsPerKey, flood.pingEverySeconds, caps.total(), static_cast<long long>(softLimitNow()),
                  cameToFull, visits, mostOfAKey, share, customer.served, customer.attempts, customer.slowest, idle / 1e6,
                  peak / 1e6, peakQueued / 1e6, QJsonDocument(flooded).toJson(QJsonDocument::Compact).constData());
      EXPECT_EQ(cameToFull, visits);
      EXPECT_EQ(customer.served, customer.attempts) << customer.failures.join(", ").toStdString();
      EXPECT_LT(customer.slowest, 1.0) << customer.slow.join(", ").toStdString();
      // Unsent output shares one budget, however many connections hold
      // some: a cap each would allow thousands of caps. Past the budget each
      // holds the floor and what was written before it was found full (an
      // answer, a few pongs).
      EXPECT_LE(peakQueued, qint64(limits.outputBudgetBytes) + qint64(caps.total()) * 2 * limits.outputFloorBytes);
      EXPECT_LT(peak - idle, growthBound);
      EXPECT_GT(flooded.value("busy").toInt() + flooded.value("closedAtOnce").toInt(), 0) << "refused beyond the total";
      // The customer's room came from what the flood held, of whatever kind
      // it held. The flood counts what it sees ending; it does not see all
      // (a reset after the server probed its closed window may not reach it).
      const QJsonObject gaveWay = flooded.value("gaveWay").toObject();
      for (const QString& kind : flood.givesWay) EXPECT_GT(gaveWay.value(kind).toInt(), 0) << kind.toStdString();
      EXPECT_TRUE(waitFor([&] { return caps.open() == 0; }, 30000)) << caps.open();
    }
  }

  static qint64 softLimitNow() {
    rlimit l{};
    ::getrlimit(RLIMIT_NOFILE, &l);
    return qint64(l.rlim_cur);
  }

 private:
  std::optional<rlim_t> soft_limit_;
  std::optional<SoftDescriptorLimit> limit_;
};

// The soft limit most systems start a program with, where it cannot be
// raised.
class PickTransportHoldAt1024Live : public PickTransportHoldLive {
 protected:
  PickTransportHoldAt1024Live() : PickTransportHoldLive(rlim_t(1024)) {}
};

// The limit raised to the hard one, as the program does at start.
class PickTransportHoldRaisedLive : public PickTransportHoldLive {
 protected:
  PickTransportHoldRaisedLive() : PickTransportHoldLive(std::nullopt) {}
};

TEST_F(PickTransportHoldAt1024Live, FiveSlash64sHoldingEveryConnectionTheyUseOnceLeaveTheCustomerServedWithinASecond) {
  if (::geteuid() != 0) GTEST_SKIP() << "the flood's IPv6 addresses are added to the loopback interface, which needs root";
  ASSERT_EQ(server->httpServer()->caps().total(), pickTotalConnectionCap(1024));
  ASSERT_EQ(server->httpServer()->caps().total(), 384);
  // 96 on a port from each /64, the most one may hold: more than the total.
  const int most = limits.connectionsPerAddress;
  const QString everyRequest = QStringLiteral("page+thumb+thumbSmallWindow+badToken");
  floodAndVisit(QStringLiteral("2001:db8:c17a"), 5, 4,
                {{"kept-alive connections and sockets", everyRequest, most, QStringLiteral("ping+silent+pingUnread"), most, {}},
                 {"sockets that only ping or say nothing", {}, 0, QStringLiteral("ping+silent"), most, {"ping", "silent"}},
                 {"answers never read", QStringLiteral("thumbSmallWindow"), most, {}, 0, {}}},
                3, qint64(100) * 1000 * 1000);
}

TEST_F(PickTransportHoldRaisedLive, EightySlash64sHoldingTheRaisedTotalLeaveTheCustomerServedWithinASecond) {
  if (::geteuid() != 0) GTEST_SKIP() << "the flood's IPv6 addresses are added to the loopback interface, which needs root";
  const int total = server->httpServer()->caps().total();
  constexpr int kKeys = 80;
  // Each /64's share must leave room for a browser's page: its socket and
  // six thumbnails at once.
  if (total < kKeys * 16) GTEST_SKIP() << "the hard descriptor limit gives a total of " << total << " only";
  // Just past the total, both ports together.
  const int per = total / (2 * kKeys) + 2;
  // Some 7,500 held connections. Each costs what its socket objects keep
  // (a WebSocket some 15 KB, an HTTP connection some 4 KB), some 75 MB
  // together, and a flood's burst of handshakes and requests peaks some
  // 15 MB above what they keep. 86-95 MB here on 2 cores and on all, the
  // same with the 2 cores kept busy besides: too little room below 100 MB
  // for a loaded machine.
  floodAndVisit(QStringLiteral("2001:db8:c17b"), kKeys, 2,
                {{"kept-alive connections and sockets", QStringLiteral("page+thumb+thumbSmallWindow+badToken"), per,
                  QStringLiteral("ping+silent+pingUnread"), per, {}, 1}},
                3, qint64(110) * 1000 * 1000);
}

}  // namespace
}  // namespace zv
