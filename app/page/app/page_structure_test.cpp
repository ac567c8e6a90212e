// The pages and dialogs as the program builds them: one title bar on the
// splash and login pages, the parts the login page names, and exactly one
// close button on every dialog.
#include "controller/app_controller/app_controller.h"
#include "app_shell_test_fixture.h"
#include "page/component/about/about_us_dialog.h"
#include "page/app/invite_codes_dialog.h"
#include "page/component/window_chrome/my_move_window.h"
#include "page/component/window_chrome/my_title_bar.h"
#include "page/component/settings/settings_dialog.h"
#include "page/component/settings/settings_dialog_panels.h"
#include "page/component/about/version_dialog.h"
#include "page/component/about/version_dialog_download.h"
#include "page/component/window_chrome/window_buttons.h"
#include "page/component/controls/my_drop_down_button.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/network_image/custom_cached_network_image.h"
#include "page/component/progress/progress_ring.h"
#include "page/login_page/login_dialogs.h"
#include "page/login_page/login_form.h"
#include "page/login_page/login_page.h"
#include "page/login_page/login_tab.h"
#include "page/login_page/photog_account_card.h"
#include "page/splash_page/splash_page.h"
#include "widget_probe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace zv {
using zv::shell_testing::ShellTest;

namespace {

// A strip across the top of `page`, 42 high, that moves the window and
// offers minimise and close but no maximise.
void expectSmallTitleBar(QWidget* page, MyTitleBar* bar, bool onTop = true) {
  // A failed ASSERT leaves only this helper, not the calling test. It still keeps the null pointer
  // from being used below.
  ASSERT_TRUE(bar);
  // findChildren searches all levels, so a second bar nested deep inside the page fails this as
  // well.
  EXPECT_EQ(page->findChildren<MyTitleBar*>().size(), 1);
  EXPECT_EQ(bar->geometry(), QRect(0, 0, page->width(), 42));
  EXPECT_TRUE(bar->isVisibleTo(page));
  ASSERT_TRUE(bar->moveStrip());
  EXPECT_FALSE(bar->moveStrip()->allowsDoubleClickMaximize());
  ASSERT_TRUE(bar->buttons()->minimizeButton() && bar->buttons()->closeButton());
  EXPECT_TRUE(bar->buttons()->minimizeButton()->isVisibleTo(page));
  EXPECT_TRUE(bar->buttons()->closeButton()->isVisibleTo(page));
  // Either no maximise button exists or it is hidden; the pointer is tested first so that a
  // missing one is not dereferenced.
  EXPECT_TRUE(!bar->buttons()->maximizeButton() || !bar->buttons()->maximizeButton()->isVisibleTo(page));
  // Callers pass false when something is meant to cover the bar, as the splash page's leaving
  // cover does.
  if (!onTop) return;
  // Nothing of the page lies over the strip's buttons.
  const QPoint closeCentre = bar->buttons()->closeButton()->mapTo(page, bar->buttons()->closeButton()->rect().center());
  // childAt returns the topmost visible child at a point, so a widget lying over the button would
  // be found instead. The centre is mapped to page coordinates first, because childAt expects
  // those.
  EXPECT_EQ(page->childAt(closeCentre), bar->buttons()->closeButton());
}

// Counts close glyphs at any depth below the route. isVisibleTo(route) leaves out buttons hidden
// within the dialog, without requiring the route itself to be on screen.
int visibleCloseButtons(DialogRoute* route) {
  int n = 0;
  for (WindowGlyphButton* b : route->findChildren<WindowGlyphButton*>()) {
    if (b->glyph() == WindowGlyph::close && b->isVisibleTo(route)) ++n;
  }
  return n;
}

TEST_F(ShellTest, SplashHasOneDraggableTitleBarAndItsLeavingCoverHidesTheContent) {
  SplashPage page;
  page.resize(780, 480);
  page.show();
  // No steps: the sequence skips every service and leaves at once.
  page.start(SplashSteps{});
  // startup() is tested before it is used, since it may still be null while the wait polls.
  ASSERT_TRUE(QTest::qWaitFor([&page] { return page.startup() && page.startup()->leaving(); }, 5000));
  QCoreApplication::processEvents();
  expectSmallTitleBar(&page, page.titleBar(), false);
  QWidget* cover = page.leavingCover();
  ASSERT_TRUE(cover);
  EXPECT_TRUE(cover->isVisible());
  EXPECT_EQ(cover->geometry(), page.rect());
  // The cover is on top of the content, the title bar included.
  EXPECT_EQ(page.childAt(QPoint(100, 300)), cover);
  // The page is 780 wide and the bar 42 high, so (760, 20) lies in the bar near its right end,
  // while (100, 300) lies in the content.
  EXPECT_EQ(page.childAt(QPoint(760, 20)), cover);
  const QImage shot = page.grab().toImage();
  // Finding the cover on top does not prove that it hides anything; the exact colour in the
  // rendered image does. The grab is in device pixels, so at a ratio of 2 this samples the logical
  // point (50, 150), which the cover also fills.
  EXPECT_EQ(shot.pixelColor(100, 300).rgb(), QColor(0x10, 0x10, 0x12).rgb());
}

TEST_F(ShellTest, SplashTitleBarStaysUsableAfterAFailure) {
  SplashPage page;
  page.resize(780, 480);
  page.show();
  SplashSteps steps;
  // The only step given returns a future that has already failed, so the sequence fails without a
  // real engine.
  steps.initEngineLib = [] {
    return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("engine missing")));
  };
  steps.formatError = [](std::exception_ptr) { return QStringLiteral("引擎不可用"); };
  page.start(steps);
  ASSERT_TRUE(QTest::qWaitFor([&page] { return page.startup() && page.startup()->failed(); }, 5000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(page.status().startsWith(QStringLiteral("初始化失败：")));
  // Here the bar must also be uncovered, so that the window can still be moved and closed after
  // the failure.
  expectSmallTitleBar(&page, page.titleBar());
  testing_support::saveTestTmpShot(&page, "splash_failed");
}

TEST_F(ShellTest, LoginPageHasOneTitleBarOverTheWholeWindowAndTheFormTheLoginNames) {
  LoginPage page;
  page.resize(1280, 720);
  page.show();
  QCoreApplication::processEvents();
  expectSmallTitleBar(&page, page.titleBar());
  // Over the left half too: the window moves by either half.
  EXPECT_EQ(page.childAt(QPoint(300, 20)), page.titleBar()->moveStrip());

  LoginForm* form = page.form();
  // The country prefix is not a combo box but a drop-down button whose face is itself a button
  // showing the chosen code.
  EXPECT_TRUE(page.findChildren<QComboBox*>().isEmpty());
  MyDropDownButton* prefix = form->prefixButton();
  ASSERT_TRUE(prefix);
  auto* face = qobject_cast<QAbstractButton*>(prefix->face());
  ASSERT_TRUE(face);
  EXPECT_EQ(face->text(), QStringLiteral("+86"));
  // The prefix at the left end of the number box, the code button at the right end of the code box.
  EXPECT_EQ(prefix->parentWidget(), form->mobileEdit()->parentWidget());
  // The geometries can be compared because both widgets share a parent. QRect::right() is left +
  // width - 1, so a prefix 60 wide at 0 ends at 59: an edit starting at 60 or 59 passes, one at 58
  // fails.
  EXPECT_LT(prefix->geometry().right(), form->mobileEdit()->geometry().left() + 1);
  EXPECT_EQ(form->codeButton()->parentWidget(), form->codeEdit()->parentWidget());
  EXPECT_GT(form->codeButton()->geometry().left(), form->codeEdit()->geometry().left());
  // Inside the box's border, at its right end.
  EXPECT_GE(form->codeButton()->geometry().right(), form->codeButton()->parentWidget()->width() - 4);

  QStringList entries;
  // The star marks the selected entry, so one string comparison checks both the text and the
  // selection.
  for (const MenuEntry& e : prefix->items()) entries << e.text + (e.selected ? QStringLiteral("*") : QString());
  EXPECT_EQ(entries.value(0), QStringLiteral("+86（中国大陆）*"));
  EXPECT_EQ(entries.size(), 4);
  prefix->open();
  ASSERT_TRUE(prefix->menu());
  // value(1) is the second entry and gives null when it is missing, which the next line catches.
  QAction* hongKong = prefix->menu()->actions().value(1);
  ASSERT_TRUE(hongKong);
  hongKong->trigger();
  // The press runs a turn later, once the menu's handler has returned.
  EXPECT_TRUE(zv::testing_support::turnUntil([&] { return face->text() != QStringLiteral("+86"); }, 2000));
  EXPECT_EQ(face->text(), QStringLiteral("+852"));

  // The active tab's underline scales in; the other has none.
  form->tabButton(2)->click();
  // The tab that was left must lose its underline at once, whereas the new one grows over time and
  // has to be waited for.
  EXPECT_FALSE(form->tabButton(1)->isActive());
  EXPECT_EQ(form->tabButton(1)->underlineScale(), 0);
  EXPECT_TRUE(QTest::qWaitFor([form] { return form->tabButton(2)->underlineScale() == 1.0; }, 2000));

  // The ring before "登录" only while a login runs.
  EXPECT_FALSE(form->loginRing()->isVisible());
  // Back to the first tab before filling in the number and code, as the second was selected above.
  form->tabButton(1)->click();
  form->mobileEdit()->setText(standin::kPhotogMobile);
  form->codeEdit()->setText(standin::kValidSmsCode);
  form->agreeBox()->setChecked(true);
  // Queued before the click, so that this login meets it. The request gets no answer, which keeps
  // the login running while the ring and the disabled button are checked.
  service.queueFault(QStringLiteral("/login/code/v2"), standin::HttpResponse::hang());
  form->loginButton()->click();
  EXPECT_TRUE(QTest::qWaitFor([form] { return form->loginRing()->isVisible(); }, 2000));
  EXPECT_FALSE(form->loginButton()->isEnabled());
  EXPECT_LT(form->loginRing()->geometry().right(), form->loginButton()->width() / 2);
  testing_support::saveTestTmpShot(&page, "login_page_logging_in");

  QWidget* veil = page.findChild<QWidget*>(QStringLiteral("LoginLeftVeil"));
  ASSERT_TRUE(veil);
  // Exactly the left half of the 1280 by 720 page, at full height.
  EXPECT_EQ(veil->geometry().size(), QSize(640, 720));
  EXPECT_EQ(page.findChildren<QLabel*>(QStringLiteral("LoginFeature")).size(), 5);
}

TEST_F(ShellTest, AccountChooserCardsShowAvatarMaskedNumberAndCutLongNames) {
  QWidget window;
  window.resize(1280, 720);
  window.show();
  // The two accounts cover opposite cases: a name too long for its card with a number, and a short
  // name with neither number nor avatar. The avatar address is a loopback one, so the test needs
  // no outside network.
  PhotogSimple longName{1, QStringLiteral("http://127.0.0.1:1/a.png"),
                        QStringLiteral("一个非常非常非常非常非常非常非常非常非常非常长的摄影工作室名字"), QStringLiteral("13800138000")};
  PhotogSimple noNumber{2, QString(), QStringLiteral("小店"), std::nullopt};
  // The future finishes once an account is picked, so it is kept and read at the end.
  QFuture<std::optional<PhotogSimple>> choice = showSelectPhotogAccountDialog(&window, {longName, noNumber});
  QCoreApplication::processEvents();
  const QList<DialogRoute*> routes = DialogRoute::openRoutes(&window);
  ASSERT_EQ(routes.size(), 1);
  const QList<PhotogAccountCard*> cards = routes.first()->findChildren<PhotogAccountCard*>();
  ASSERT_EQ(cards.size(), 2);
  // Laid out once the floating dialog has measured itself.
  ASSERT_TRUE(QTest::qWaitFor([&cards] { return cards[1]->width() > 200; }, 2000));
  EXPECT_TRUE(cards[0]->avatar());
  EXPECT_TRUE(cards[0]->avatar()->geometry().width() == 50);
  // The first three and last four digits stay, and the four between them become stars.
  EXPECT_EQ(cards[0]->maskedMobile(), QStringLiteral("138****8000"));
  // U+2026 is the ellipsis that ends a shortened name; on failure the name actually shown is
  // printed.
  EXPECT_TRUE(cards[0]->shownNickname().endsWith(QChar(0x2026))) << cards[0]->shownNickname().toStdString();
  EXPECT_EQ(cards[1]->shownNickname(), QStringLiteral("小店"));
  testing_support::saveTestTmpShot(&window, "account_chooser");
  cards[1]->click();
  ASSERT_TRUE(QTest::qWaitFor([&choice] { return choice.isFinished(); }, 2000));
  // Finishing alone is not enough: the result is an optional, and it must hold an account before
  // its id is read.
  ASSERT_TRUE(choice.result());
  EXPECT_EQ(choice.result()->id, 2);
}

// Opens each dialog in turn over the same window, counts its close buttons and pops it before the
// next one. The check for a single open route therefore also shows that the previous dialog has
// gone.
TEST_F(ShellTest, EveryDialogShowsExactlyOneCloseButton) {
  QWidget window;
  window.resize(1400, 900);
  window.show();
  Version version;
  version.version = 200;
  version.versionName = QStringLiteral("2.0.0");
  version.videoUrl = QStringLiteral("http://127.0.0.1:1/intro.mp4");
  version.downUrl = QStringLiteral("http://127.0.0.1:1/setup.exe");
  // `name` labels failures and the screenshot file. The lambdas capture `window` and `version` by
  // reference, so both must outlive the loop. The invite entry is opened with its default source,
  // not with a scripted one.
  const struct {
    const char* name;
    std::function<void()> open;
  } dialogs[] = {
      {"agreement", [&] { showAgreementDialog(&window); }},
      {"account_chooser", [&] { showSelectPhotogAccountDialog(&window, {PhotogSimple{1, {}, "甲", {}}, PhotogSimple{2, {}, "乙", {}}}); }},
      {"version", [&] { showVersionDialog(&window, version, {}); }},
      {"version_download", [&] { showVersionDownloadDialog(&window, version.downUrl, version.versionName); }},
      {"about", [&] { showAboutUsDialog(&window); }},
      {"settings", [&] { showSettingsDialog(&window); }},
      {"invite_codes", [&] { showInviteCodeDialog(&window); }},
  };
  for (const auto& d : dialogs) {
    // Adds the dialog's name to any failure in this round; without it, the shared checks below
    // would not tell which dialog failed.
    SCOPED_TRACE(d.name);
    d.open();
    QCoreApplication::processEvents();
    const QList<DialogRoute*> routes = DialogRoute::openRoutes(&window);
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(visibleCloseButtons(routes.first()), 1);
    testing_support::saveTestTmpShot(&window, QStringLiteral("dialog_") + QString::fromLatin1(d.name));
    routes.first()->pop();
    // The pop is given a turn of the event loop before the next dialog opens.
    QCoreApplication::processEvents();
  }
}

}  // namespace
}  // namespace zv
