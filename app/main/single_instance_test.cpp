/*
 * Runs SingleInstanceGuard over real local sockets: two guards in one process, a dead socket file,
 * raw messages, and the built program started as a child. Each test makes its own server name. The
 * guard that receives needs this thread's event loop, so waits for a delivery go through
 * QTest::qWaitFor, which keeps events running.
 */
#include "main/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// The process id keeps parallel runs apart and the tag keeps the tests of one run apart: "inproc"
// in process 4242 gives zv_si_inproc_4242.
QString uniqueName(const char* tag) {
  return QStringLiteral("zv_si_%1_%2").arg(QLatin1String(tag)).arg(QCoreApplication::applicationPid());
}

TEST(SingleInstance, SecondGuardHandsArgumentsToFirst) {
  const QString name = uniqueName("inproc");
  zv::SingleInstanceGuard first(name);
  QStringList received;
  ASSERT_EQ(first.ensure({}, [&](const QStringList& a) { received = a; }), zv::SingleInstanceGuard::Role::Primary);

  // The hand-over blocks on the socket, so the second start runs in a thread
  // while this one serves.
  zv::SingleInstanceGuard::Role role = zv::SingleInstanceGuard::Role::Primary;
  QThread* t = QThread::create([&] {
    zv::SingleInstanceGuard second(name);
    role = second.ensure({QStringLiteral("张三.jpg"), QStringLiteral("--x")}, nullptr);
  });
  t->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return t->isFinished(); }, 10000));
  delete t;
  EXPECT_EQ(role, zv::SingleInstanceGuard::Role::HandedOver);
  // The hand-over returns once its bytes are written, but `first` parses them only when it sees
  // the disconnect, so the arguments may arrive after the thread has ended.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 5000));
  EXPECT_EQ(received, (QStringList{QStringLiteral("张三.jpg"), QStringLiteral("--x")}));
}

TEST(SingleInstance, LeftoverSocketOfCrashedInstanceIsTakenOver) {
  const QString name = uniqueName("stale");
  // Built before the socket file because serverName() may carry a user suffix; the constructor
  // does not listen yet.
  zv::SingleInstanceGuard next(name);
  // A crashed instance leaves its socket file behind with nobody listening.
  const QByteArray path = QDir(QDir::tempPath()).filePath(next.serverName()).toLocal8Bit();
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
  // bind() alone creates the file. Without listen(), a connection to it is refused, as after a
  // crash.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(QString::fromLocal8Bit(path)));

  EXPECT_EQ(next.ensure({}, nullptr), zv::SingleInstanceGuard::Role::Primary);
  QLocalSocket probe;
  probe.connectToServer(next.serverName());
  EXPECT_TRUE(probe.waitForConnected(2000)) << "the new instance must serve the name";
}

TEST(SingleInstance, MalformedMessageIsIgnored) {
  const QString name = uniqueName("garbage");
  zv::SingleInstanceGuard first(name);
  // The object below is valid JSON but no array, so it must not raise this count; the good message
  // brings it to 1.
  int calls = 0;
  QStringList delivered;
  first.ensure({}, [&](const QStringList& args) {
    ++calls;
    delivered = args;
  });
  QLocalSocket s;
  s.connectToServer(first.serverName());
  ASSERT_TRUE(s.waitForConnected(2000));
  s.write("{\"not\":\"a list\"}");
  ASSERT_TRUE(s.waitForBytesWritten(2000));
  // The message has no end mark: hanging up is what makes the guard parse it.
  s.disconnectFromServer();
  // A good message sent after it is handled, and alone.
  QLocalSocket good;
  good.connectToServer(first.serverName());
  ASSERT_TRUE(good.waitForConnected(2000));
  good.write("[\"--after\"]");
  ASSERT_TRUE(good.waitForBytesWritten(2000));
  good.disconnectFromServer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 3000));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(delivered, QStringList{QStringLiteral("--after")});
}

// The real program, started a second time, delivers its arguments and ends
// with code 0 without showing anything.
TEST(SingleInstance, SecondProgramStartExitsWithZero) {
  const QString name = uniqueName("program");
  zv::SingleInstanceGuard first(name);
  QStringList received;
  ASSERT_EQ(first.ensure({}, [&](const QStringList& a) { received = a; }), zv::SingleInstanceGuard::Role::Primary);

  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The bare name, not serverName(): the guard adds the user suffix itself and would otherwise add
  // it twice.
  env.insert(QStringLiteral("ZORVIK_AI_INSTANCE_NAME"), name);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  second.setProcessEnvironment(env);
  second.start(QStringLiteral(ZV_BIN_DIR "/zorvik_ai"), {QStringLiteral("照片 一.jpg"), QStringLiteral("二")});
  // waitForFinished() would block this thread, and `first` could not serve meanwhile.
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000))
      << second.readAllStandardError().toStdString();
  // An exit code means something only after a normal exit, so this is checked first.
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 5000));
  EXPECT_EQ(received, (QStringList{QStringLiteral("照片 一.jpg"), QStringLiteral("二")}));
}

}  // namespace
