// revealFile on a private session bus: a file manager that answers
// ShowItems gets the file's address; without one the folder opens.
#include "page/component/desktop_shell/shell_helpers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "url_catcher.h"

namespace zv {
namespace {

class StandInFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  QStringList shown;
 public slots:
  void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

TEST(RevealFile, TheFileManagerSelectsTheFileAndWithoutOneTheFolderOpens) {
  const QString daemon = QStringLiteral(ZV_DBUS_DAEMON);
  if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
  QProcess bus;
  bus.start(daemon, {"--session", "--nofork", "--print-address"});
  ASSERT_TRUE(bus.waitForReadyRead(10000));
  const QByteArray address = bus.readLine().trimmed();
  ASSERT_FALSE(address.isEmpty());
  // Before the process's first use of the session bus.
  qputenv("DBUS_SESSION_BUS_ADDRESS", address);
  QDBusConnection session = QDBusConnection::sessionBus();
  ASSERT_TRUE(session.isConnected());

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("修复结果/IMG 1.jpg"));
  testing_support::UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");

  StandInFileManager manager;
  ASSERT_TRUE(session.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                     QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(session.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  revealFile(file);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 10000));
  EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(file).toString()});
  QTest::qWait(100);
  EXPECT_TRUE(catcher.opened.isEmpty());

  session.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
  revealFile(file);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.opened.isEmpty(); }, 10000));
  EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("修复结果")))});
  EXPECT_EQ(manager.shown.size(), 1);

  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  bus.kill();
  bus.waitForFinished();
}

}  // namespace
}  // namespace zv

#include "reveal_file_test.moc"
