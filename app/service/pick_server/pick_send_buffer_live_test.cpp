// What the system holds of the pick server's answers, with room and under
// pressure: a guest with a kilobyte's receive window that reads nothing of
// a full-size original, and a customer who downloads it and a page of
// thumbnails. The real server on the loopback address.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/sock_diag.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine_call_waits.h"
#include "jpeg_bytes.h"
#include "pick/loopback_addresses.h"
#include "pick/pick_server_live_fixture.h"
#include "service/native/engine_lib.h"
#include "service/pick_server/transport/pick_http_server.h"
#include "service/pick_server/transport/pick_send_buffer.h"

namespace zv {
namespace {

// This process's socket whose peer is `peer`: the server's side of a
// guest's connection. -1 when none.
int servedSideOf(const sockaddr_in6& peer) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    sockaddr_in6 other{};
    socklen_t size = sizeof other;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&other), &size) == 0 && other.sin6_family == AF_INET6 &&
        other.sin6_port == peer.sin6_port && std::memcmp(&other.sin6_addr, &peer.sin6_addr, sizeof peer.sin6_addr) == 0) {
      found = fd;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// What the system holds queued to send on `fd`, as it charges it.
qint64 queuedBySystem(int fd) {
  std::uint32_t mem[SK_MEMINFO_VARS] = {};
  socklen_t size = sizeof mem;
  return ::getsockopt(fd, SOL_SOCKET, SO_MEMINFO, mem, &size) == 0 ? mem[SK_MEMINFO_WMEM_QUEUED] : -1;
}

// Field `field` of a /proc/sys file of numbers; `otherwise` where unread.
qint64 systemValue(const char* path, qint64 otherwise, int field = 0) {
  QFile f(QString::fromLatin1(path));
  if (!f.open(QIODevice::ReadOnly)) return otherwise;
  const QList<QByteArray> values = f.readAll().simplified().split(' ');
  bool ok = false;
  const qint64 v = field < values.size() ? values[field].toLongLong(&ok) : 0;
  return ok ? v : otherwise;
}

// What the system holds of `fd`'s output in bytes, not yet taken.
qint64 unsentBySystem(int fd) {
  int unsent = 0;
  return ::ioctl(fd, SIOCOUTQ, &unsent) == 0 ? unsent : -1;
}

int sendBufferOf(int fd) {
  int size = 0;
  socklen_t length = sizeof size;
  return ::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &length) == 0 ? size : -1;
}

class PickSendBufferLive : public PickServerLive {
 protected:
  PickSendBufferLive() {
    // As the program runs it: the test's own waits do not pace its turns.
    ownServerThread = true;
    limits.totalConnections = 40;
    // Nobody here is slow for the floor within the test's few seconds.
    limits.minRateGraceMs = 60'000;
    // A part of the system's budget below the share once some twenty
    // connections are open.
    limits.systemSendBudgetBytes = 2 * 1024 * 1024;
  }
  int open() {
    int n = 0;
    server->serverThread().run([&] { n = server->httpServer()->caps().open(); });
    return n;
  }
  // The page with its thumbnails, loaded as a browser does: how many were
  // served, the slowest one's seconds and the page's.
  struct PageLoad {
    int served = 0;
    double slowest = 0;
    double page = 0;
  };
  PageLoad loadPage(qint64 id, const QString& token, const QStringList& photos) {
    QProcess guest;
    startThumbGuest(guest, id, token, 1, photos);
    EXPECT_TRUE(waitFor([&] { return guest.state() == QProcess::NotRunning; }, 60000));
    const QJsonObject seen = QJsonDocument::fromJson(guest.readAllStandardOutput().trimmed()).object();
    PageLoad load;
    for (const QJsonValue& t : seen.value("thumbs").toArray()) {
      load.served += t.toObject().value("status").toInt() == 200 ? 1 : 0;
      load.slowest = std::max(load.slowest, t.toObject().value("seconds").toDouble());
    }
    load.page = seen.value("page").toObject().value("seconds").toDouble();
    return load;
  }
};

// A guest that reads nothing leaves the system holding at most its part
// of the system's budget once its /64 holds more than a browser's
// connections and the server is past half its total; with room it holds
// what the system gives. A customer from a /64 of his own keeps the
// system's own buffers either way, and his download of the original is
// whole (its time printed, before the crowd and beside it).
TEST_F(PickSendBufferLive, CrowdedTheSystemHoldsAShareOfASlowReadersAnswerAndACustomerStillGetsHisWhole) {
  if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  // The crowd from a /64 of its own where the loopback interface may take
  // one; else from the customer's.
  LoopbackAddresses lo;
  const QString stranger = QStringLiteral("2001:db8:c20e::1");
  const bool ownKey = ::geteuid() == 0 && lo.add({stranger});
  const QHostAddress crowd = ownKey ? QHostAddress(stranger) : QHostAddress::LocalHostIPv6;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const qint64 id = addProject(QStringLiteral("交付"));
  const QStringList photos = addFlatPhotos(id, dir, 10);
  ASSERT_FALSE(HasFailure());
  const QByteArray original = testing_support::noisyJpegBytes(QSize(6000, 4000));
  {
    QFile f(dir.filePath(QStringLiteral("original.jpg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(original) == original.size());
  }
  settle(projects->setRemoteDeliveryRootPath(id, dir.path()));
  const QString token = awaitResult(server->ensureGuestToken(id, false));
  const QByteArray request =
      QStringLiteral("GET /deliver/api/file?projectId=%1&rel=original.jpg&t=%2 HTTP/1.1\r\nHost: a\r\n\r\n")
          .arg(id)
          .arg(QString::fromLatin1(QUrl::toPercentEncoding(liveResult(service->ensureDeliveryToken(id)))))
          .toLatin1();
  // The thumbnails made once, before either is timed.
  ASSERT_EQ(loadPage(id, token, photos).served, photos.size());
  const qint64 share = limits.outputBytes;
  // The slow reader's part of the system's budget among the crowd and itself.
  constexpr int kCrowd = 21;
  const qint64 part = pickSendBound(kCrowd + 1, limits.systemSendBudgetBytes, share, limits.systemSendFloorBytes);
  ASSERT_LT(part, share) << "the part must differ from the share for this to tell";
  const struct {
    const char* name;
    int held;  // idle connections open before the guests come
    bool bounded;
  } cases[] = {{"with room", 0, false}, {"past a browser's connections and half the total", kCrowd, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < c.held; ++i) {
      auto& s = idle.emplace_back(std::make_unique<QTcpSocket>());
      ASSERT_TRUE(s->bind(crowd));
      s->connectToHost(QHostAddress::LocalHostIPv6, server->httpPort());
      ASSERT_TRUE(s->waitForConnected(5000));
    }
    ASSERT_TRUE(waitFor([&] { return open() == c.held; }));

    // The slow reader: a kilobyte's window, nothing read.
    const int slow = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(slow, 0);
    const int window = 1024;
    ::setsockopt(slow, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in6 from{};
    from.sin6_family = AF_INET6;
    ASSERT_EQ(::inet_pton(AF_INET6, crowd.toString().toLatin1().constData(), &from.sin6_addr), 1);
    ASSERT_EQ(::bind(slow, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(server->httpPort());
    to.sin6_addr = in6addr_loopback;
    ASSERT_EQ(::connect(slow, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    ASSERT_EQ(::send(slow, request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
    sockaddr_in6 self{};
    socklen_t selfSize = sizeof self;
    ::getsockname(slow, reinterpret_cast<sockaddr*>(&self), &selfSize);
    int served = -1;
    ASSERT_TRUE(waitFor([&] { return (served = servedSideOf(self)) >= 0; }));
    qint64 most = 0, mostUnsent = 0;
    QElapsedTimer watching;
    watching.start();
    waitFor(
        [&] {
          most = std::max(most, queuedBySystem(served));
          mostUnsent = std::max(mostUnsent, unsentBySystem(served));
          return watching.elapsed() > 2000;
        },
        5000);
    const int slowBuffer = sendBufferOf(served);

    // The customer downloads the original whole, and the page with its
    // thumbnails.
    QTcpSocket customer;
    customer.connectToHost(QHostAddress::LocalHostIPv6, server->httpPort());
    ASSERT_TRUE(customer.waitForConnected(5000));
    sockaddr_in6 customerEnd{};
    customerEnd.sin6_family = AF_INET6;
    customerEnd.sin6_port = htons(customer.localPort());
    customerEnd.sin6_addr = in6addr_loopback;
    int customerSide = -1;
    ASSERT_TRUE(waitFor([&] { return (customerSide = servedSideOf(customerEnd)) >= 0; }));
    QElapsedTimer took;
    took.start();
    customer.write(request);
    QByteArray in;
    const bool whole = waitFor(
        [&] {
          in += customer.readAll();
          return in.size() >= original.size() && in.indexOf("\r\n\r\n") >= 0 &&
                 in.size() - in.indexOf("\r\n\r\n") - 4 >= original.size();
        },
        60000);
    const double seconds = took.nsecsElapsed() / 1e9;
    const int customerBuffer = sendBufferOf(customerSide);
    const qsizetype bodyAt = in.indexOf("\r\n\r\n") + 4;
    EXPECT_TRUE(whole && in.startsWith("HTTP/1.1 200") && in.mid(bodyAt) == original) << in.size() << " bytes";
    const PageLoad page = loadPage(id, token, photos);
    EXPECT_EQ(page.served, photos.size());
    std::printf("[pick send buffer] %s: the slow reader's system queue at most %.0f KB, %.0f KB of output unsent (send buffer "
                "%d KB, its part %lld KB); the customer's send buffer %d KB; "
                "the customer's original of %.1f MB in %.3f s (%.1f MB/s), %d of %lld thumbnails, slowest %.3f s, page %.3f s\n",
                c.name, most / 1024.0, mostUnsent / 1024.0, slowBuffer / 1024, static_cast<long long>(part / 1024),
                customerBuffer / 1024, original.size() / 1e6, seconds,
                original.size() / 1e6 / std::max(seconds, 1e-6), page.served, static_cast<long long>(photos.size()),
                page.slowest, page.page);
    std::fflush(stdout);
    // The system caps a buffer asked for at its own most (net.core.wmem_max,
    // 208 KB on a stock kernel), so the part's buffer may come out smaller.
    const qint64 capped = 2 * std::min<qint64>(part, systemValue("/proc/sys/net/core/wmem_max", part));
    if (c.bounded) {
      EXPECT_EQ(slowBuffer, capped) << "the system's buffer for the slow reader is its part with its overhead";
      EXPECT_LE(mostUnsent, part) << "the output the system held for the slow reader";
      // With its overhead, and the one buffer it was filling past it.
      EXPECT_LE(most, 2 * part + 64 * 1024) << "what the system charged for the slow reader";
      if (ownKey) {
        EXPECT_NE(customerBuffer, capped) << "the customer's own /64 keeps the system's own buffers";
      }
    } else {
      EXPECT_NE(slowBuffer, capped) << "with room the system sizes the buffer itself";
      // Only where the system's own sizing may go past the bound.
      if (systemValue("/proc/sys/net/ipv4/tcp_wmem", 0, 2) > 2 * part + 64 * 1024) {
        EXPECT_GT(mostUnsent, part) << "with room the system held more: the bound above is no accident";
      }
    }
    ::close(slow);
    idle.clear();
    customer.abort();
    ASSERT_TRUE(waitFor([&] { return open() == 0; }, 20000));
  }
}

}  // namespace
}  // namespace zv
