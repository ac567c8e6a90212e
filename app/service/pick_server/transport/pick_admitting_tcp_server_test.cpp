#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "service/pick_server/transport/pick_admitting_tcp_server.h"

namespace zv {
namespace {

// Descriptors taken until the process has none left, given back at once
// when asked or when freed; the soft limit lowered meanwhile, so that it
// takes few.
class NoDescriptorsLeft {
 public:
  NoDescriptorsLeft() {
    ::getrlimit(RLIMIT_NOFILE, &before_);
    rlimit low = before_;
    low.rlim_cur = std::min<rlim_t>(before_.rlim_cur, 256);
    ::setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held_.push_back(fd);
  }
  ~NoDescriptorsLeft() {
    giveBack();
    ::setrlimit(RLIMIT_NOFILE, &before_);
  }
  void giveBack() {
    for (int fd : held_) ::close(fd);
    held_.clear();
  }

 private:
  rlimit before_{};
  std::vector<int> held_;
};

// A guest's socket made before the descriptors ran out, connected after.
int guestSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }
void connectGuest(int fd, quint16 port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// A flood that runs the process out of descriptors for a moment must not
// leave the port deaf once they are back: the guest that came meanwhile
// and the next one are both let in.
TEST(PickAdmittingTcpServer, AcceptsAgainOnceDescriptorsAreBackAfterRunningOut) {
  PickAdmittingTcpServer server({});
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  int accepted = 0;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = server.nextPendingConnection()) {
      ++accepted;
      s->deleteLater();
    }
  });
  QSignalSpy failed(&server, &QTcpServer::acceptError);
  const int during = guestSocket(), after = guestSocket();
  ASSERT_GE(during, 0);
  ASSERT_GE(after, 0);
  {
    NoDescriptorsLeft none;
    connectGuest(during, server.serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.size() > 0; }, 5000)) << "the accept found no descriptor";
    EXPECT_EQ(failed.first().first().value<QAbstractSocket::SocketError>(), QAbstractSocket::SocketResourceError);
    EXPECT_EQ(accepted, 0);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return accepted == 1; }, 5000)) << "the guest who came meanwhile";
  connectGuest(after, server.serverPort());
  EXPECT_TRUE(QTest::qWaitFor([&] { return accepted == 2; }, 5000)) << "the next guest";
  EXPECT_TRUE(server.isListening());
  ::close(during);
  ::close(after);
}

}  // namespace
}  // namespace zv
