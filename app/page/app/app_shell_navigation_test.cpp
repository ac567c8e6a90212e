/*
 * Drives a whole App widget and checks the rail, the pages opened over the shell, the window
 * preparation and the GPU tip. Accounts are stored before App is constructed, because the shell
 * starts working in its constructor. The preparation is covered twice: against a fake window whose
 * replies come from a parameter table, and against the real WindowManager, whose process-wide
 * binding the test undoes at its end. Results that come from timers or queued callbacks are polled
 * with a time limit, while effects of a click are checked directly after it.
 */
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest/QTest>

#include "controller/app_controller/app_controller.h"
#include "page/component/window/window_manager.h"
#include "page/app/app_shell.h"
#include "app_shell_test_fixture.h"
#include "page/app/gpu_teaching_tip.h"
#include "page/app/shell_avatar.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/component/project_pane/project_pane.h"
#include "page/app/custom_app_nav_pane.h"
#include "page/component/window_chrome/window_buttons.h"
#include "page/super_resolution/super_resolution_page.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/promo/title_promos.h"
#include "service/performance_settings.h"
#include "tracking_sink.h"
#include "page/component/window/desktop_window.h"

namespace zv {
using zv::shell_testing::FakeWindow;
using zv::shell_testing::ShellTest;

namespace {

// Takes the first label found under the current pane as its title, so a pane used here needs at
// least one QLabel and must have its title found first.
QString paneLabel(App& app) { return app.currentPane()->findChild<QLabel*>()->text(); }

class ShellNavigationTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The sink gets a callable that runs base() when asked, so it depends on this fixture for as
    // long as it exists.
    tracking = std::make_unique<testing_support::TrackingSink>([this] { return base(); });
  }
  void TearDown() override {
    // The sink goes first because its callable uses this fixture's service address; the base class
    // may only be torn down after that.
    tracking.reset();
    ShellTest::TearDown();
  }
  // "name:module" of every recorded enter event, oldest first.
  QStringList enterEvents() {
    QStringList out;
    for (const QJsonObject& e : tracking->events()) {
      const QString name = e.value("event_name").toString();
      // Events without the "_enter" suffix are skipped, so other tracking by the shell does not
      // disturb the comparison.
      if (name.endsWith("_enter")) out << name + ":" + e.value("module_code").toString();
    }
    return out;
  }
  std::unique_ptr<testing_support::TrackingSink> tracking;
};

// Rail order 0, 1, 2, 3, 4, 5, 7, 8, face restoration, super-resolution, 6.
TEST_F(ShellNavigationTest, RailSelectsPanesInItsOwnOrderAndRecordsEnterEvents) {
  keepStoredAccount();
  storeMainAccount();
  App app(nullptr, window.setup());
  app.resize(1400, 800);
  app.show();
  struct Row {
    const char* label;
    int pane;  // -1: opens a page of its own
    const char* event;
  };
  // The position in this table is the rail position, which differs from the pane index: rail entry
  // 6 selects pane 7, and the last one, entry 10, selects pane 6.
  const Row rows[] = {{"选片交付", 0, "pick_photo_enter:pick_photo"},
                      {"人脸分片", 1, "face_cluster_enter:face_cluster"},
                      {"合影名单", 2, "group_photo_roster_enter:group_photo_roster"},
                      {"最佳合照", 3, "optimal_group_photo_enter:optimal_group_photo"},
                      {"人像初修", 4, "portrait_retouch_enter:portrait_retouch"},
                      {"AI挑图", 5, "smart_pick_enter:smart_pick"},
                      {"穿帮修复", 7, "inpaint_enter:inpaint"},
                      {"人像抠图", 8, "portrait_matting_enter:portrait_matting"},
                      {"人脸超清", -1, "face_restoration_enter:face_restoration"},
                      {"图像超分", -1, "super_resolution_enter:super_resolution"},
                      {"其他工具", 6, nullptr}};
  ASSERT_EQ(app.navPane()->buttons().size(), int(std::size(rows)));
  EXPECT_EQ(app.navPane()->dividerCount(), 4);
  EXPECT_EQ(app.navPane()->rail()->width(), 88);
  QStringList expectedEvents{"pick_photo_enter:pick_photo"};  // the start of the shell
  // Visit every entry twice, from the tools pane and back, so no entry is
  // only checked while already selected.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < int(std::size(rows)); ++i) {
      const Row& row = rows[i];
      SCOPED_TRACE(row.label);
      NavRailButton* button = app.railButton(i);
      ASSERT_TRUE(button);
      EXPECT_EQ(button->label(), QString::fromUtf8(row.label));
      // Read before the click, because an entry that opens a page must leave the pane as it was.
      // Entries 8 and 9 follow entry 7, so pane 8 has to stay selected through both.
      const int before = app.controller()->paneIndex();
      button->click();
      if (row.event) expectedEvents << QString::fromLatin1(row.event);
      const int selected = row.pane >= 0 ? row.pane : before;
      EXPECT_EQ(app.controller()->paneIndex(), selected);
      EXPECT_EQ(paneLabel(app), App::paneTitle(selected));
      // Exactly the selected pane's entry is highlighted; pages never are.
      for (NavRailButton* b : app.navPane()->buttons()) {
        // Compares labels with the pane title, so the text of a rail entry and the title of its
        // pane must stay identical. The two page entries match no selected title and therefore
        // must be unselected.
        EXPECT_EQ(b->isSelected(), b->label() == App::paneTitle(selected)) << b->label().toStdString();
      }
      if (row.pane < 0) {
        // The page or dialog is open over the shell; leave it again.
        const QList<DialogRoute*> routes = DialogRoute::openRoutes(&app);
        ASSERT_EQ(routes.size(), 1);
        QStringList titles;
        for (QLabel* l : routes.first()->findChildren<QLabel*>()) titles << l->text();
        EXPECT_TRUE(titles.contains(QString::fromUtf8(row.label)));
        // The route has to go before the next entry is clicked; otherwise entry 9 would find two
        // open routes where one is expected.
        routes.first()->pop();
      }
    }
  }
  // Compares order and count over both rounds: one event from the start plus 2 × 10 clicks gives
  // 21. The first click on the already selected entry 0 counts as well, and the tools entry adds
  // nothing.
  EXPECT_EQ(enterEvents(), expectedEvents);
}

// Covers both entries that open a page and two ways of leaving one: the page's own close button
// and Esc. Entry 2 is selected first so that coming back to it can be told from falling back to
// the start pane.
TEST_F(ShellNavigationTest, FaceRestorationIsAFullPageWithAWayBack) {
  keepStoredAccount();
  storeMainAccount();
  App app(nullptr, window.setup());
  app.resize(1400, 800);
  app.show();
  app.railButton(2)->click();
  app.railButton(8)->click();
  const QList<DialogRoute*> routes = DialogRoute::openRoutes(&app);
  ASSERT_EQ(routes.size(), 1);
  QWidget* page = routes.first()->content();
  ASSERT_TRUE(page);
  // The page covers the title bar and the rail too, which is why it has to bring window buttons of
  // its own.
  EXPECT_EQ(page->geometry(), app.rect());
  auto* buttons = page->findChild<WindowButtons*>();
  ASSERT_TRUE(buttons);
  ASSERT_TRUE(buttons->closeButton());
  // This close button must only leave the page. The shell is still used afterwards, with its
  // former entry selected.
  buttons->closeButton()->click();
  EXPECT_TRUE(DialogRoute::openRoutes(&app).isEmpty());
  EXPECT_TRUE(app.railButton(2)->isSelected());

  app.railButton(9)->click();
  ASSERT_EQ(DialogRoute::openRoutes(&app).size(), 1);
  auto* sr = qobject_cast<SuperResolutionPage*>(DialogRoute::openRoutes(&app).first()->content());
  ASSERT_TRUE(sr);
  // With the shell at 1400 × 800 this is 1400 × 0.8 = 1120 and 800 × 0.8 = 640; a different size
  // in resize() above needs new numbers here.
  EXPECT_EQ(sr->card()->size(), QSize(1120, 640)) << "80 % of the window";
  QTest::keyClick(DialogRoute::openRoutes(&app).first(), Qt::Key_Escape);
  EXPECT_TRUE(DialogRoute::openRoutes(&app).isEmpty());
}

TEST_F(ShellNavigationTest, HotBadgeOverlapsTheTopRightCornerOfBestGroupPhoto) {
  keepStoredAccount();
  storeMainAccount();
  App app(nullptr, window.setup());
  app.resize(1400, 800);
  app.show();
  // Lets pending layout work run, since the geometries below are only meaningful once the rail has
  // been laid out.
  QCoreApplication::processEvents();
  // The second pass runs after a click on entry 3, the one that owns the badge, so a selection may
  // neither move the badge nor put the tile on top of it.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "first layout" : "after a selection");
    for (NavRailButton* b : app.navPane()->buttons()) {
      NavHotBadge* badge = app.navPane()->hotBadge(b);
      EXPECT_EQ(badge != nullptr, b->label() == "最佳合照") << b->label().toStdString();
      if (!badge) continue;
      const QRect tile = b->geometry();
      // Badge and tile must be siblings: only then do their geometries share one coordinate system
      // and their child indexes tell which is on top.
      EXPECT_EQ(badge->parentWidget(), b->parentWidget());
      EXPECT_TRUE(badge->isVisible());
      // QRect::right() is the last column inside the rectangle, but it is used on both sides, so
      // the difference is a true overhang of 2 pixels. The badge also starts 4 pixels above the
      // tile.
      EXPECT_EQ(badge->geometry().right(), tile.right() + 2);
      EXPECT_EQ(badge->geometry().top(), tile.top() - 4);
      // Stacked over the tile, not under it.
      const QObjectList stack = b->parentWidget()->children();
      // Qt paints sibling widgets in the order of the child list, so the later index is the upper
      // one.
      EXPECT_GT(stack.indexOf(badge), stack.indexOf(b));
    }
    app.railButton(3)->click();
    QCoreApplication::processEvents();
  }
}

// The three flags after the name set up the fake window; the remaining fields are the results
// expected from it.
struct PreparationCase {
  const char* name;
  bool maximized;        // before the preparation
  bool honoursMaximize;  // the platform reports it afterwards
  bool failResizable;
  int maximizeCalls;
  int questions;  // with 5 polls at most
  bool minimumSet;
};

// ShellTest is already a test fixture, so the parameter comes in through WithParamInterface
// instead of a second fixture base.
class ShellWindowPreparationTest : public ShellTest, public ::testing::WithParamInterface<PreparationCase> {};

TEST_P(ShellWindowPreparationTest, WindowReadyInAnyCaseAndPollingBounded) {
  const PreparationCase& c = GetParam();
  // The fake is configured before App exists, because the preparation may run to its end inside
  // the constructor.
  window.maximized = c.maximized;
  window.honoursMaximize = c.honoursMaximize;
  window.failResizable = c.failResizable;
  storeMainAccount();
  keepStoredAccount();
  App app(nullptr, window.setup(5, 1));
  // Conditional because either state is allowed here; the wait below is what demands that the
  // preparation ends.
  if (!app.windowReady()) {
    // Only the dark surface until then.
    EXPECT_FALSE(app.controller());
    EXPECT_FALSE(app.navPane());
  }
  ASSERT_TRUE(QTest::qWaitFor([&app] { return app.windowReady(); }, 3000));
  EXPECT_TRUE(app.controller());
  EXPECT_TRUE(app.navPane());
  EXPECT_EQ(window.maximizeCalls, c.maximizeCalls);
  // One question comes before maximising and one with each poll: a window that never reports it
  // gives 1 + 5 = 6, one that reports it on the first poll 1 + 1 = 2.
  EXPECT_EQ(window.questions, c.questions);
  // A default QSize is invalid, so comparing with it shows that no minimum was set when the window
  // calls failed.
  EXPECT_EQ(window.minimumSize, c.minimumSet ? QSize(1400, 720) : QSize());
  if (!c.failResizable) {
    EXPECT_TRUE(window.resizable && window.maximizable);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellWindowPreparationTest,
                         ::testing::Values(PreparationCase{"already_maximised", true, true, false, 0, 1, true},
                                           PreparationCase{"maximised_on_first_poll", false, true, false, 1, 2, true},
                                           PreparationCase{"never_reports_maximised", false, false, false, 1, 6, true},
                                           PreparationCase{"window_calls_fail", false, true, true, 0, 0, false}),
                         [](const ::testing::TestParamInfo<PreparationCase>& info) {
                           // The name becomes part of the test's name, so it may hold only
                           // letters, digits and underscores and must be unique in the table.
                           return std::string(info.param.name);
                         });

// Through the real window manager on a window of the test's own.
TEST_F(ShellTest, MinimumSizeHoldsAfterARestore) {
  storeMainAccount();
  keepStoredAccount();
  QWidget host;
  host.resize(900, 600);
  WindowManager::instance().bind(&host);
  // Starts from false, so that the true read further down can only come from the shell's
  // preparation.
  DesktopWindow::setMaximizable(false);
  {
    // The host is the parent and deletes the shell when it goes out of scope at the end of the
    // test.
    auto* app = new App(&host);
    ASSERT_TRUE(QTest::qWaitFor([app] { return app->windowReady(); }, 5000));
    EXPECT_TRUE(DesktopWindow::isMaximizable());
    EXPECT_TRUE(WindowManager::instance().isResizable());
    EXPECT_EQ(host.minimumSize(), QSize(1400, 720));
    WindowManager::instance().unmaximize();
    // Asks for less than the minimum in both directions; Qt clamps a resize to the minimum size,
    // so 1000 × 500 has to end at no less than 1400 × 720.
    host.resize(1000, 500);
    EXPECT_EQ(host.minimumSize(), QSize(1400, 720));
    EXPECT_GE(host.width(), 1400);
    EXPECT_GE(host.height(), 720);
  }
  // The manager outlives this test, so it has to let go of the host before the host is destroyed.
  WindowManager::instance().bind(nullptr);
  DesktopWindow::setMaximizable(false);
}

class GpuTipTest : public ShellTest {
 protected:
  // No value removes the key instead of writing false: a choice that was never made must stay
  // distinct from one that is off, since only the latter shows the tip.
  void setChoice(std::optional<bool> enabled) {
    if (enabled)
      PerformanceSettings::write(*enabled);
    else
      appStorage().remove(QStringLiteral("gpu_acceleration_enabled"));
  }
  // Lets the frame callbacks that are already queued run.
  static void nextFrames() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
};

TEST_F(GpuTipTest, ShownOnceAtTheAvatarOnlyWhileTheChoiceIsOff) {
  struct Case {
    const char* name;
    std::optional<bool> choice;
    std::optional<bool> changedBeforeFrame;
    bool shown;
  };
  const Case cases[] = {{"unset", std::nullopt, std::nullopt, false},
                        {"on", true, std::nullopt, false},
                        {"off", false, std::nullopt, true},
                        {"switched on before it shows", false, true, false}};
  // Each case builds a new App, so the once-per-screen state starts afresh.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keepStoredAccount();
    storeMainAccount();
    setChoice(c.choice);
    App app(nullptr, window.setup());
    app.resize(1400, 800);
    app.show();
    // Changed after show() but before events are processed, so a tip already scheduled must read
    // the choice again when its turn comes.
    if (c.changedBeforeFrame) setChoice(*c.changedBeforeFrame);
    if (c.shown) {
      ASSERT_TRUE(QTest::qWaitFor([&app] { return app.tipController()->isOpen(); }, 3000));
    } else {
      nextFrames();
      app.showGpuTip();  // asking again changes nothing
      EXPECT_FALSE(app.tipController()->isOpen());
      // A request that was turned down must not count as the one showing.
      EXPECT_FALSE(app.gpuTipShown());
      continue;
    }
    auto* tip = qobject_cast<GpuTeachingTip*>(app.tipController()->openFlyout());
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->title(), "当前未开启 GPU 加速");
    EXPECT_EQ(tip->text(), "可在设置中开启 GPU 加速。");
    // Inside the window, so dialogs cover it and it moves with the window.
    EXPECT_FALSE(tip->isWindow());
    // Measures anew on every call, so it can also serve as the polled condition after the resize.
    // One pixel is allowed because centres are rounded to whole pixels.
    auto tipAtAvatar = [&] {
      const QRect avatar(app.avatar()->mapToGlobal(QPoint(0, 0)), app.avatar()->size());
      const QRect shown(tip->mapToGlobal(QPoint(0, 0)), tip->size());
      return std::abs(shown.center().x() - avatar.center().x()) <= 1 && shown.top() > avatar.bottom();
    };
    EXPECT_TRUE(tipAtAvatar());
    // A pane's tutorial button right below the avatar: the tip keeps clear
    // of it, just below the avatar and to the button's left.
    auto* help = new QPushButton(QStringLiteral("？ 使用教程"), &app);
    help->setObjectName(QString::fromLatin1(kPaneHelpButtonName));
    // The button starts 12 pixels below the avatar and reaches from 40 pixels left of its left
    // edge to 69 right of it, right where a centred tip would sit.
    const QPoint below = app.mapFromGlobal(app.avatar()->mapToGlobal(QPoint(0, app.avatar()->height() + 12)));
    help->setGeometry(below.x() - 40, below.y(), 110, 32);
    help->show();
    // The position comes in screen coordinates, while a tip that is no window of its own is moved
    // in those of its parent.
    tip->move(app.mapFromGlobal(app.gpuTipPositionForTesting(tip)));
    {
      const QRect avatar(app.avatar()->mapToGlobal(QPoint(0, 0)), app.avatar()->size());
      const QRect shown(tip->mapToGlobal(QPoint(0, 0)), tip->size());
      EXPECT_FALSE(shown.intersects(QRect(help->mapToGlobal(QPoint(0, 0)), help->size())));
      EXPECT_GT(shown.top(), avatar.bottom());
      EXPECT_LT(shown.right(), help->mapToGlobal(QPoint(0, 0)).x());
    }
    delete help;
    // With the button gone the tip must return to the centred place, the starting point for the
    // check after the resize.
    tip->move(app.mapFromGlobal(app.gpuTipPositionForTesting(tip)));
    app.resize(app.width() + 200, app.height());
    EXPECT_TRUE(QTest::qWaitFor(tipAtAvatar, 2000));
    tip->closeButton()->click();
    EXPECT_FALSE(app.tipController()->isOpen());
    // The stored choice is still off here, so only the once-per-screen rule can keep the tip
    // closed.
    app.showGpuTip();
    nextFrames();
    EXPECT_FALSE(app.tipController()->isOpen());
  }
}

}  // namespace
}  // namespace zv
