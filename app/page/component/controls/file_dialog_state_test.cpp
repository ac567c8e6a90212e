// Closing a picker leaves no disk sync on the picking thread, and what the
// toolkit's dialog remembers still reaches the user's Qt settings file and
// the next dialog, beside what other programs keep there.
#include "page/component/controls/file_dialog_state.h"

#include "page/component/controls/file_pickers.h"
#include "storage/app_storage.h"

#include <QApplication>
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace zv {
namespace {

// The thread whose disk syncs are counted, by kernel id (0: none).
std::atomic<long> g_watchedSyncThread = 0;
std::atomic<int> g_syncsOnWatched = 0;
std::atomic<int> g_syncsElsewhere = 0;

void countDiskSync() {
  const long watched = g_watchedSyncThread;
  if (watched == 0) return;
  ++(syscall(SYS_gettid) == watched ? g_syncsOnWatched : g_syncsElsewhere);
}

}  // namespace
}  // namespace zv

// Every sync to the disk in this program passes here first: the toolkit
// reaches them through the C library, and the program's own definitions
// come before the library's.
extern "C" __attribute__((visibility("default"))) int fdatasync(int fd) {
  zv::countDiskSync();
  static const auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
  return next(fd);
}
extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  zv::countDiskSync();
  static const auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  return next(fd);
}

namespace zv {
namespace {

class FileDialogStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(storage_.isValid() && work_.isValid());
    setAppStorageFolderOverride(storage_.path());
    initAppStorage();
    rememberPickerChoice(PickerPurpose::photos, work_.path());
  }
  void TearDown() override {
    g_watchedSyncThread = 0;
    releaseAppStorageForReset();
    setAppStorageFolderOverride(QString());
  }
  // Opens a photo picker, lets `shown` see it and cancels it; false when it
  // never showed.
  static bool pickAndCancel(const std::function<void(QFileDialog*)>& shown) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible() || seen) return;
      seen = true;
      shown(dialog);
      dialog->reject();
    });
    poll.start(20);
    QTimer::singleShot(10000, [] {
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    (void)pickOpenFiles(nullptr, PickerPurpose::photos, QStringLiteral("照片 (*.jpg)"));
    return seen;
  }
  QTemporaryDir storage_;
  QTemporaryDir work_;
};

TEST_F(FileDialogStateTest, APickSyncsNothingOnItsThreadAndTheNextDialogRemembersIt) {
  const QString qtFile = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
  {
    QSettings other(qtFile, QSettings::IniFormat);
    other.setValue(QStringLiteral("OtherProgram/colour"), QStringLiteral("kept"));
    other.sync();
    ASSERT_EQ(other.status(), QSettings::NoError);
  }
  g_syncsOnWatched = 0;
  g_syncsElsewhere = 0;
  g_watchedSyncThread = syscall(SYS_gettid);
  // What a user changes and expects back: the list as icons, not details.
  ASSERT_TRUE(pickAndCancel([](QFileDialog* dialog) { dialog->setViewMode(QFileDialog::List); }));
  EXPECT_EQ(g_syncsOnWatched, 0) << "closing the picker waited for the disk on the picking thread";
  QFuture<bool> written = lastFileDialogStateWrite();
  written.waitForFinished();
  ASSERT_TRUE(written.result());
  EXPECT_GE(g_syncsElsewhere, 1) << "the dialog's state was never synced to the disk";
  g_watchedSyncThread = 0;

  {
    const QSettings stored(qtFile, QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("FileDialog/viewMode")).toString(), QStringLiteral("List"));
    EXPECT_FALSE(stored.value(QStringLiteral("FileDialog/treeViewHeader")).toByteArray().isEmpty());
    EXPECT_EQ(stored.value(QStringLiteral("OtherProgram/colour")).toString(), QStringLiteral("kept"));
  }
  QFileDialog::ViewMode shownMode = QFileDialog::Detail;
  QString shownFolder;
  ASSERT_TRUE(pickAndCancel([&](QFileDialog* dialog) {
    shownMode = dialog->viewMode();
    shownFolder = dialog->directory().absolutePath();
    dialog->setViewMode(QFileDialog::Detail);  // as the other tests expect it
  }));
  EXPECT_EQ(shownMode, QFileDialog::List);
  EXPECT_EQ(shownFolder, QDir(work_.path()).absolutePath()) << "the purpose's own folder comes first";
  lastFileDialogStateWrite().waitForFinished();
}

TEST_F(FileDialogStateTest, AFileThatCannotBeWrittenSaysWhy) {
  QString error;
  EXPECT_FALSE(mergeSettingsGroup(QStringLiteral("/dev/null/settings/QtProject.conf"), QStringLiteral("FileDialog"),
                                  {{QStringLiteral("viewMode"), QStringLiteral("List")}}, &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace zv
