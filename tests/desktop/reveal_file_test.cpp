// revealFile on a private session bus: a file manager that answers
// ShowItems gets the file's address; without one the folder opens.
#include "page/component/desktop_shell/shell_helpers.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "url_catcher.h"

namespace zv {
namespace {

// Plays the desktop's file manager on the bus. The class info sets the interface name under which
// the calls arrive, and the addresses pile up in `shown`, so a second call would show in its size.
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
  // With --nofork the daemon stays this QProcess's direct child, so the kill at the end reaches
  // it; --print-address makes it write its address to standard output, read below as the first
  // line.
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
  ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
  QFile result(file);
  ASSERT_TRUE(result.open(QIODevice::WriteOnly));
  result.close();
  testing_support::UrlCatcher catcher;
  // QDesktopServices now hands file addresses to the catcher instead of starting a program, which
  // makes the fallback to opening the folder observable.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");

  StandInFileManager manager;
  // The object is exported before the service name is taken, so a caller that finds the name also
  // finds the object behind it.
  ASSERT_TRUE(session.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                     QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(session.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  revealFile(file);
  // The wait also runs the event loop, which delivers the bus call to `manager` in this thread.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 10000));
  EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(file).toString()});
  // Leaves time for a folder opened in addition to the selection to reach the catcher before its
  // list is checked.
  QTest::qWait(100);
  EXPECT_TRUE(catcher.opened.isEmpty());

  // With the name released there is nobody to answer ShowItems, so the same request must now open
  // the parent folder and leave `shown` at one entry.
  session.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
  revealFile(file);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.opened.isEmpty(); }, 10000));
  EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("修复结果")))});
  EXPECT_EQ(manager.shown.size(), 1);

  // The handler registration is process-wide, so it is taken back before the next test.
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
  // The stub's folder goes first, so it is found before an installed xdg-open.
  qputenv("PATH", QFile::encodeName(bin) + ':' + path);
  // If a shell ever interpreted this name, the command substitution would create a file called
  // pwned, which the last check looks for.
  const QString folder = dir.filePath(QStringLiteral("婚礼 $(touch pwned); `id`"));
  ASSERT_TRUE(QDir().mkpath(folder));
  installFileOpener();
  openFolder(folder);
  // Waits for content, not existence: the shell's redirection creates the file before printf fills
  // it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(record).size() > 0; }, 10000));
  QFile got(record);
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(got.readAll()), QStringLiteral("1|") + QString::fromLatin1(QUrl::fromLocalFile(folder).toEncoded()));
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
  qputenv("PATH", path);
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// What cannot be shown is said, naming it: a folder or file that is gone,
// and a desktop where nothing opens folders (xdg-open missing, or there and
// failing); a folder that opens says nothing.
TEST(RevealFile, WhatCannotBeShownIsToldWithItsName) {
  QTemporaryDir dir;
  const QString bin = dir.filePath(QStringLiteral("bin"));
  const QString shoot = dir.filePath(QStringLiteral("客片 2026"));
  for (const QString& f : {bin, shoot}) ASSERT_TRUE(QDir().mkpath(f));
  QFile photo(shoot + QStringLiteral("/IMG_1.jpg"));
  ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
  photo.close();
  // Replaces the fake xdg-open with one that only exits with the given code; a negative code
  // leaves none in place.
  const auto stub = [&](int exitCode) {
    QFile script(bin + QStringLiteral("/xdg-open"));
    script.remove();
    if (exitCode < 0) return;  // none at all
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nexit %1\n").arg(exitCode).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  };
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(bin) + ":/bin");
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  installFileOpener();

  // One request and the message expected from it. `asFolder` picks openFolder or revealFile, and
  // an empty title means the failure callback must stay silent.
  struct Case {
    const char* name;
    QString path;
    bool asFolder;
    int opener;  // xdg-open's exit code, -1 for none
    QString title, detail;  // empty: nothing to tell
  };
  const QString gone = dir.filePath(QStringLiteral("已删除"));
  const QString goneFile = shoot + QStringLiteral("/IMG_9.jpg");
  const QString noManager = QStringLiteral("系统中没有可用的文件管理器，无法打开 ");
  // In the fifth row the photo exists and it is its folder that cannot be opened, so the title
  // speaks of the file while the detail names the folder. Codes 3 and 4 lead to the same detail as
  // a missing xdg-open.
  const Case cases[] = {
      {"a gone folder", gone, true, 0, "无法打开文件夹", "文件夹不存在：" + revealFilePath(gone)},
      {"a gone file", goneFile, false, 0, "无法显示文件", "文件不存在：" + revealFilePath(goneFile)},
      {"no xdg-open", shoot, true, -1, "无法打开文件夹", noManager + revealFilePath(shoot)},
      {"xdg-open finds no program", shoot, true, 3, "无法打开文件夹", noManager + revealFilePath(shoot)},
      {"a file's folder and no program", photo.fileName(), false, 4, "无法显示文件", noManager + revealFilePath(shoot)},
      {"a folder that opens", shoot, true, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stub(c.opener);
    // Fresh for each row, so the answer to an earlier row cannot satisfy this one.
    std::optional<RevealFailure> told;
    const RevealFailed failed = [&told](const RevealFailure& f) { told = f; };
    if (c.asFolder) {
      openFolder(c.path, failed);
    } else {
      revealFile(c.path, failed);
    }
    if (c.title.isEmpty()) {
      // Silence can only be checked by waiting a while; the rows that expect a message return as
      // soon as it comes.
      QTest::qWait(600);
      EXPECT_FALSE(told) << told->detail.toStdString();
      continue;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.has_value(); }, 10000));
    EXPECT_EQ(told->title, c.title);
    EXPECT_EQ(told->detail, c.detail);
  }
  qputenv("PATH", path);
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// A folder that cannot be read is told as such. The superuser reads every
// folder, so as root the case runs in a child of this program started
// without the capabilities that override permissions: then it is held to
// them in every thread, the worker that looks at the folder included.
TEST(RevealFile, AFolderThatCannotBeReadIsToldWithItsName) {
  const char* kBound = "ZV_REVEAL_PERMISSIONS_BOUND";
  // True for root while the capability is still in the bounding set. In a child where the drop
  // worked prctl returns 0, so the test goes on to the real case below, as it does for an ordinary
  // user.
  const bool overrides = ::geteuid() == 0 && ::prctl(PR_CAPBSET_READ, CAP_DAC_READ_SEARCH, 0, 0, 0) == 1;
  // A marked child that still has the override stops here instead of starting yet another child.
  if (overrides && qEnvironmentVariableIsSet(kBound)) GTEST_SKIP() << "the permission overrides could not be dropped";
  if (overrides) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kBound), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier([] {
      // Runs in the child between fork and exec. At exec, root's new capabilities are limited by
      // the bounding set, so the test program starts without these three. A failed drop is not
      // checked here; the child notices it itself.
      for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    });
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RevealFile.AFolderThatCannotBeReadIsToldWithItsName")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAll());
    // A skipped test also exits with 0, so the skip is recognised by its text, which must match
    // the message above.
    if (out.contains(QStringLiteral("could not be dropped"))) GTEST_SKIP() << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // Exit code 0 is also what a filter that matches nothing gives, so the summary must show that
    // one test ran; the filter has to follow any renaming of this test.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test."))) << out.toStdString();
    return;
  }
  QTemporaryDir dir;
  const QString locked = dir.filePath(QStringLiteral("锁住的"));
  ASSERT_TRUE(QDir().mkpath(locked));
  // An empty permission set is mode 000: not even the owner may list the folder.
  ASSERT_TRUE(QFile(locked).setPermissions(QFileDevice::Permissions()));
  std::optional<RevealFailure> told;
  openFolder(locked, [&told](const RevealFailure& f) { told = f; });
  // The result is kept until the permissions are back, because a failing ASSERT returns at once
  // and would leave a locked folder to the temporary directory's clean-up.
  const bool answered = QTest::qWaitFor([&] { return told.has_value(); }, 10000);
  QFile(locked).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_TRUE(answered);
  EXPECT_EQ(told->title, QStringLiteral("无法打开文件夹"));
  EXPECT_EQ(told->detail, QStringLiteral("没有权限打开文件夹：") + revealFilePath(locked));
}

}  // namespace
}  // namespace zv

#include "reveal_file_test.moc"
