/*
 * Tests the version check, the release dialog and the installer download, using real widgets in a
 * shown window. The base fixture replaces the opener for external links with one that records
 * them, so tests can check what would have been opened. The download fixture adds a local HTTP
 * server that either sends a 300000-byte body or drops the connection. Dialogs are found through
 * the open routes of the window, and the tests run the event loop by hand to let them appear,
 * finish and close.
 */
#include "page/component/promo/promo_video_view.h"
#include "page/component/about/version_dialog.h"
#include "page/component/about/version_dialog_download.h"
#include "page/component/about/video_playback_controls.h"
#include "widget_probe.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/network_image/custom_cached_network_image.h"
#include "image_cache_testing.h"

#include "online_service/mini_http_server.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zv {
namespace {

// Searches the routes that are open on the window and gives the first match, or null. A null
// result therefore also serves as proof that a dialog has closed. Without a name, the type alone
// decides.
template <typename T>
T* findIn(const QWidget* window, const QString& name = {}) {
  for (DialogRoute* route : DialogRoute::openRoutes(window))
    if (T* found = route->findChild<T*>(name)) return found;
  return nullptr;
}

// Compares the full label and doesn't look at visibility, so a hidden button with the same text
// would match too.
QPushButton* buttonWithText(const QWidget* window, const QString& text) {
  for (DialogRoute* route : DialogRoute::openRoutes(window))
    for (QPushButton* b : route->findChildren<QPushButton*>())
      if (b->text() == text) return b;
  return nullptr;
}

TEST(VersionCheck, StoredBuildNumbersAndInstallerLinks) {
  Version latest;
  latest.version = 12;
  // An equal build number isn't newer: 12 against 12 gives no update, 13 against 12 does.
  EXPECT_FALSE(isNewerVersion("12", latest));
  latest.version = 13;
  EXPECT_TRUE(isNewerVersion("12", latest));
  EXPECT_TRUE(isNewerVersion("", latest));  // an empty stored version counts as 0
  // Without release data there is nothing to update to.
  EXPECT_FALSE(isNewerVersion("12", std::nullopt));

  // The two flags differ for plain http: such a link counts as an installer but not as
  // downloadable. The ending is matched in either letter case and looked for in the path, so
  // "?file=setup.exe" doesn't count.
  const struct {
    const char* url;
    bool installer;
    bool downloadable;
  } links[] = {
      {"https://dl.example.com/zorvik_ai_1.2.EXE", true, true},
      {"https://dl.example.com/setup.exe?sign=1#x", true, true},
      {"https://dl.example.com/page?file=setup.exe", false, false},
      {"http://dl.example.com/setup.exe", true, false},
      {"https://www.example.com/download", false, false},
      {"", false, false},
  };
  for (const auto& l : links) {
    SCOPED_TRACE(l.url);
    EXPECT_EQ(isDirectInstallerUrl(l.url), l.installer);
    EXPECT_EQ(isDownloadableInstallerUrl(l.url), l.downloadable);
  }
  // The "/y" inside the query must not become the file name.
  EXPECT_EQ(installerFileName("https://dl.example.com/a/zorvik_ai_setup.exe?t=1&x=/y"), "zorvik_ai_setup.exe");
  // Cutting the query leaves "..", which is replaced by the default name.
  EXPECT_EQ(installerFileName("https://dl.example.com/..?x"), "zorvik_ai_update.exe");
  // The last "/" leaves "a\..\evil.exe", and the last backslash then leaves "evil.exe", without
  // the folder steps.
  EXPECT_EQ(installerFileName("https://dl.example.com/a\\..\\evil.exe"), "evil.exe");
  EXPECT_EQ(installerTargetPath("https://x/setup.exe?q"), QDir(QDir::tempPath()).filePath("setup.exe"));
  EXPECT_EQ(downloadPercent(-0.5), 0);
  EXPECT_EQ(downloadPercent(0.999), 99);
  EXPECT_EQ(downloadPercent(1.5), 100);
  // The size is read from the file name and scaled to a width of 440: 440 x 440 / 880 = 220.
  EXPECT_DOUBLE_EQ(releaseNoteImageHeight("https://cdn.example.com/note-880x440-a1.png"), 220);
  EXPECT_DOUBLE_EQ(releaseNoteImageHeight("https://cdn.example.com/note.png"), 440.0);  // 720x720
  // "bxc" has the shape of a size but no digits, and the expected height is that of a 16:9 image,
  // 247.5.
  EXPECT_DOUBLE_EQ(releaseNoteImageHeight("https://cdn.example.com/a-bxc-d.png"), 440 * 9.0 / 16.0);
}

// testCache is declared before the window, so it is set up first and destroyed after the window
// and its widgets.
class VersionDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(1280, 720);
    window.setStyleSheet(QStringLiteral("background:#101012;"));
    window.show();
    // Returning true reports the link as opened, while no browser or installer is started.
    setExternalUrlOpenerForTesting([this](const QUrl& url) {
      opened << url;
      return true;
    });
  }
  void TearDown() override {
    // Routes are popped and events processed while the window and the recording opener still
    // exist. The opener captures this fixture, so it has to be reset before the fixture goes away.
    for (DialogRoute* route : DialogRoute::openRoutes(&window)) route->pop();
    QCoreApplication::processEvents();
    setExternalUrlOpenerForTesting({});
  }
  TestingImageCache testCache;
  QWidget window;
  QList<QUrl> opened;
};

// The link isn't an installer, so the update button has to open it externally and must not start a
// download.
TEST_F(VersionDialogTest, ShowsNotesImagesAndOpensOtherLinksInTheBrowser) {
  Version version;
  version.versionName = "2.3.0";
  version.createTime = QDateTime(QDate(2026, 3, 5), QTime(10, 0)).toMSecsSinceEpoch();
  version.downUrl = "https://www.example.com/download";
  VersionDetail a{"修图更快", QString("批量导出提速，修复若干问题。"),
                  QString("https://cdn.example.com/a-880x440-1.png,https://cdn.example.com/b-880x660-2.png")};
  VersionDetail b{"新增合影排座", std::nullopt, std::nullopt};
  showVersionDialog(&window, version, {a, b});
  QCoreApplication::processEvents();
  auto* dialog = findIn<VersionDialog>(&window);
  ASSERT_TRUE(dialog);
  testing_support::saveScreenshot(&window, "version_dialog");
  EXPECT_EQ(findIn<QLabel>(&window, "versionTitle")->text(), "发现新版本 v2.3.0");
  EXPECT_EQ(findIn<QLabel>(&window, "versionDate")->text(), "更新于 2026-03-05");
  EXPECT_EQ(dialog->releaseNoteImageCount(), 2);
  const auto images = dialog->findChildren<CustomCachedNetworkImage*>();
  ASSERT_EQ(images.size(), 2);
  // The image is requested as a reduced version: the dialog adds the thumbnail parameters to the
  // address.
  EXPECT_EQ(images[0]->fetchUrl(), "https://cdn.example.com/a-880x440-1.png?imageMogr2/auto-orient/thumbnail/500x/q/80");
  EXPECT_EQ(images[0]->size(), QSize(440, 220));
  // 880x660 scaled to a width of 440 gives 440 x 660 / 880 = 330.
  EXPECT_EQ(images[1]->size(), QSize(440, 330));
  EXPECT_EQ(images[1]->fit(), ImageFit::fill);
  EXPECT_EQ(dialog->video(), nullptr);
  dialog->updateButton()->click();
  QCoreApplication::processEvents();
  // The click closes the version dialog as well as opening the link.
  EXPECT_EQ(findIn<VersionDialog>(&window), nullptr);
  EXPECT_EQ(opened, QList<QUrl>{QUrl("https://www.example.com/download")});
  EXPECT_EQ(findIn<VersionDownloadDialog>(&window), nullptr);
}

// The details list is empty here, so the video is the only media. The update button is checked for
// its icon but not clicked, and no download starts.
TEST_F(VersionDialogTest, AVideoIsPlayedWhenTheReleaseHasOne) {
  Version version;
  version.versionName = "2.4.0";
  version.videoUrl = QString("https://cdn.example.com/intro.mp4");
  version.downUrl = "https://dl.example.com/setup.exe";
  showVersionDialog(&window, version, {});
  QCoreApplication::processEvents();
  auto* dialog = findIn<VersionDialog>(&window);
  // Both pointers are checked in one fatal assertion, because the lines below use them without a
  // check.
  ASSERT_TRUE(dialog && dialog->video());
  EXPECT_EQ(dialog->video()->currentIndex(), 0);
  // Watched once, with controls, not looped like a background clip.
  EXPECT_FALSE(dialog->video()->loops());
  ASSERT_TRUE(dialog->videoControls());
  EXPECT_TRUE(dialog->videoControls()->isVisibleTo(dialog));
  EXPECT_FALSE(dialog->updateButton()->icon().isNull());
  testing_support::saveScreenshot(&window, "version_dialog_video");
}

// drop is declared before the server, whose handler reads it on each request. A test can therefore
// switch the behaviour after the server has started.
class DownloadTest : public VersionDialogTest {
 protected:
  void SetUp() override {
    // The override hides the base version, so the window and the link recorder have to be set up
    // by this call.
    VersionDialogTest::SetUp();
    ASSERT_TRUE(server.listen());
    // Clears a file left by an earlier run, which would otherwise upset the checks on whether the
    // file exists.
    QFile::remove(QDir(QDir::tempPath()).filePath("zv_test_setup.exe"));
  }
  // Needs a listening server, since the port is read from it.
  QString url(const QString& query = {}) const {
    return QStringLiteral("http://127.0.0.1:%1/files/zv_test_setup.exe%2").arg(server.port()).arg(query);
  }
  bool drop = false;
  standin::MiniHttpServer server{[this](const standin::HttpRequest&) {
    if (drop) return standin::HttpResponse::drop();
    standin::HttpResponse r;
    r.contentType = "application/octet-stream";
    r.body = QByteArray(300000, 'z');
    return r;
  }};
};

// A three-byte file is placed at the target first. The size check further down shows that the
// download replaced it.
TEST_F(DownloadTest, ACompleteDownloadAsksBeforeOpeningTheFile) {
  QFile old(installerTargetPath(url()));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  // The query is sent to the server but must not show up in the name of the saved file.
  showVersionDownloadDialog(&window, url("?sign=abc"), "2.4.0");
  QCoreApplication::processEvents();
  testing_support::saveScreenshot(&window, "version_download");
  const QLabel* logo = findIn<QLabel>(&window, "downloadLogo");
  ASSERT_TRUE(logo);
  EXPECT_FALSE(logo->pixmap().isNull()) << "the application logo, not a placeholder";
  EXPECT_TRUE(logo->text().isEmpty());
  // The confirmation button marks the end of the download. qWaitFor() keeps the event loop
  // running, which the network replies need, for up to ten seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return buttonWithText(&window, "确定") != nullptr; }, 10000));
  testing_support::saveScreenshot(&window, "version_download_done");
  EXPECT_EQ(findIn<VersionDownloadDialog>(&window), nullptr);
  const QString target = QDir(QDir::tempPath()).filePath("zv_test_setup.exe");
  EXPECT_EQ(QFileInfo(target).size(), 300000);
  // Checked before the click: a finished download alone must not open the file.
  EXPECT_TRUE(opened.isEmpty());
  buttonWithText(&window, "确定")->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 2000));
  EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(target)});
  // A completed file is left in place by the dialog, so the test removes it.
  QFile::remove(target);
}

TEST_F(DownloadTest, AnInterruptedDownloadOpensNothingAndLeavesNoFile) {
  drop = true;
  showVersionDownloadDialog(&window, url(), "2.4.0");
  QCoreApplication::processEvents();
  auto* dialog = findIn<VersionDownloadDialog>(&window);
  ASSERT_TRUE(dialog);
  // Waits for any end state and compares afterwards, so a wrong one is reported as such and not as
  // a timeout.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->status() != VersionDownloadDialog::Status::running; }, 10000));
  EXPECT_EQ(dialog->status(), VersionDownloadDialog::Status::failed);
  // Gives a close that was merely queued the chance to happen before the test checks that the
  // dialog is still there.
  QCoreApplication::processEvents();
  EXPECT_EQ(findIn<VersionDownloadDialog>(&window), dialog);  // stays open
  EXPECT_EQ(buttonWithText(&window, "确定"), nullptr);
  // Neither name may exist: the constructor removed the target, and fail() deletes the part file.
  EXPECT_FALSE(QFileInfo::exists(dialog->targetPath()));
  EXPECT_FALSE(QFileInfo::exists(dialog->targetPath() + ".part"));
  EXPECT_TRUE(opened.isEmpty());
}

}  // namespace
}  // namespace zv
