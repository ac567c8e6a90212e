// Where the pickers open: the folder last chosen for the same purpose while
// it exists, else the user's Pictures folder (or home without one); and
// closing one leaves no disk sync on the picking thread, while what the
// toolkit's dialog remembers still reaches the user's Qt settings file and
// the next dialog, beside what other programs keep there.
#include "page/component/controls/file_pickers.h"

#include "page/component/controls/file_dialog_state.h"

#include "storage/app_storage.h"
#include "utils/import_path_filter.h"

#include "picker_shown.h"
#include "widget_probe.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>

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

class FilePickersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(storage_.isValid() && work_.isValid());
    setAppStorageFolderOverride(storage_.path());
    initAppStorage();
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

TEST_F(FilePickersTest, StartInTheLastFolderOfTheSamePurposeWhileItExists) {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  const QString fallback = QDir(pictures).exists() ? pictures : QDir::homePath();
  EXPECT_EQ(pickerStartFolder(PickerPurpose::photos), fallback);
  EXPECT_TRUE(rememberedPickerFolder(PickerPurpose::exportFolder).isEmpty());

  // A chosen file remembers its folder; a chosen folder itself.
  const QString shoot = work_.filePath(QStringLiteral("毕业照"));
  ASSERT_TRUE(QDir().mkpath(shoot));
  QFile photo(shoot + QStringLiteral("/a.jpg"));
  ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
  photo.close();
  rememberPickerChoice(PickerPurpose::photos, photo.fileName());
  const QString out = work_.filePath(QStringLiteral("out"));
  ASSERT_TRUE(QDir().mkpath(out));
  rememberPickerChoice(PickerPurpose::exportFolder, out);
  EXPECT_EQ(pickerStartFolder(PickerPurpose::photos), shoot);
  EXPECT_EQ(pickerStartFolder(PickerPurpose::exportFolder), out);
  EXPECT_EQ(rememberedPickerFolder(PickerPurpose::exportFolder), out);
  EXPECT_EQ(pickerStartFolder(PickerPurpose::spreadsheet), fallback);

  // Kept across starts: written to the application storage's file.
  ASSERT_TRUE(appStorage().flushNow());
  QFile stored(appStorage().mainFilePath());
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(stored.readAll()).contains(shoot));

  // A folder gone since: back to the fallback.
  ASSERT_TRUE(QDir(out).removeRecursively());
  EXPECT_TRUE(rememberedPickerFolder(PickerPurpose::exportFolder).isEmpty());
  EXPECT_EQ(pickerStartFolder(PickerPurpose::exportFolder), fallback);
}

// The toolkit fills the list's type, size and date columns from the system
// locale and has no Chinese for its folder type; with a Chinese interface on
// an English system they must still read Chinese.
TEST_F(FilePickersTest, TheFileListShowsFolderTypesAndDatesInTheInterfaceLanguage) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
  ASSERT_TRUE(QDir().mkpath(work_.filePath(QStringLiteral("毕业照"))));
  QFile photo(work_.filePath(QStringLiteral("a.jpg")));
  ASSERT_TRUE(photo.open(QIODevice::ReadWrite));
  photo.write(QByteArray(3 * 1024, 'x'));
  ASSERT_TRUE(photo.flush());
  ASSERT_TRUE(photo.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7)), QFileDevice::FileModificationTime));
  photo.close();
  rememberPickerChoice(PickerPurpose::photos, work_.path());

  QHash<QString, QStringList> rows;  // name -> size, type, date as shown
  bool seen = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* view = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
    if (!view || !view->model()) return;
    const QAbstractItemModel* model = view->model();
    const QModelIndex root = view->rootIndex();
    rows.clear();
    for (int r = 0; r < model->rowCount(root); ++r) {
      QStringList columns;
      for (int c = 1; c < 4; ++c) columns << model->index(r, c, root).data().toString();
      rows.insert(model->index(r, 0, root).data().toString(), columns);
    }
    if (rows.size() < 2 || rows.value(QStringLiteral("a.jpg")).value(2).isEmpty()) return;
    seen = true;
    dialog->resize(760, 420);
    testing_support::saveScreenshot(dialog, QStringLiteral("component/file_picker_columns"));
    dialog->reject();
  });
  poll.start(20);
  QTimer::singleShot(10000, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  EXPECT_TRUE(pickOpenFiles(nullptr, PickerPurpose::photos, QStringLiteral("照片 (*.jpg)")).isEmpty());
  poll.stop();
  ASSERT_TRUE(seen) << "the picker never listed the folder";
  const QStringList folder = rows.value(QStringLiteral("毕业照"));
  const QStringList file = rows.value(QStringLiteral("a.jpg"));
  ASSERT_EQ(folder.size(), 3);
  ASSERT_EQ(file.size(), 3);
  EXPECT_EQ(folder[1], QStringLiteral("文件夹"));
  EXPECT_EQ(file[2], QStringLiteral("2024/03/05 14:07"));
  for (const QString& text : folder + file) {
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("Folder|\\b[AP]M\\b|[A-Z][a-z]{2} \\d"))))
        << text.toStdString();
  }
}

// Every picker names its files in Chinese, and one purpose's last folder
// does not move another's: the retouch page's photo picker opens where its
// last photos came from, not where another feature's photos or the last
// export went.
TEST_F(FilePickersTest, PhotoPickersShowChineseFiltersAndOpenInTheirOwnPurposesFolder) {
  EXPECT_EQ(photoPickerFilter(kDropExtPortraitRetouch()).left(4), QStringLiteral("照片 ("));
  EXPECT_TRUE(photoPickerFilter(kDropExtPortraitRetouch()).contains(QStringLiteral("*.jpg")));
  EXPECT_EQ(spreadsheetPickerFilter(), QStringLiteral("Excel 表格 (*.xlsx)"));
  const QString shoot = work_.filePath(QStringLiteral("外景"));
  const QString references = work_.filePath(QStringLiteral("参考照"));
  const QString out = work_.filePath(QStringLiteral("导出"));
  for (const QString& f : {shoot, references, out}) ASSERT_TRUE(QDir().mkpath(f));
  QFile photo(shoot + QStringLiteral("/DSC_0001.jpg"));
  ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
  photo.close();
  rememberPickerChoice(PickerPurpose::retouchPhotos, photo.fileName());
  rememberPickerChoice(PickerPurpose::photos, references);  // another feature's photos since
  rememberPickerChoice(PickerPurpose::referencePhotos, references);
  rememberPickerChoice(PickerPurpose::exportFolder, out);

  QString shownFolder, shownFilter;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    shownFolder = dialog->directory().absolutePath();
    shownFilter = dialog->selectedNameFilter();
    dialog->resize(760, 420);
    testing_support::saveScreenshot(dialog, QStringLiteral("component/file_picker_photos"));
    dialog->reject();
  });
  poll.start(20);
  EXPECT_TRUE(pickOpenFiles(nullptr, PickerPurpose::retouchPhotos, photoPickerFilter(kDropExtPortraitRetouch()),
                            QStringLiteral("选择照片"))
                  .isEmpty());
  poll.stop();
  EXPECT_EQ(shownFolder, shoot);
  EXPECT_EQ(shownFilter, photoPickerFilter(kDropExtPortraitRetouch()));
  EXPECT_EQ(pickerStartFolder(PickerPurpose::referencePhotos), references);
  EXPECT_EQ(pickerStartFolder(PickerPurpose::exportFolder), out);
}

TEST_F(FilePickersTest, APickSyncsNothingOnItsThreadAndTheNextDialogRemembersIt) {
  // Earlier tests' picks are written first; a wait on a write not yet
  // started would run it on the waiting thread.
  lastFileDialogStateWrite().waitForFinished();
  const QString qtFile = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
  {
    QSettings other(qtFile, QSettings::IniFormat);
    other.setValue(QStringLiteral("OtherProgram/colour"), QStringLiteral("kept"));
    other.sync();
    ASSERT_EQ(other.status(), QSettings::NoError);
  }
  rememberPickerChoice(PickerPurpose::photos, work_.path());
  ASSERT_TRUE(appStorage().flushNow());  // its own syncs are not the dialog's
  g_syncsOnWatched = 0;
  g_syncsElsewhere = 0;
  g_watchedSyncThread = syscall(SYS_gettid);
  // What a user changes and expects back: a plain list, not the details.
  ASSERT_TRUE(pickAndCancel([](QFileDialog* dialog) { dialog->setViewMode(QFileDialog::List); }));
  EXPECT_EQ(g_syncsOnWatched, 0) << "closing the picker waited for the disk on the picking thread";
  QFuture<bool> written = lastFileDialogStateWrite();
  ASSERT_TRUE(QTest::qWaitFor([&] { return written.isFinished(); }, 20000));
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
  written = lastFileDialogStateWrite();
  EXPECT_TRUE(QTest::qWaitFor([&] { return written.isFinished(); }, 20000));
}

// The next picker opens before the previous one's state reaches the file
// (another program holds the file's lock): it shows the newest state, and
// what it leaves, written while the previous write still waits, lands last
// and whole, with the previous change kept.
TEST_F(FilePickersTest, ThePickerAfterAWriteStillWaitingOpensWithTheNewestStateAndNothingIsLost) {
  lastFileDialogStateWrite().waitForFinished();
  const QString qtFile = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
  ASSERT_TRUE(pickAndCancel([](QFileDialog* dialog) { dialog->setViewMode(QFileDialog::Detail); }));
  QFuture<bool> written = lastFileDialogStateWrite();
  ASSERT_TRUE(QTest::qWaitFor([&] { return written.isFinished(); }, 20000));
  ASSERT_EQ(QSettings(qtFile, QSettings::IniFormat).value(QStringLiteral("FileDialog/viewMode")).toString(),
            QStringLiteral("Detail"));

  auto held = std::make_unique<QLockFile>(qtFile + QStringLiteral(".lock"));
  ASSERT_TRUE(held->tryLock(1000));
  ASSERT_TRUE(pickAndCancel([](QFileDialog* dialog) { dialog->setViewMode(QFileDialog::List); }));
  const QFuture<bool> first = lastFileDialogStateWrite();
  QFileDialog::ViewMode shownMode = QFileDialog::Detail;
  QByteArray header;
  ASSERT_TRUE(pickAndCancel([&](QFileDialog* dialog) {
    shownMode = dialog->viewMode();
    // The user narrows a column and leaves the view as it was.
    auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_TRUE(list);
    list->header()->resizeSection(0, 123);
    header = list->header()->saveState();
  }));
  EXPECT_EQ(shownMode, QFileDialog::List) << "the picker opened with the state the file held before";
  const QFuture<bool> second = lastFileDialogStateWrite();
  EXPECT_FALSE(first.isFinished()) << "the first write did not wait for the lock";
  held.reset();  // the other program lets go
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.isFinished() && second.isFinished(); }, 20000));
  EXPECT_TRUE(first.result());
  EXPECT_TRUE(second.result());
  const QSettings stored(qtFile, QSettings::IniFormat);
  EXPECT_EQ(stored.status(), QSettings::NoError);
  EXPECT_EQ(stored.value(QStringLiteral("FileDialog/viewMode")).toString(), QStringLiteral("List"))
      << "an older state was written over the newer one";
  EXPECT_EQ(stored.value(QStringLiteral("FileDialog/treeViewHeader")).toByteArray(), header);

  ASSERT_TRUE(pickAndCancel([](QFileDialog* dialog) { dialog->setViewMode(QFileDialog::Detail); }));
  written = lastFileDialogStateWrite();
  EXPECT_TRUE(QTest::qWaitFor([&] { return written.isFinished(); }, 20000));
}

// The user's keys and clicks: the X server's own (xdotool) on a real display,
// so a popup of the name field's completion takes them as it would; the
// toolkit's events, sent where the keys go, elsewhere.
class PickerInput {
 public:
  PickerInput()
      : x_(QGuiApplication::platformName() == QStringLiteral("xcb") &&
           !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {}
  void type(const QString& text) const {
    if (x_) {
      xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
      return;
    }
    for (const QChar ch : text) {
      const Qt::Key key = ch.isLetterOrNumber() && ch.unicode() < 128 ? Qt::Key(ch.toUpper().unicode()) : Qt::Key_unknown;
      QTest::sendKeyEvent(QTest::Click, static_cast<QWidget*>(nullptr), key, QString(ch), Qt::NoModifier);
    }
  }
  void pressReturn() const {
    if (x_) return xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
  }
  void click(QWidget* w, QPoint local, bool ctrl) const {
    if (!x_) {
      // Through the window, as the system hands a click over: an open popup
      // takes it first.
      QWidget* top = w->window();
      QTest::mouseClick(top->windowHandle(), Qt::LeftButton, ctrl ? Qt::ControlModifier : Qt::NoModifier,
                        w->mapTo(top, local));
      QTest::qWait(50);
      return;
    }
    const QPoint at = (QPointF(w->mapToGlobal(local)) * w->devicePixelRatioF()).toPoint();
    QStringList args{QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())};
    if (ctrl) args << QStringLiteral("keydown") << QStringLiteral("ctrl");
    args << QStringLiteral("click") << QStringLiteral("1");
    if (ctrl) args << QStringLiteral("keyup") << QStringLiteral("ctrl");
    xdotool(args);
  }

 private:
  static void xdotool(const QStringList& args) {
    QProcess::execute(QStringLiteral("xdotool"), args);
    QTest::qWait(300);  // the server's events reach the program
  }
  bool x_;
};

// A user types another folder's path and Enter, clicks one photo and
// Ctrl+clicks two more, then 打开: the three photos are taken, whatever the
// name field shows.
TEST_F(FilePickersTest, OpenTakesTheFilesSelectedAfterATypedFolder) {
  const QString start = work_.filePath(QStringLiteral("start"));
  // Typed on the X server's keyboard, which has no keys for Chinese.
  const QString shoot = work_.filePath(QStringLiteral(".backup/wedding_0612"));
  ASSERT_TRUE(QDir().mkpath(start) && QDir().mkpath(shoot));
  const QStringList names{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"),
                          QStringLiteral("d.jpg")};
  for (const QString& name : names) {
    QFile f(shoot + QLatin1Char('/') + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  rememberPickerChoice(PickerPurpose::photos, start);

  const PickerInput input;
  QString failure;
  QString shownName;
  testing_support::WhenPickerShows act([&](QFileDialog& dialog) {
    const auto fail = [&](const char* why) {
      failure = QString::fromUtf8(why);
      dialog.reject();
    };
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) return fail("no name field");
    dialog.activateWindow();
    if (!QTest::qWaitForWindowActive(&dialog)) return fail("the picker never became the active window");
    name->setFocus();
    input.type(shoot);  // no slash after it: the name completion's list stays open
    input.pressReturn();
    if (!QTest::qWaitFor([&] { return dialog.directory().absolutePath() == shoot; }, 10000)) {
      return fail("the typed folder was not opened");
    }
    QAbstractItemView* view = nullptr;
    for (auto* v : dialog.findChildren<QAbstractItemView*>()) {
      if (v->isVisible() && (v->objectName() == QStringLiteral("treeView") || v->objectName() == QStringLiteral("listView")))
        view = v;
    }
    if (!view) return fail("no file list shown");
    const auto rowOf = [&](const QString& file) {
      const QModelIndex root = view->rootIndex();
      for (int r = 0; r < view->model()->rowCount(root); ++r) {
        const QModelIndex i = view->model()->index(r, 0, root);
        if (i.data().toString() == file) return i;
      }
      return QModelIndex();
    };
    if (!QTest::qWaitFor([&] { return rowOf(names[3]).isValid(); }, 10000)) return fail("the folder never listed");
    const auto click = [&](const QString& file, bool ctrl) {
      input.click(view->viewport(), view->visualRect(rowOf(file)).center(), ctrl);
    };
    click(names[0], false);
    click(names[2], true);
    click(names[3], true);
    testing_support::processPendingEvents();
    shownName = name->text();
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    if (!open) return fail("no 打开 button");
    if (!open->isEnabled()) return fail("打开 is disabled");
    input.click(open, open->rect().center(), false);
    if (dialog.isVisible()) fail("打开 left the dialog open");
  });
  QTimer::singleShot(30000, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  const QStringList chosen = pickOpenFiles(nullptr, PickerPurpose::photos, QStringLiteral("照片 (*.jpg)"));
  act.stop();
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString() << "; the name field read: " << shownName.toStdString();
  EXPECT_EQ(shownName, QStringLiteral("\"a.jpg\" \"c.jpg\" \"d.jpg\"")) << "the name field does not name what is selected";
  QStringList expected;
  for (int i : {0, 2, 3}) expected << shoot + QLatin1Char('/') + names[i];
  QStringList got = chosen;
  got.sort();
  EXPECT_EQ(got, expected);
  EXPECT_EQ(rememberedPickerFolder(PickerPurpose::photos), shoot);
}

// A user types the shoot's folder and Enter, then five of its seven photos
// by name, quoted as the dialog quotes several, and Enter: the five are
// taken, not the few the dialog's matching of each key left selected.
TEST_F(FilePickersTest, OpenTakesEveryNameTypedInQuotes) {
  const QString shoot = work_.filePath(QStringLiteral("shoot"));
  ASSERT_TRUE(QDir().mkpath(shoot));
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg", "g.jpg"}) {
    QFile f(shoot + QLatin1Char('/') + QLatin1String(n));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const PickerInput input;
  QString failure;
  testing_support::WhenPickerShows act([&](QFileDialog& dialog) {
    const auto fail = [&](const char* why) {
      failure = QString::fromUtf8(why);
      dialog.reject();
    };
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) return fail("no name field");
    dialog.activateWindow();
    if (!QTest::qWaitForWindowActive(&dialog)) return fail("the picker never became the active window");
    name->setFocus();
    input.type(shoot + QLatin1Char('/'));
    input.pressReturn();
    if (!QTest::qWaitFor([&] { return dialog.directory().absolutePath() == shoot; }, 10000)) {
      return fail("the typed folder was not opened");
    }
    input.type(QStringLiteral("\"a.jpg\" \"e.jpg\" \"b.jpg\" \"g.jpg\" \"c.jpg\""));
    // The name completion's list, when it shows, takes the first Return.
    for (int tries = 0; tries < 3 && dialog.isVisible(); ++tries) {
      input.pressReturn();
      (void)QTest::qWaitFor([&] { return !dialog.isVisible(); }, 1000);
    }
    if (dialog.isVisible()) fail("Enter left the dialog open");
  });
  QTimer::singleShot(30000, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  QStringList chosen = pickOpenFiles(nullptr, PickerPurpose::photos, QStringLiteral("照片 (*.jpg)"));
  act.stop();
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
  chosen.sort();
  QStringList expected;
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "e.jpg", "g.jpg"}) expected << shoot + QLatin1Char('/') + QLatin1String(n);
  EXPECT_EQ(chosen, expected);
}

TEST_F(FilePickersTest, ADialogStateFileThatCannotBeWrittenSaysWhy) {
  QString error;
  EXPECT_FALSE(mergeSettingsGroup(QStringLiteral("/dev/null/settings/QtProject.conf"), QStringLiteral("FileDialog"),
                                  {{QStringLiteral("viewMode"), QStringLiteral("List")}}, &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace zv
