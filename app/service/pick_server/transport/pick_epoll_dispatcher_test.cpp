#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "service/pick_server/transport/pick_epoll_dispatcher.h"

namespace zv {
namespace {

// A thread running its loop on the dispatcher, and a way to run code there.
class DispatcherThread {
 public:
  DispatcherThread() {
    auto* dispatcher = new PickEpollDispatcher();
    EXPECT_TRUE(dispatcher->isValid());
    thread_.setEventDispatcher(dispatcher);
    thread_.start();
    context_ = std::make_unique<QObject>();
    context_->moveToThread(&thread_);
  }
  ~DispatcherThread() {
    if (thread_.isFinished()) return;  // the context went with the thread's last deletes
    context_.release()->deleteLater();
    thread_.quit();
    EXPECT_TRUE(thread_.wait(10000));
  }
  // Runs `work` on the thread and returns once it ran.
  void run(std::function<void()> work) {
    QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::BlockingQueuedConnection);
  }
  QThread& thread() { return thread_; }

 private:
  QThread thread_;
  std::unique_ptr<QObject> context_;
};

bool waitFor(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }

struct SocketPair {
  int fd[2] = {-1, -1};
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fd), 0); }
  ~SocketPair() {
    for (int f : fd) {
      if (f >= 0) close(f);
    }
  }
  void send(char c = 'x') { EXPECT_EQ(::write(fd[1], &c, 1), 1); }
  void closePeer() {
    close(fd[1]);
    fd[1] = -1;
  }
};

// A reader that takes one byte a time, as a socket's engine reads what is
// there: readiness lasts while bytes wait, as the system's level reports it.
TEST(PickEpollDispatcher, ReadAndWriteNotifiersFollowTheSocketsLevelAndTheirEnabling) {
  DispatcherThread on;
  SocketPair pair;
  std::atomic<int> reads{0}, writes{0}, hangUps{0};
  QSocketNotifier* reader = nullptr;
  QSocketNotifier* writer = nullptr;
  on.run([&] {
    reader = new QSocketNotifier(pair.fd[0], QSocketNotifier::Read);
    QObject::connect(reader, &QSocketNotifier::activated, [&](QSocketDescriptor fd) {
      char c = 0;
      const ssize_t got = ::read(int(fd), &c, 1);
      if (got == 0) {
        ++hangUps;
        reader->setEnabled(false);
      } else if (got == 1) {
        ++reads;
      }
    });
    writer = new QSocketNotifier(pair.fd[0], QSocketNotifier::Write);
    QObject::connect(writer, &QSocketNotifier::activated, [&] {
      ++writes;
      writer->setEnabled(false);  // writable for good: once is enough
    });
  });
  EXPECT_TRUE(waitFor([&] { return writes == 1; }));
  EXPECT_EQ(reads, 0) << "nothing was sent";
  for (int i = 0; i < 3; ++i) pair.send();
  EXPECT_TRUE(waitFor([&] { return reads == 3; }));
  // Disabled, a reader hears nothing of what comes; enabled again, it is
  // told at once of what waited meanwhile.
  on.run([&] { reader->setEnabled(false); });
  pair.send();
  pair.send();
  QTest::qWait(100);
  EXPECT_EQ(reads, 3);
  on.run([&] { reader->setEnabled(true); });
  EXPECT_TRUE(waitFor([&] { return reads == 5; }));
  on.run([&] { writer->setEnabled(true); });
  EXPECT_TRUE(waitFor([&] { return writes == 2; }));
  pair.closePeer();
  EXPECT_TRUE(waitFor([&] { return hangUps == 1; }));
  QTest::qWait(100);
  EXPECT_EQ(hangUps, 1) << "a disabled reader is not told of the hang-up again";
  EXPECT_EQ(writes, 2);
  on.run([&] {
    delete reader;
    delete writer;
  });
}

// Qt's own sockets over the dispatcher: a listening port on the thread
// accepts, reads and answers a client on this one, and hears it leave.
TEST(PickEpollDispatcher, QtSocketsOnItsThreadAcceptReadAnswerAndHearTheClientLeave) {
  DispatcherThread on;
  std::unique_ptr<QTcpServer> server;
  std::atomic<int> accepted{0}, left{0};
  quint16 port = 0;
  on.run([&] {
    server = std::make_unique<QTcpServer>();
    ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
    port = server->serverPort();
    QObject::connect(server.get(), &QTcpServer::newConnection, [&] {
      while (QTcpSocket* socket = server->nextPendingConnection()) {
        ++accepted;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
          const QByteArray line = socket->readAll();
          socket->write(line.toUpper());
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, &left] {
          ++left;
          socket->deleteLater();
        });
      }
    });
  });
  std::vector<std::unique_ptr<QTcpSocket>> clients;
  for (int i = 0; i < 20; ++i) {
    clients.push_back(std::make_unique<QTcpSocket>());
    clients.back()->connectToHost(QHostAddress::LocalHost, port);
  }
  for (auto& client : clients) ASSERT_TRUE(client->waitForConnected(5000));
  EXPECT_TRUE(waitFor([&] { return accepted == 20; }));
  for (size_t i = 0; i < clients.size(); ++i) clients[i]->write(QByteArray("guest ") + QByteArray::number(qulonglong(i)));
  for (size_t i = 0; i < clients.size(); ++i) {
    const QByteArray want = QByteArray("GUEST ") + QByteArray::number(qulonglong(i));
    QByteArray got;
    EXPECT_TRUE(waitFor([&] {
      got += clients[i]->readAll();
      return got.size() >= want.size();
    }));
    EXPECT_EQ(got, want);
  }
  clients.clear();
  EXPECT_TRUE(waitFor([&] { return left == 20; }));
  on.run([&] { server.reset(); });
}

// Each type of timer fires again and again, a single shot once, in the
// order of their times; very coarse ones keep whole seconds; a killed one
// never fires again.
TEST(PickEpollDispatcher, TimersOfEachTypeFireInOrderOfTheirTimesAndNeverOnceKilled) {
  DispatcherThread on;
  std::vector<std::unique_ptr<QTimer>> timers;
  std::vector<int> fired(4, 0);
  std::vector<int> order;
  std::atomic<int> zeroTurns{0};
  QAbstractEventDispatcher* dispatcher = nullptr;
  struct Case {
    Qt::TimerType type;
    int ms;
  };
  const std::vector<Case> cases = {{Qt::PreciseTimer, 5}, {Qt::CoarseTimer, 20}, {Qt::VeryCoarseTimer, 1400}, {Qt::PreciseTimer, 0}};
  on.run([&] {
    dispatcher = QAbstractEventDispatcher::instance();
    for (size_t i = 0; i < cases.size(); ++i) {
      auto timer = std::make_unique<QTimer>();
      timer->setTimerType(cases[i].type);
      timer->setInterval(cases[i].ms);
      QObject::connect(timer.get(), &QTimer::timeout, [&, i] {
        ++fired[i];
        if (i == 3) ++zeroTurns;
      });
      timer->start();
      timers.push_back(std::move(timer));
    }
  });
  std::vector<QAbstractEventDispatcher::TimerInfo> registered;
  on.run([&] {
    for (auto& timer : timers) {
      const auto infos = dispatcher->registeredTimers(timer.get());
      registered.insert(registered.end(), infos.begin(), infos.end());
    }
  });
  ASSERT_EQ(registered.size(), cases.size());
  const std::vector<int> intervals = {5, 20, 1000, 0};  // 1.4 s keeps its whole second
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(registered[i].interval, intervals[i]) << i;
    EXPECT_EQ(registered[i].timerType, cases[i].type) << i;
  }
  int coarseLeft = -1, unknownLeft = 0;
  on.run([&] {
    coarseLeft = dispatcher->remainingTime(timers[2]->timerId());
    unknownLeft = dispatcher->remainingTime(987654);
  });
  EXPECT_GT(coarseLeft, 0);
  EXPECT_LE(coarseLeft, 1000);
  EXPECT_EQ(unknownLeft, -1);
  int seen[4] = {0, 0, 0, 0};
  EXPECT_TRUE(waitFor([&] {
    on.run([&] { std::copy(fired.begin(), fired.end(), seen); });
    return seen[0] >= 3 && seen[1] >= 3 && seen[2] >= 2 && seen[3] >= 100;
  }));
  // The precise 5 ms timer fires more often than the 20 ms one, which
  // fires more often than the whole second; a zero timer on every turn.
  EXPECT_GT(seen[0], seen[1]);
  EXPECT_GT(seen[1], seen[2]);
  EXPECT_GT(seen[3], seen[0]);
  on.run([&] {
    for (auto& timer : timers) timer->stop();
    std::copy(fired.begin(), fired.end(), seen);
  });
  QTest::qWait(100);
  on.run([&] {
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(fired[i], seen[i]) << "killed timer " << i << " fired";
    EXPECT_TRUE(dispatcher->registeredTimers(timers[0].get()).isEmpty());
  });
  // Single shots set in one order fire in the order of their times.
  on.run([&] {
    for (int ms : {60, 10, 35}) QTimer::singleShot(ms, Qt::PreciseTimer, [&order, ms] { order.push_back(ms); });
  });
  EXPECT_TRUE(waitFor([&] {
    size_t n = 0;
    on.run([&] { n = order.size(); });
    return n == 3;
  }));
  on.run([&] {
    EXPECT_EQ(order, (std::vector<int>{10, 35, 60}));
    timers.clear();
  });
  // A zero timer whose handler runs a loop of its own does not fire in it,
  // nor keep that loop from waiting.
  std::atomic<int> zeroFired{0}, blocked{0};
  std::atomic<bool> nestedDone{false};
  QTimer zero;
  zero.moveToThread(&on.thread());
  on.run([&] {
    zero.setInterval(0);
    QObject::connect(&zero, &QTimer::timeout, [&] {
      if (++zeroFired > 1) return;
      QEventLoop nested;
      const auto counting = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] { ++blocked; });
      QTimer::singleShot(50, &nested, &QEventLoop::quit);
      nested.exec();
      QObject::disconnect(counting);
      zero.stop();
      nestedDone = true;
    });
    zero.start();
  });
  EXPECT_TRUE(waitFor([&] { return nestedDone.load(); }));
  EXPECT_EQ(zeroFired, 1);
  EXPECT_GT(blocked, 0);
  on.run([&] { zero.moveToThread(QCoreApplication::instance()->thread()); });
}

// Events posted from another thread wake the loop where it waits on
// nothing, deferred deletes happen, and quitting from another thread
// interrupts the wait: the thread ends.
TEST(PickEpollDispatcher, EventsPostedFromAnotherThreadWakeItAndQuitInterruptsItsWait) {
  auto on = std::make_unique<DispatcherThread>();
  std::atomic<int> calls{0};
  QPointer<QObject> doomed;
  on->run([&] { doomed = new QObject(); });
  QObject* target = nullptr;
  on->run([&] { target = new QObject(); });
  // The thread sleeps with nothing to wake it but the posts.
  QTest::qWait(50);
  for (int i = 0; i < 50; ++i) QMetaObject::invokeMethod(target, [&] { ++calls; }, Qt::QueuedConnection);
  EXPECT_TRUE(waitFor([&] { return calls == 50; }));
  doomed->deleteLater();
  EXPECT_TRUE(waitFor([&] { return doomed.isNull(); }));
  // Quitting from here ends a loop of the thread's own inside its main one,
  // then the main one: each wait is interrupted.
  on->run([&] { delete target; });
  std::atomic<bool> innerRunning{false}, innerDone{false};
  QObject* host = nullptr;
  on->run([&] { host = new QObject(); });
  QMetaObject::invokeMethod(host, [&] {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] { innerRunning = true; });
    loop.exec();
    innerDone = true;
  }, Qt::QueuedConnection);
  EXPECT_TRUE(waitFor([&] { return innerRunning.load(); }));
  QTest::qWait(50);
  QThread& thread = on->thread();
  thread.quit();
  EXPECT_TRUE(thread.wait(5000));
  EXPECT_TRUE(innerDone.load());
  delete host;  // its thread is gone
  EXPECT_TRUE(thread.isFinished());
}

// Handlers that free others of their own turn: two sockets ready at once,
// each freeing the other's notifier, and two timers due at once, each
// killing the other. Whichever runs first, the other is never reached.
TEST(PickEpollDispatcher, ANotifierOrTimerFreedByAnotherOfItsTurnIsNeverReached) {
  DispatcherThread on;
  SocketPair first, second;
  std::atomic<int> heard{0};
  QSocketNotifier* notifiers[2] = {nullptr, nullptr};
  on.run([&] {
    int fds[2] = {first.fd[0], second.fd[0]};
    for (int i = 0; i < 2; ++i) {
      notifiers[i] = new QSocketNotifier(fds[i], QSocketNotifier::Read);
      QObject::connect(notifiers[i], &QSocketNotifier::activated, [&, i] {
        ++heard;
        delete notifiers[1 - i];
        notifiers[1 - i] = nullptr;
        notifiers[i]->setEnabled(false);
      });
      notifiers[i]->setEnabled(false);
    }
  });
  first.send();
  second.send();
  // Both ready before either is watched, so that one turn reports both.
  on.run([&] {
    for (auto* n : notifiers) n->setEnabled(true);
  });
  QTest::qWait(150);
  EXPECT_EQ(heard, 1);
  on.run([&] {
    for (auto*& n : notifiers) {
      delete n;
      n = nullptr;
    }
  });
  std::atomic<int> rang{0};
  std::unique_ptr<QTimer> timers[2];
  on.run([&] {
    for (int i = 0; i < 2; ++i) {
      timers[i] = std::make_unique<QTimer>();
      timers[i]->setTimerType(Qt::PreciseTimer);
      QObject::connect(timers[i].get(), &QTimer::timeout, [&, i] {
        ++rang;
        timers[1 - i].reset();
        timers[i]->stop();
      });
    }
    // Both due before the loop next looks.
    for (auto& t : timers) t->start(5);
    QThread::msleep(20);
  });
  QTest::qWait(150);
  EXPECT_EQ(rang, 1);
  on.run([&] {
    for (auto& t : timers) t.reset();
  });
}

}  // namespace
}  // namespace zv
