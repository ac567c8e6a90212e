// What a loop's turn costs a port that holds thousands of idle connections:
// a thread runs a listening port that keeps every connection and answers
// each byte, on Qt's stock dispatcher and on the server's epoll one. With
// N connections held, newcomers arrive one at a time (each connects, sends
// a byte, waits for the answer and leaves) and then as a burst of B at once.
// Both ends of every connection are in this process: N stays below half
// the descriptor limit. Prints, for each dispatcher, the newcomers' round
// trips (median, slowest) and how long the burst took to be answered
// whole. Asserts nothing.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "service/pick_server/transport/pick_epoll_dispatcher.h"
#include "../support/smoke.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The port on its thread: keeps what it accepts, answers every byte.
class HoldingPort {
 public:
  explicit HoldingPort(bool epoll) {
    if (epoll) thread_.setEventDispatcher(new zv::PickEpollDispatcher());
    thread_.start();
    anchor_->moveToThread(&thread_);
    QMetaObject::invokeMethod(anchor_, [this] {
      server_ = new QTcpServer();
      server_->setListenBacklogSize(4096);
      server_->listen(QHostAddress::LocalHost, 0);
      port_ = server_->serverPort();
      QObject::connect(server_, &QTcpServer::newConnection, server_, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
          ++accepted_;
          QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->write(socket->readAll()); });
          QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
      });
    }, Qt::BlockingQueuedConnection);
  }
  ~HoldingPort() {
    QMetaObject::invokeMethod(anchor_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
    anchor_->deleteLater();
    thread_.quit();
    thread_.wait();
  }
  quint16 port() const { return port_; }
  int accepted() const { return accepted_.load(); }

 private:
  QThread thread_;
  QObject* anchor_ = new QObject();  // runs calls on the thread
  QTcpServer* server_ = nullptr;
  quint16 port_ = 0;
  std::atomic<int> accepted_{0};
};

int openTo(quint16 port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
  return fd;
}

// Sends a byte on each socket once it is connected and waits until each
// has its answer; the milliseconds each took from `start`, or -1 when it
// got none within `limitMs`.
std::vector<double> roundTrips(const std::vector<int>& fds, Clock::time_point start, int limitMs) {
  std::vector<double> took(fds.size(), -1);
  std::vector<char> sent(fds.size(), 0);
  std::vector<pollfd> waits;
  size_t left = fds.size();
  while (left > 0 && msSince(start) < limitMs) {
    waits.clear();
    for (size_t i = 0; i < fds.size(); ++i) {
      if (took[i] < 0) waits.push_back({fds[i], short(sent[i] ? POLLIN : POLLOUT), 0});
    }
    if (poll(waits.data(), waits.size(), 50) <= 0) continue;
    for (const pollfd& w : waits) {
      if (!w.revents) continue;
      const size_t i = size_t(std::find(fds.begin(), fds.end(), w.fd) - fds.begin());
      char c = 'x';
      if (!sent[i]) {
        sent[i] = ::send(w.fd, &c, 1, MSG_NOSIGNAL) == 1;
      } else if (::recv(w.fd, &c, 1, 0) == 1) {
        took[i] = msSince(start);
        --left;
      }
    }
  }
  return took;
}

void runCase(benchmark::State& state, bool epoll) {
  const int held = zv::bench::smoke_or(8500, 200);
  const int burst = zv::bench::smoke_or(1000, 50);
  const int singles = zv::bench::smoke_or(200, 10);
  for (auto _ : state) {
    HoldingPort port(epoll);
    std::vector<int> holders;
    for (int i = 0; i < held; ++i) {
      holders.push_back(openTo(port.port()));
      // A listen queue's worth at a time.
      if (i % 1000 == 999) {
        const auto start = Clock::now();
        while (port.accepted() < i + 1 && msSince(start) < 30000) QThread::msleep(5);
      }
    }
    const auto holding = Clock::now();
    while (port.accepted() < held && msSince(holding) < 30000) QThread::msleep(5);
    std::vector<double> single;
    for (int i = 0; i < singles; ++i) {
      const int fd = openTo(port.port());
      const auto start = Clock::now();
      single.push_back(roundTrips({fd}, start, 10000).front());
      close(fd);
    }
    std::vector<int> crowd;
    const auto burstStart = Clock::now();
    for (int i = 0; i < burst; ++i) crowd.push_back(openTo(port.port()));
    const std::vector<double> crowdTook = roundTrips(crowd, burstStart, 30000);
    for (int fd : crowd) close(fd);
    for (int fd : holders) close(fd);
    std::sort(single.begin(), single.end());
    const double burstWhole = *std::max_element(crowdTook.begin(), crowdTook.end());
    const long unanswered = std::count(crowdTook.begin(), crowdTook.end(), -1.0) +
                            std::count(single.begin(), single.end(), -1.0);
    state.SetIterationTime(burstWhole / 1000);
    state.counters["held"] = port.accepted() - singles - burst;
    state.counters["single_median_ms"] = single[single.size() / 2];
    state.counters["single_slowest_ms"] = single.back();
    state.counters["burst_whole_ms"] = burstWhole;
    state.counters["unanswered"] = double(unanswered);
    std::printf("%s dispatcher, %d connections held: a newcomer's round trip median %.2f ms, slowest %.2f ms; "
                "a burst of %d answered whole in %.0f ms; %ld unanswered\n",
                epoll ? "epoll" : "stock", held, single[single.size() / 2], single.back(), burst, burstWhole, unanswered);
    std::fflush(stdout);
  }
}

void BM_StockDispatcher(benchmark::State& state) { runCase(state, false); }
void BM_EpollDispatcher(benchmark::State& state) { runCase(state, true); }

BENCHMARK(BM_StockDispatcher)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_EpollDispatcher)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
