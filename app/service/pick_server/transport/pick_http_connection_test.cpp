#include <gtest/gtest.h>

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "service/pick_server/transport/pick_http_answer.h"
#include "service/pick_server/transport/pick_http_server.h"

namespace zv {
namespace {

// A guest on the loopback address with a receive window of a few KB, set
// before it connects, as a slow reader's.
class NarrowGuest {
 public:
  explicit NarrowGuest(quint16 port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int window = 2048;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  }
  ~NarrowGuest() { ::close(fd_); }
  bool connected() const { return connected_; }
  bool send(const QByteArray& bytes) { return ::send(fd_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size(); }
  // What has come so far, without waiting.
  QByteArray take() {
    QByteArray got;
    char buffer[64 * 1024];
    ssize_t n = 0;
    while ((n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) got.append(buffer, n);
    return got;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// Pipelined requests of a guest who reads nothing are not answered into
// the system's buffers, which on loopback take megabytes a connection: past
// the connection's share the next waits until the guest takes what it was
// sent. Once it reads, every one is answered.
TEST(PickHttpConnection, PipelinedRequestsWaitWhileTheSystemHoldsAnswersTheGuestHasNotTaken) {
  PickTransportLimits limits;
  limits.outputBytes = 32 * 1024;
  // The watch looks every 200 ms; no floor on the rate, and a drain timeout
  // past the while the guest reads nothing.
  limits.minRateBytesPerSecond = 0;
  limits.minRateGraceMs = 400;
  limits.drainTimeoutMs = 5000;
  limits.totalConnections = 16;
  PickHttpServer server(limits);
  const QByteArray body(16 * 1024, 'x');
  int answered = 0;
  server.addRoute([&](const PickHttpRequest&, PickHttpResponder& responder) {
    ++answered;
    PickHttpAnswer(std::move(responder)).send(PickHttpStatus::Ok, {{"Content-Type", "text/plain"}}, body);
    return true;
  });
  QString error;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0, &error)) << error.toStdString();
  NarrowGuest guest(server.serverPort());
  ASSERT_TRUE(guest.connected());
  constexpr int kAsked = 12;
  QByteArray pipelined;
  for (int i = 0; i < kAsked; ++i) pipelined += "GET /file HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_TRUE(guest.send(pipelined));
  // Time for every request to be answered, were it not held back.
  QTest::qWait(1000);
  EXPECT_GE(answered, 1);
  EXPECT_LE(answered * body.size(), 2 * limits.outputBytes) << answered << " of " << kAsked << " answered unread";

  QByteArray got;
  const auto answers = [&] { return got.count("HTTP/1.1 200"); };
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        got += guest.take();
        return answers() == kAsked && got.size() >= kAsked * body.size();
      },
      20000))
      << answers() << " answers read, " << answered << " answered";
  EXPECT_EQ(answered, kAsked);
}

}  // namespace
}  // namespace zv
