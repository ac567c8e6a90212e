// The pick server against a flood that holds every slot it takes and uses
// each as a browser would once: kept-alive connections that brought one
// request, sockets that only ping, answers never read. The total comes
// from the process's real descriptor limit; the flood's /64s are addresses
// on the loopback interface.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine_call_waits.h"
#include "jpeg_bytes.h"
#include "pick/loopback_addresses.h"
#include "pick/pick_server_live_fixture.h"
#include "service/native/engine_lib.h"
#include "service/pick_server/transport/ipv6_address.h"
#include "service/pick_server/transport/pick_http_server.h"
#include "service/pick_server/transport/pick_output_watch.h"
#include "service/pick_server/transport/pick_ws_listener.h"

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

// Lines the server logs, counted while a flood runs, and passed on.
int g_serverLines = 0;
QtMessageHandler g_before = nullptr;
void countServerLines(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QLatin1String("[PickHttp]")) || text.startsWith(QLatin1String("[PickWS]")) ||
      text.startsWith(QLatin1String("[Server]"))) {
    ++g_serverLines;
  }
  if (g_before) g_before(type, context, text);
}

// Counted without sorting or copying names: thousands of them, on the
// server's own thread.
int openDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return 0;
  int n = 0;
  while (const dirent* e = ::readdir(dir)) n += e->d_name[0] == '.' ? 0 : 1;
  ::closedir(dir);
  return n - 1;  // the listing's own
}

// What the system holds queued to send for this process's sockets, as it
// charges it in its own memory (buffers and their overhead, not only the
// bytes), and the most one socket holds.
struct SystemSendQueue {
  qint64 total = 0;
  qint64 most = 0;
  int holding = 0;
  // What it holds received for them, not read yet.
  qint64 received = 0;
};
SystemSendQueue systemSendQueue() {
  SystemSendQueue q;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return q;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::uint32_t mem[SK_MEMINFO_VARS] = {};
    socklen_t size = sizeof mem;
    if (::getsockopt(std::atoi(e->d_name), SOL_SOCKET, SO_MEMINFO, mem, &size) != 0) continue;
    const qint64 queued = mem[SK_MEMINFO_WMEM_QUEUED];
    q.total += queued;
    q.most = std::max(q.most, queued);
    q.holding += queued > 0 ? 1 : 0;
    q.received += mem[SK_MEMINFO_RMEM_ALLOC];
  }
  ::closedir(dir);
  return q;
}

// What the machine's TCP sockets hold, both ends of every connection
// (/proc/net/sockstat, "TCP: ... mem" in pages); -1 where unread.
qint64 systemTcpBytes() {
  QFile f(QStringLiteral("/proc/net/sockstat"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (!line.startsWith("TCP:")) continue;
    const QList<QByteArray> words = line.simplified().split(' ');
    for (qsizetype i = 1; i + 1 < words.size(); ++i) {
      if (words[i] == "mem") return words[i + 1].toLongLong() * ::sysconf(_SC_PAGESIZE);
    }
  }
  return -1;
}

// One kept-alive connection of a guest's, from `source` (any address when
// empty): each get() sends a request and reads its whole answer.
class KeptAlive {
 public:
  bool connect(quint16 port, const QString& source = {}) {
    if (!source.isEmpty() && !socket_.bind(QHostAddress(source))) return false;
    socket_.connectToHost(QHostAddress::LocalHostIPv6, port);
    return socket_.waitForConnected(5000);
  }
  bool open() const { return socket_.state() == QAbstractSocket::ConnectedState; }
  QString error() const { return socket_.errorString(); }
  // The answer's status, 0 when none came whole within `ms`; `seconds`:
  // how long it took.
  int get(const QByteArray& target, double* seconds, int ms = 5000) {
    QElapsedTimer took;
    took.start();
    socket_.write("GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
    // Out at once, as a browser's: not on the loop's next turn.
    socket_.flush();
    QByteArray in;
    qsizetype end = -1;
    qint64 length = -1;
    const bool whole = QTest::qWaitFor(
        [&] {
          in += socket_.readAll();
          if (end < 0 && (end = in.indexOf("\r\n\r\n")) >= 0) {
            const qsizetype at = in.toLower().indexOf("content-length:");
            length = at < 0 ? 0 : in.mid(at + 15, in.indexOf('\r', at) - at - 15).trimmed().toLongLong();
          }
          return !open() || (end >= 0 && in.size() >= end + 4 + length);
        },
        ms);
    *seconds = took.nsecsElapsed() / 1e9;
    if (!whole || end < 0 || in.size() < end + 4 + length) return 0;
    return in.mid(9, 3).toInt();
  }

 private:
  QTcpSocket socket_;
};

class PickTransportHoldLive : public PickServerLive {
 protected:
  explicit PickTransportHoldLive(std::optional<rlim_t> softLimit) : soft_limit_(softLimit) { ownServerThread = true; }
  void SetUp() override {
    // Before the server reads it for its total.
    limit_.emplace(soft_limit_);
    PickServerLive::SetUp();
  }
  void TearDown() override {
    PickServerLive::TearDown();
    limit_.reset();
  }

  // The shared count of both ports, read on the server's thread.
  int capsTotal() {
    int n = 0;
    server->serverThread().run([&] { n = server->httpServer()->caps().total(); });
    return n;
  }
  int capsOpen() {
    int n = 0;
    server->serverThread().run([&] { n = server->httpServer()->caps().open(); });
    return n;
  }
  // What each of `keys` holds on both ports.
  std::vector<int> heldBy(const QStringList& keys) {
    std::vector<int> held;
    server->serverThread().run([&] {
      const PickConnectionCaps& caps = server->httpServer()->caps();
      for (const QString& key : keys) held.push_back(caps.open(PickConnectionCaps::kHttp, key) + caps.open(PickConnectionCaps::kWs, key));
    });
    return held;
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
    // Pages the customer opened before the flood (each its socket and two
    // kept-alive thumbnail connections), all of which he must keep; and
    // newcomers from fresh /64s, one a second, once the flood holds all.
    int customerPages = 0;
    int freshNewcomers = 0;
    // Its connections are closed by the rate floor and opened again all
    // the while: its keys never all stand still at once, and none may
    // hold more than its share.
    bool churns = false;
    // The newcomers ask for the page with the link: customers arriving
    // mid-flood. Otherwise strangers asking for a public file.
    bool newcomersShowLink = false;
    // What the server reaches today where it misses the goal (every
    // answer within a second, every request served): the bound asserted,
    // the goal printed beside it. Lower it as the server gets there.
    double slowestReached = 1.0;
    int unservedReached = 0;
  };

  // Floods from `keys` /64s, one after the other; during each, once it
  // holds the total, a customer with the link loads the page, attaches
  // and loads every thumbnail, `visits` times, each time to a full server.
  // Each must be served within a second, and the flood's keys end up
  // holding a share each.
  // `prefix` is the /48 of the flood's /64s, one for each test: tests run
  // side by side.
  // `growthBound`: the most the program's resident memory may grow from
  // before a flood to its peak during it; `withSystemBound`: the same for
  // that memory and what the system holds queued for its sockets together.
  void floodAndVisit(const QString& prefix, int keys, int addressesPerKey, const std::vector<Flood>& floods, int visits,
                     qint64 growthBound, qint64 withSystemBound) {
    if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    QStringList all, sources;
    for (int k = 0; k < keys; ++k) {
      QStringList ofKey;
      for (int a = 1; a <= addressesPerKey; ++a) ofKey << QStringLiteral("%1:%2::%3").arg(prefix).arg(k + 1, 0, 16).arg(a, 0, 16);
      all += ofKey;
      sources << ofKey.join(',');
    }
    QStringList fresh;
    for (int n = 1; n <= 16; ++n) fresh << QStringLiteral("%1:ff%2::1").arg(prefix).arg(n, 2, 16, QLatin1Char('0'));
    all += fresh;
    LoopbackAddresses lo;
    // A container may deny root the network administration this needs.
    if (!lo.add(all)) GTEST_SKIP() << "ip addr add on lo was refused (no network administration here)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 id = addProject(QStringLiteral("婚礼"));
    const QStringList photos = addFlatPhotos(id, dir, 10);
    ASSERT_FALSE(HasFailure());
    const QString token = awaitResult(server->ensureGuestToken(id, false));
    // A full-size original of a 24-megapixel camera's size in bytes, shared
    // for delivery beside the photos.
    {
      QFile original(dir.filePath(QStringLiteral("original.jpg")));
      const QByteArray bytes = testing_support::noisyJpegBytes(QSize(6000, 4000));
      ASSERT_TRUE(original.open(QIODevice::WriteOnly) && original.write(bytes) == bytes.size());
    }
    settle(projects->setRemoteDeliveryRootPath(id, dir.path()));
    const QString originalTarget =
        QStringLiteral("/deliver/api/file?projectId=%1&rel=original.jpg&t=%2")
            .arg(id)
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(liveResult(service->ensureDeliveryToken(id)))));
    const auto visit = [&] {
      QProcess guest;
      startThumbGuest(guest, id, token, 1, photos);
      EXPECT_TRUE(waitFor([&] { return guest.state() == QProcess::NotRunning; }, 120000));
      return QJsonDocument::fromJson(guest.readAllStandardOutput().trimmed()).object();
    };
    // The engine started and the photos read once, before any flood.
    const QJsonObject warm = visit();
    ASSERT_EQ(warm.value("thumbs").toArray().size(), photos.size()) << QJsonDocument(warm).toJson().toStdString();
    const int total = capsTotal();
    const int share = (total + keys - 1) / keys;
    QStringList floodKeys;
    for (const QString& s : sources) floodKeys << pickGuestKey(QHostAddress(s.section(',', 0, 0)));

    const QByteArray thumbTarget = QStringLiteral("/pick/api/thumb?projectId=%1&id=%2&t=%3")
                                       .arg(id)
                                       .arg(photos.first())
                                       .arg(QString::fromLatin1(QUrl::toPercentEncoding(token)))
                                       .toLatin1();
    int freshUsed = 0;
    for (const Flood& flood : floods) {
      SCOPED_TRACE(flood.name);
      QTest::qWait(300);
      const qint64 idle = residentBytes();
      qint64 peak = idle;
      const qint64 idleSystem = systemSendQueue().total;
      const qint64 idleTcp = systemTcpBytes();
      qint64 peakTcp = idleTcp;
      // The customer's pages, open before the flood.
      std::vector<Page*> heldPages;
      std::vector<std::unique_ptr<KeptAlive>> heldThumbs;
      for (int p = 0; p < flood.customerPages; ++p) {
        heldPages.push_back(&open(id, token));
        for (int t = 0; t < 2; ++t) {
          auto& c = heldThumbs.emplace_back(std::make_unique<KeptAlive>());
          double seconds = 0;
          ASSERT_TRUE(c->connect(server->httpPort()));
          ASSERT_EQ(c->get(thumbTarget, &seconds), 200);
        }
      }
      for (Page* page : heldPages) {
        ASSERT_TRUE(waitFor([&] { return !page->ofType(QStringLiteral("snapshot")).isEmpty(); })) << "the page attached";
      }
      QProcess flooder;
      flooder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
      flooder.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(ZV_SOURCE_DIR "/tests/support/pick/pick_holding_flood.py"),
                                QString::number(server->httpPort()), QString::number(server->wsPort()),
                                QStringLiteral("::1"), QString::number(id), token, photos.first(), originalTarget,
                                QStringLiteral("%1:%2,%3:%4").arg(flood.http).arg(flood.httpPerKey).arg(flood.ws).arg(flood.wsPerKey),
                                QStringLiteral("600"), QString::number(flood.pingEverySeconds)} +
                        sources);
      int mostOfAKey = 0;  // both ports, while the customer came
      // Memory from the flood's first connection to its last.
      QTimer memory;
      memory.setInterval(100);
      qint64 peakQueued = 0;  // unsent output of all connections together
      int peakDescriptors = 0, ticks = 0;
      SystemSendQueue peakSystem;
      qint64 peakReceived = 0;
      QObject::connect(&memory, &QTimer::timeout, [&] {
        peak = std::max(peak, residentBytes());
        peakQueued = std::max(peakQueued, PickOutputWatch::totalQueued());
        if (++ticks % 10 == 0) {
          peakDescriptors = std::max(peakDescriptors, openDescriptors());
          const SystemSendQueue now = systemSendQueue();
          if (now.total > peakSystem.total) peakSystem = now;
          peakReceived = std::max(peakReceived, now.received);
          peakTcp = std::max(peakTcp, systemTcpBytes());
        }
      });
      g_serverLines = 0;
      g_before = qInstallMessageHandler(countServerLines);
      QElapsedTimer flooding;
      flooding.start();
      memory.start();
      const auto sample = [&] {
        peak = std::max(peak, residentBytes());
        for (const int held : heldBy(floodKeys)) mostOfAKey = std::max(mostOfAKey, held);
      };
      QByteArray floodOut;
      EXPECT_TRUE(waitFor(
          [&] {
            floodOut += flooder.readAllStandardOutput();
            return floodOut.contains("flooding") || flooder.state() == QProcess::NotRunning;
          },
          120000));
      const auto full = [&] { return waitFor([&] { return capsOpen() == total; }, 30000); };
      EXPECT_TRUE(full()) << "the flood holds every slot: " << capsOpen();
      // Its sockets quiet and its unread answers standing for a while (seen
      // within a second): every one of them may make room.
      QTest::qWait(limits.reusableAfterMs + 1500);
      Customer customer;
      int cameToFull = 0;
      for (int v = 0; v < visits; ++v) {
        cameToFull += full() ? 1 : 0;
        // The customer who came before uses his kept-alive connections as
        // his page does, within the idle timeout.
        for (auto& c : heldThumbs) {
          double seconds = 0;
          const int status = c->open() ? c->get(thumbTarget, &seconds) : 0;
          ++customer.attempts;
          customer.served += status == 200 ? 1 : 0;
          if (status != 200) customer.failures << QStringLiteral("kept-alive thumbnail %1").arg(status);
          if (seconds >= 1.0) customer.slow << QStringLiteral("kept-alive thumbnail in %1 s").arg(seconds);
          customer.slowest = std::max(customer.slowest, seconds);
        }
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
      // Newcomers from fresh /64s, one a second, each kept alive after.
      std::vector<std::unique_ptr<KeptAlive>> newcomers;
      for (int n = 0; n < flood.freshNewcomers; ++n) {
        auto& c = newcomers.emplace_back(std::make_unique<KeptAlive>());
        double seconds = 0;
        QElapsedTimer connecting;
        connecting.start();
        const bool connected = c->connect(server->httpPort(), fresh[freshUsed++ % fresh.size()]);
        const double connectSeconds = connecting.nsecsElapsed() / 1e9;
        const QByteArray target = flood.newcomersShowLink
                                      ? QStringLiteral("/pick/%1?t=%2").arg(id).arg(QString::fromLatin1(QUrl::toPercentEncoding(token))).toLatin1()
                                      : QByteArrayLiteral("/assets/pick.js");
        const int status = connected ? c->get(target, &seconds) : 0;
        ++customer.attempts;
        customer.served += status == 200 ? 1 : 0;
        // Which of them failed tells a full accept queue (its handshake
        // dropped and sent again) from a connection taken or answered late.
        if (!connected) {
          customer.failures << QStringLiteral("newcomer not connected in %1 s (%2)").arg(connectSeconds).arg(c->error());
        } else if (status != 200) {
          customer.failures << QStringLiteral("newcomer %1 after %2 s, connected in %3 s, its connection %4")
                                   .arg(status)
                                   .arg(seconds)
                                   .arg(connectSeconds)
                                   .arg(c->open() ? QStringLiteral("open") : QStringLiteral("closed: ") + c->error());
        }
        if (seconds >= 1.0) customer.slow << QStringLiteral("newcomer in %1 s").arg(seconds);
        customer.slowest = std::max(customer.slowest, seconds);
        QTest::qWait(1000);
      }
      // The IPv6 check, run while the flood holds the total: its socket
      // finds a descriptor, and the server stays on.
      bool checkOpened = false;
      setNetworkAddressListerForTesting([&] {
        const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd < 0) throw std::runtime_error("no netlink socket");
        ::close(fd);
        checkOpened = true;
        return addresses;
      });
      settle(server->probeIpv6Reachability());
      setNetworkAddressListerForTesting([this] { return addresses; });
      // The customer who came before kept every connection, and each still
      // answers.
      int kept = 0, held = 0;
      for (Page* page : heldPages) {
        ++held;
        kept += page->closed ? 0 : 1;
      }
      for (auto& c : heldThumbs) {
        ++held;
        double seconds = 0;
        const bool open = c->open();
        const int status = open ? c->get(thumbTarget, &seconds) : 0;
        kept += open && status == 200 ? 1 : 0;
        customer.slowest = std::max(customer.slowest, seconds);
        if (seconds >= 1.0) customer.slow << QStringLiteral("kept-alive thumbnail in %1 s").arg(seconds);
      }
      // The flood's own reopened connections keep waiting: its keys settle
      // to a share each.
      int spread = 0;
      EXPECT_TRUE(waitFor(
          [&] {
            int most = 0, least = total;
            for (const int held : heldBy(floodKeys)) {
              most = std::max(most, held);
              least = std::min(least, held);
            }
            spread = most - least;
            if (flood.churns) return most <= share + 1;
            return capsOpen() == total && spread <= 1;
          },
          15000))
          << "the /64s hold from " << spread << " apart";
      // The flood looks at each of its connections once a second: one taken
      // for the customer within the last second before it stops would count
      // as held to the end. A server on its own thread serves the visits
      // within that second.
      QTest::qWait(1500);
      flooder.closeWriteChannel();
      EXPECT_TRUE(waitFor([&] { return flooder.state() == QProcess::NotRunning; }, 60000));
      memory.stop();
      qInstallMessageHandler(g_before);
      const double floodSeconds = flooding.elapsed() / 1000.0;
      // Each peak over its idle, added: what both may have held at once at
      // most, however the samples of the two fell.
      const qint64 withSystem = (peak - idle) + std::max<qint64>(0, peakSystem.total - idleSystem);
      const int logLines = g_serverLines;
      floodOut += flooder.readAllStandardOutput();
      const QJsonObject flooded = QJsonDocument::fromJson(floodOut.trimmed().split('\n').last()).object();
      std::printf("[pick transport] %s from %d /64s (%d HTTP and %d WebSocket connections each, pinging every %g s) against a total of %d "
                  "(soft descriptor limit %lld): %d of %d visits came to a full server, at most %d held by one /64 "
                  "(share %d); customer served %d of %d (%d newcomers from fresh /64s), kept %d of the %d connections he "
                  "held before the flood, slowest %.3f s; resident memory idle %.1f MB, peak %.1f MB, unsent output "
                  "at most %.1f MB; the system's send queue at most %.1f MB (%d sockets holding some, the most %.0f KB); "
                  "memory and the system's send queue over idle at most %.1f MB; its receive queue at most %.1f MB; the "
                  "machine's TCP memory (both ends) idle %.1f MB, peak %.1f MB; "
                  "descriptors at most %d; the IPv6 check opened its socket: %s, server still on: %s; "
                  "%d server log lines in %.0f s; flood saw %s\n",
                  flood.name, keys, flood.httpPerKey, flood.wsPerKey, flood.pingEverySeconds, total, static_cast<long long>(softLimitNow()),
                  cameToFull, visits, mostOfAKey, share, customer.served, customer.attempts, flood.freshNewcomers, kept, held,
                  customer.slowest, idle / 1e6, peak / 1e6, peakQueued / 1e6, peakSystem.total / 1e6, peakSystem.holding,
                  peakSystem.most / 1e3, withSystem / 1e6, peakReceived / 1e6, idleTcp / 1e6, peakTcp / 1e6, peakDescriptors, checkOpened ? "yes" : "no",
                  server->isRunning() ? "yes" : "no", logLines, floodSeconds,
                  QJsonDocument(flooded).toJson(QJsonDocument::Compact).constData());
      std::fflush(stdout);
      EXPECT_EQ(kept, held) << "the customer who came before the flood keeps every connection";
      EXPECT_TRUE(checkOpened) << "the IPv6 check found no descriptor";
      EXPECT_TRUE(server->isRunning());
      EXPECT_TRUE(server->serverEnabled());
      EXPECT_LT(peakDescriptors, softLimitNow());
      // A few lines of each kind a minute, however many /64s: some twenty
      // kinds at most.
      EXPECT_LE(logLines, 100 * std::max(1.0, floodSeconds / 60)) << "server log lines";
      EXPECT_EQ(cameToFull, visits);
      if (flood.slowestReached > 1.0 || flood.unservedReached > 0)
        std::printf("[pick transport] %s: goal every request served within 1 s: %s (slowest %.3f s, %d unserved)\n",
                    flood.name, customer.served == customer.attempts && customer.slowest < 1.0 ? "met" : "MISSED",
                    customer.slowest, customer.attempts - customer.served);
      EXPECT_GE(customer.served, customer.attempts - flood.unservedReached) << customer.failures.join(", ").toStdString();
      EXPECT_LT(customer.slowest, flood.slowestReached) << customer.slow.join(", ").toStdString();
      // Unsent output shares one budget, however many connections hold
      // some: a cap each would allow thousands of caps. Past the budget each
      // holds the floor and what was written before it was found full (an
      // answer, a few pongs).
      EXPECT_LE(peakQueued, qint64(limits.outputBudgetBytes) + qint64(total) * 2 * limits.outputFloorBytes);
      EXPECT_LT(peak - idle, growthBound);
      // What the system holds queued for the server's sockets is the
      // machine's memory as surely as the program's own.
      EXPECT_LT(withSystem, withSystemBound) << "memory and the system's send queue over idle";
      EXPECT_GT(flooded.value("busy").toInt() + flooded.value("closedAtOnce").toInt(), 0) << "refused beyond the total";
      // The customer's room came from what the flood held, of whatever kind
      // it held. The flood counts what it sees ending; it does not see all
      // (a reset after the server probed its closed window may not reach it).
      const QJsonObject gaveWay = flooded.value("gaveWay").toObject();
      for (const QString& kind : flood.givesWay) EXPECT_GT(gaveWay.value(kind).toInt(), 0) << kind.toStdString();
      heldThumbs.clear();
      newcomers.clear();
      for (Page* page : heldPages) page->socket.close();
      EXPECT_TRUE(waitFor([&] { return capsOpen() == 0; }, 30000)) << capsOpen();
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
  ASSERT_EQ(capsTotal(), pickTotalConnectionCap(1024));
  ASSERT_EQ(capsTotal(), 384);
  // 96 on a port from each /64, the most one may hold: more than the total.
  const int most = limits.connectionsPerAddress;
  const QString everyRequest = QStringLiteral("page+thumb+thumbSmallWindow+badToken");
  floodAndVisit(QStringLiteral("2001:db8:c17a"), 5, 4,
                {{"kept-alive connections and sockets", everyRequest, most, QStringLiteral("ping+silent+pingUnread"), most, {}},
                 // A key gives up what moved the fewest bytes first: a silent
                 // socket before one that pings.
                 {"sockets that only ping or say nothing", {}, 0, QStringLiteral("ping+silent"), most, {"silent"}},
                 {"answers never read", QStringLiteral("thumbSmallWindow"), most, {}, 0, {}},
                 // Past each key's budget of messages: the rest is read and
                 // dropped unparsed.
                 {"sockets that send a star a second", {}, 0, QStringLiteral("messages+ping"), most, {}}},
                3, qint64(100) * 1000 * 1000, qint64(100) * 1000 * 1000);
}

// Strangers that ask for a public file with a receive window of 1 KB and
// read a kilobyte every 2 s are always mid-download; with a customer who
// opened his pages before them, and newcomers from fresh /64s during them.
TEST_F(PickTransportHoldAt1024Live, SlowReadersFromFiveSlash64sLeaveTheCustomerHisConnectionsAndServeNewcomersWithinASecond) {
  if (::geteuid() != 0) GTEST_SKIP() << "the flood's IPv6 addresses are added to the loopback interface, which needs root";
  ASSERT_EQ(capsTotal(), 384);
  const int most = limits.connectionsPerAddress;
  Flood slowJs{"slow readers of pick.js, a customer with two pages", QStringLiteral("slowJs"), most, {}, 0, {}};
  slowJs.customerPages = 2;
  slowJs.freshNewcomers = 8;
  slowJs.churns = true;
  Flood slowMixed{"slow readers of thumbnails and pick.js, sockets that only ping", QStringLiteral("slowThumb+slowJs"), most,
                  QStringLiteral("ping+silent"), most, {}};
  slowMixed.customerPages = 1;
  slowMixed.freshNewcomers = 8;
  slowMixed.churns = true;
  floodAndVisit(QStringLiteral("2001:db8:c20a"), 5, 4, {slowJs, slowMixed}, 2, qint64(100) * 1000 * 1000,
                qint64(100) * 1000 * 1000);
}

// More /64s than the total: 4,096 of them, asking for the page without the
// link or for a thumbnail with a wrong token, again at once when refused,
// so that a share rounds to nothing. A customer who opened his page before
// keeps it; he and customers arriving from fresh /64s are served.
TEST_F(PickTransportHoldAt1024Live, StrangersFrom4096Slash64sLeaveCustomersWithTheLinkServedWithinASecond) {
  if (::geteuid() != 0) GTEST_SKIP() << "the flood's IPv6 addresses are added to the loopback interface, which needs root";
  ASSERT_EQ(capsTotal(), 384);
  Flood strangers{"tokenless and bad-token connections from 4,096 /64s", QStringLiteral("page+badToken"), 1, {}, 0, {}};
  strangers.customerPages = 1;
  strangers.freshNewcomers = 4;
  strangers.newcomersShowLink = true;
  strangers.churns = true;
  floodAndVisit(QStringLiteral("2001:db8:c20b"), 4096, 1, {strangers}, 2, qint64(100) * 1000 * 1000,
                qint64(100) * 1000 * 1000);
}

TEST_F(PickTransportHoldRaisedLive, EightySlash64sHoldingTheRaisedTotalLeaveTheCustomerServedWithinASecond) {
  if (::geteuid() != 0) GTEST_SKIP() << "the flood's IPv6 addresses are added to the loopback interface, which needs root";
  const int total = capsTotal();
  constexpr int kKeys = 80;
  // Each /64's share must leave room for a browser's page: its socket and
  // six thumbnails at once.
  if (total < kKeys * 16) GTEST_SKIP() << "the hard descriptor limit gives a total of " << total << " only";
  // Past the total, both ports together, by enough that the connections
  // the rate floor closes and the flood opens again leave it full.
  const int per = total / (2 * kKeys) + 8;
  // Some 7,500 held connections. Each costs what its socket objects keep
  // (a WebSocket some 15 KB, an HTTP connection some 4 KB), some 75 MB
  // together, and a flood's burst of handshakes and requests peaks some
  // 15 MB above what they keep. 86-95 MB here on 2 cores and on all, the
  // same with the 2 cores kept busy besides: too little room below 100 MB
  // for a loaded machine.
  // The same total held by slow readers of thumbnails and pick.js, with
  // a customer's page open before them and newcomers from fresh /64s.
  // They read a kilobyte a second, just above the rate floor, as a
  // stranger who read the rules would: each holds its slot.
  Flood slow{"slow readers just above the floor, and sockets", QStringLiteral("trickleThumb+trickleJs"), per,
             QStringLiteral("ping+silent"), per, {}, 1};
  slow.customerPages = 1;
  slow.freshNewcomers = 8;
  // Slow readers below the rate floor (a kilobyte every 2 s), closed by it
  // and back at once all the while.
  Flood below{"slow readers below the floor, churning", QStringLiteral("slowThumb+slowJs"), per, QStringLiteral("ping+silent"), per, {}, 1};
  below.customerPages = 1;
  below.freshNewcomers = 8;
  below.churns = true;
  // Slow readers of a full-size original below and above the floor: each
  // answer is megabytes that never end, however slowly it is taken.
  Flood originals{"slow readers of originals, below and above the floor", QStringLiteral("slowOriginal+trickleOriginal"), per,
                  QStringLiteral("ping+silent"), per, {}, 1};
  originals.customerPages = 1;
  originals.freshNewcomers = 8;
  originals.churns = true;
  // A star a second from a third of the sockets, some 1,250 messages a
  // second, each key within its budget; the pages attached are told of
  // each change.
  Flood messages{"sockets that send a star a second", QStringLiteral("thumb"), per, QStringLiteral("messages+ping+silent"), per, {}, 1};
  messages.customerPages = 1;
  floodAndVisit(QStringLiteral("2001:db8:c17b"), kKeys, 2,
                {{"kept-alive connections and sockets", QStringLiteral("page+thumb+thumbSmallWindow+badToken"), per,
                  QStringLiteral("ping+silent+pingUnread"), per, {}, 1},
                 slow, below, originals, messages},
                // With what the system holds for the sockets: 50-87 MB on all
                // processors, the program's own share of it the most.
                3, qint64(110) * 1000 * 1000, qint64(110) * 1000 * 1000);
}

}  // namespace
}  // namespace zv
