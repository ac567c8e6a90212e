/*
 * Tests the dialog's open button, its layout and closing, and the action that chooses between a
 * local program and the web site. The button test steers a promise by hand, while the action tests
 * write small scripts into a temporary folder and point the settings and PATH at them. Browser
 * calls and click events are recorded through hooks instead of leaving the process. The fixture
 * changes process-wide state, so PATH, the store and the opener are reset after each test.
 */
#include "online_service/in_memory_store.h"
#include "widget_probe.h"
#include "page/component/promo/local_main_program.h"
#include "page/component/promo/official_site_redirect_dialog.h"
#include "page/component/promo/open_main_zorvik_or_official_site.h"
#include "page/component/about/version_dialog.h"
#include "page/component/window_chrome/window_buttons.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/component/progress/progress_ring.h"
#include "service/api/backend_address.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace zv {
namespace {

// Covers three endings: a future that finishes, one that carries an exception, and an action that
// throws before it returns a future. After each of them the button must be enabled with its label
// back and the ring hidden.
TEST(RemotePickCloudTabContent, OpenButtonWaitsForTheAction) {
  enum class End { finishes, fails, throwsAtStart };
  for (End end : {End::finishes, End::fails, End::throwsAtStart}) {
    SCOPED_TRACE(static_cast<int>(end));
    auto running = std::make_shared<QPromise<void>>();
    // Started but not finished, the promise keeps the action pending until the test ends it below.
    running->start();
    int runs = 0;
    OfficialSiteRedirectDialog dialog([&] {
      ++runs;
      if (end == End::throwsAtStart) throw std::runtime_error("no launcher");
      return running->future();
    });
    dialog.resize(1000, 800);
    dialog.show();
    RemotePickCloudTabContent* content = dialog.tabContent();
    ASSERT_TRUE(content);
    QPushButton* button = content->openButton();
    ASSERT_TRUE(button->isEnabled());

    button->click();
    EXPECT_EQ(runs, 1);
    // A throw at the start leaves nothing to wait for, so the busy state is checked only for the
    // other two endings.
    if (end != End::throwsAtStart) {
      EXPECT_FALSE(button->isEnabled());
      EXPECT_TRUE(button->text().isEmpty());
      EXPECT_TRUE(content->openRing()->isVisible());
      content->onOpen();  // a second press while it runs starts nothing
      EXPECT_EQ(runs, 1);
      // An exception alone does not finish the future, so finish follows in both cases.
      if (end == End::fails) running->setException(std::make_exception_ptr(std::runtime_error("failed")));
      running->finish();
    }
    // The wait runs the event loop, through which the button's reset may arrive.
    ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, 5000));
    EXPECT_EQ(button->text(), QStringLiteral("打开「卓维克」"));
    EXPECT_FALSE(content->openRing()->isVisible());
  }
}

// The 1280x800 window is larger than the dialog's 800x720 limit, so the content has to fit within
// the dialog's own maximum and is not cut by the window.
TEST(OfficialSiteRedirectDialog, FitsTheWindowAndClosesFromItsButton) {
  QWidget window;
  window.resize(1280, 800);
  window.show();
  QFuture<void> closed = showOfficialSiteRedirectDialog(&window);
  QCoreApplication::processEvents();
  ASSERT_EQ(DialogRoute::openRoutes(&window).size(), 1);
  auto* dialog = DialogRoute::openRoutes(&window).first()->findChild<OfficialSiteRedirectDialog*>();
  ASSERT_TRUE(dialog);
  // The whole introduction shows without scrolling, the button included.
  auto* scroll = dialog->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  QPushButton* button = dialog->tabContent()->openButton();
  // In viewport coordinates, a button that lies even partly below the visible area fails the
  // check.
  const QRect inViewport(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport));
  testing_support::saveScreenshot(&window, QStringLiteral("official_site_redirect_dialog"));

  ASSERT_TRUE(dialog->surface()->cornerCloseButton());
  dialog->surface()->cornerCloseButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&closed] { return closed.isFinished(); }, 5000));
  EXPECT_TRUE(DialogRoute::openRoutes(&window).isEmpty());
}

// One tracked click. The tracker's second argument is not kept.
struct Recorded {
  QString name;
  QJsonObject props;
};

// Keeps the action away from the real browser, settings and click tracking. The temporary folder
// lasts for the whole test, while root can move to a subfolder for each table case.
class OpenMainProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    root = dir.path();
    // The environment takes precedence over the store, so a variable set on the developer's
    // machine would hide the values the tests write.
    for (const char* env : {kMainProgramPathEnv, kMainProgramNamesEnv, kOfficialSiteUrlEnv}) qunsetenv(env);
    store = std::make_shared<standin::InMemoryStore>();
    setAppStore(store);
    path = qgetenv("PATH");
    // The opener's answer comes from browserWorks, which lets a test play a browser that fails to
    // open.
    setExternalUrlOpenerForTesting([this](const QUrl& url) {
      opened << url;
      return browserWorks;
    });
    window.resize(800, 600);
    window.show();
  }
  // The opener captures the fixture, so it must be removed before the fixture is destroyed.
  void TearDown() override {
    setExternalUrlOpenerForTesting({});
    qputenv("PATH", path);
    setAppStore(nullptr);
  }

  // A program that leaves "<its path>.started" behind when it runs.
  QString writeProgram(const QString& relative, bool executable = true) {
    const QString file = QDir(root).filePath(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // $0 is the path the script was started by, so the marker lands beside the script. The
    // redirection is done by the shell itself and needs no command from PATH.
    f.write("#!/bin/sh\n: > \"$0.started\"\n");
    // Closed before anything runs it, since Linux refuses to execute a file that is open for
    // writing.
    f.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable) permissions |= QFile::ExeOwner;
    f.setPermissions(permissions);
    return file;
  }
  PromotionTracker tracker() {
    return [this](const QString& name, const QString&, const std::optional<QJsonObject>& props) {
      events.push_back({name, props.value_or(QJsonObject())});
    };
  }
  QStringList warnings() const {
    QStringList out;
    for (InfoBarEntry* bar : window.findChildren<InfoBarEntry*>()) {
      auto* card = qobject_cast<InfoBarCard*>(bar->card());
      if (card && card->severity() == InfoBarSeverity::warning) out << card->content();
    }
    return out;
  }

  QTemporaryDir dir;
  QString root;  // the folder of the current case
  std::shared_ptr<standin::InMemoryStore> store;
  QByteArray path;
  QList<QUrl> opened;
  bool browserWorks = true;
  std::vector<Recorded> events;
  QWidget window;
};

// Each case prepares files and settings, runs the action once, and expects either a started
// program or the opened site, with exactly one click event naming the target.
TEST_F(OpenMainProgramTest, LocalProgramOrWebsiteBySettings) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* started;  // the program expected to run, relative to the folder; null: the web site
  };
  const Case cases[] = {
      {"default name in the install folder",
       [&] {
         // Of the two default names only the second exists here, so the search must go on past the
         // missing zorvik.
         writeProgram("install/zorvik-desktop");
         store->write(kMainProgramPathKey, root + "/install");
       },
       "install/zorvik-desktop"},
      {"location naming the program itself",
       [&] { store->write(kMainProgramPathKey, writeProgram("elsewhere/custom-launcher")); },
       "elsewhere/custom-launcher"},
      {"configured name on PATH",
       [&] {
         // The location does not exist and other-name is not meant to be found, so the hit must
         // come from the second name on PATH, with the space after the separator trimmed.
         writeProgram("bin/zv-main-test");
         store->write(kMainProgramPathKey, root + "/missing");
         store->write(kMainProgramNamesKey, "other-name; zv-main-test");
         qputenv("PATH", (root + "/bin:").toUtf8() + path);
       },
       "bin/zv-main-test"},
      {"names with path parts are ignored",
       [&] {
         // From install/inner, ../zv-escape would reach the executable written below, and /bin/sh
         // is a full path to a shell. Both names are dropped, which leaves an empty list and so
         // the web site.
         QDir().mkpath(root + "/install/inner");
         writeProgram("install/zv-escape");
         store->write(kMainProgramPathKey, root + "/install/inner");
         store->write(kMainProgramNamesKey, "../zv-escape,/bin/sh");
       },
       nullptr},
      {"relative location is ignored",
       [&] {
         // With root as the current folder, the relative setting would name a real executable if
         // it were resolved. The web site shows that it was not.
         writeProgram("zorvik");
         QDir::setCurrent(root);
         store->write(kMainProgramPathKey, "zorvik");
       },
       nullptr},
      {"file that is not executable",
       [&] {
         // Name and folder are right and only the execute permission is missing.
         writeProgram("install/zorvik", false);
         store->write(kMainProgramPathKey, root + "/install");
       },
       nullptr},
  };
  const QString cwd = QDir::currentPath();
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root = dir.filePath(QString::number(index++));  // nothing left over from an earlier case
    ASSERT_TRUE(QDir().mkpath(root));
    store->values = {};
    events.clear();
    opened.clear();
    // An earlier case may have put its own bin folder in front, so PATH goes back to the saved
    // value.
    qputenv("PATH", path);
    c.arrange();
    QFuture<void> done = openMainZorvikOrOfficialSite(&window, tracker());
    // Restored before the first assertion that could leave the test, because a case may have
    // changed the folder.
    QDir::setCurrent(cwd);
    // The action does its work within the call, so events and addresses can be checked at once.
    // Only the marker needs waiting for, as the program runs in a process of its own.
    ASSERT_TRUE(done.isFinished());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "app_promo_click");
    if (c.started) {
      EXPECT_EQ(events[0].props, (QJsonObject{{"target", "local_app"}, {"platform", "linux"}}));
      EXPECT_TRUE(opened.isEmpty());
      const QString marker = QDir(root).filePath(QString::fromLatin1(c.started) + ".started");
      EXPECT_TRUE(QTest::qWaitFor([&marker] { return QFile::exists(marker); }, 5000));
    } else {
      EXPECT_EQ(events[0].props, (QJsonObject{{"target", "website"}}));
      EXPECT_EQ(opened, QList<QUrl>{QUrl(officialSiteUrl())});
    }
    // These are the programs that the rejecting cases set up, and none of them may have left a
    // marker.
    for (const char* other : {"install/zv-escape", "zorvik", "install/zorvik"}) {
      EXPECT_FALSE(QFile::exists(QDir(root).filePath(QString::fromLatin1(other) + ".started"))) << other;
    }
  }
  EXPECT_TRUE(warnings().isEmpty());
}

// Neither setting leads to a program, so the action falls through to the browser, which is made to
// fail.
TEST_F(OpenMainProgramTest, BrowserThatFailsAsksToVisitTheSiteByHand) {
  store->write(kMainProgramPathKey, dir.filePath("missing"));
  store->write(kMainProgramNamesKey, "zv-no-such-program");
  browserWorks = false;
  openMainZorvikOrOfficialSite(&window, tracker());
  ASSERT_EQ(opened.size(), 1);
  ASSERT_EQ(warnings().size(), 1);
  EXPECT_TRUE(warnings().first().contains(officialSiteUrl()));

  // Without a context on screen there is nobody to tell.
  window.hide();
  openMainZorvikOrOfficialSite(&window, tracker());
  openMainZorvikOrOfficialSite(nullptr, tracker());
  // All three calls tried the browser, but only the first had a visible context, so the number of
  // info bars stays at one.
  EXPECT_EQ(opened.size(), 3);
  EXPECT_EQ(window.findChildren<InfoBarEntry*>().size(), 1);
}

}  // namespace
}  // namespace zv
