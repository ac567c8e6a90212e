// revealFile on a private session bus: a file manager that answers
// ShowItems gets the file's address; without one the folder opens.
#include "page/component/desktop_shell/shell_helpers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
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

// The program's opener starts xdg-open with the folder's address as its one
// argument: a name with shell characters stays a name.
TEST(RevealFile, TheSpawnedOpenerGetsTheAddressAsItsOneArgument) {
  QTemporaryDir dir;
  const QString bin = dir.filePath(QStringLiteral("bin"));
  const QString record = dir.filePath(QStringLiteral("record.txt"));
  ASSERT_TRUE(QDir().mkpath(bin));
  QFile script(bin + QStringLiteral("/xdg-open"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '%1'\n").arg(record).toUtf8());
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(bin) + ':' + path);
  const QString folder = dir.filePath(QStringLiteral("婚礼 $(touch pwned); `id`"));
  ASSERT_TRUE(QDir().mkpath(folder));
  installFileOpener();
  openFolder(folder);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(record).size() > 0; }, 10000));
  QFile got(record);
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(got.readAll()), QStringLiteral("1|") + QString::fromLatin1(QUrl::fromLocalFile(folder).toEncoded()));
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
  qputenv("PATH", path);
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

}  // namespace
}  // namespace zv

#include "reveal_file_test.moc"
