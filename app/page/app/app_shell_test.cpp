/*
 * Builds the shell and the login and splash pages against a test service and checks what a user
 * sees and can trigger. Small helpers send enter and leave events and turn menus and info bars
 * into string lists, so that expectations read as plain lists. Content that depends on the account
 * needs it stored before App is constructed; content that depends on a reply of the service is
 * waited for. Tests that change process-wide state, such as URL handlers, the help document cache
 * or the bound window, put it back at their end. The last part renders the avatar alone and counts
 * its light pixels.
 */
#include "page/app/app_shell.h"

#include <QElapsedTimer>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>
#include <QWidgetAction>

#include "controller/app_controller/app_controller.h"
#include "app_shell_test_fixture.h"
#include "page/app/icon_hover_button.h"
#include "page/app/shell_avatar.h"
#include "page/app/title_promo_button.h"
#include "page/app/user_menu.h"
#include "page/component/promo/animated_background.h"
#include "page/component/controls/app_flyout_controller.h"
#include "page/app/seed_user_badge.h"
#include "page/app/seed_user_float_button.h"
#include "page/component/promo/title_bar_promotion_ad_banner.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/component/feedback/loading_overlay.h"
#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/component/window/window_manager.h"
#include "page/component/promo/title_promos.h"
#include "page/login_page/login_form.h"
#include "page/login_page/login_page.h"
#include "page/splash_page/splash_page.h"
#include "service/api/helper_docs_cache.h"
#include "url_catcher.h"
#include "widget_probe.h"

namespace zv {
using zv::shell_testing::ShellTest;

namespace {

// Delivers the event straight to the widget and synchronously, so the effect can be checked on the
// next line. The real pointer does not move, which matters to code that asks where it is.
void hover(QWidget* w) {
  QEnterEvent enter(QPointF(2, 2), w->mapTo(w->window(), QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
  QCoreApplication::sendEvent(w, &enter);
}

void unhover(QWidget* w) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(w, &leave);
}

// Reduces a menu to one string per action: separators become "-", embedded widgets "[card]", the
// rest their text. A missing, extra or misplaced entry then shows up in one comparison.
QStringList menuTexts(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator())
      out << QStringLiteral("-");
    else if (qobject_cast<QWidgetAction*>(a))
      out << QStringLiteral("[card]");
    else
      out << a->text();
  }
  return out;
}

// Searches from the top-level window, so any widget of the shell can be passed. Bars whose card is
// of another type, or of another severity, are left out.
QStringList barTexts(QWidget* w, InfoBarSeverity severity) {
  QStringList out;
  for (InfoBarEntry* bar : w->window()->findChildren<InfoBarEntry*>()) {
    auto* card = qobject_cast<InfoBarCard*>(bar->card());
    if (card && card->severity() == severity) out << card->content();
  }
  return out;
}

TEST_F(ShellTest, LoginPageFormLogsInAgainstTheService) {
  LoginPage page;
  page.resize(1280, 720);
  page.show();
  LoginForm* form = page.form();
  form->mobileEdit()->setText(standin::kPhotogMobile);
  form->codeEdit()->setText(standin::kValidSmsCode);
  form->agreeBox()->setChecked(true);
  testing_support::saveTestTmpShot(&page, "login_page");
  form->loginButton()->click();
  // The stored account is the sign that the service has answered and the login went through.
  ASSERT_TRUE(QTest::qWaitFor([this] { return store->values.contains("photog"); }, 5000));
  // After a successful login the button must stay disabled, so the form cannot be sent a second
  // time.
  EXPECT_FALSE(form->loginButton()->isEnabled());
}

TEST_F(ShellTest, TitleBarShowsAdvertisementPromotionsAndSeedSlots) {
  keepStoredAccount();
  service.setAdvertisement(
      QJsonObject{{"title", "新品"}, {"imageUrl", "http://127.0.0.1:1/ad.png"}, {"jumpUrl", "https://a.example"}});
  service.setSystemConfig(
      {QJsonObject{{"configKey", "seed_enable"},
                   {"configValue", R"({"status":1,"url":"https://seed.example","icon":"http://127.0.0.1:1/p.png"})"}}});
  QJsonObject account = standin::photogJson(standin::kPhotogId, standin::kPhotogMobile, "t");
  account["isAiSeed"] = 1;
  Photog::saveToLocal(Photog::fromJson(account));
  {
    // This shell is neither shown nor given time: the badge has to follow from the stored account
    // during construction.
    App seedUserShell(nullptr, window.setup());
    EXPECT_TRUE(seedUserShell.seedBadge());
  }
  // Stored again before the second shell is built, which must then come up without the badge. The
  // floating button is still expected there, as it arrives with the system configuration.
  account["isAiSeed"] = 0;
  Photog::saveToLocal(Photog::fromJson(account));
  App app(nullptr, window.setup());
  app.resize(1400, 800);
  app.show();
  EXPECT_FALSE(app.seedBadge());
  ASSERT_TRUE(app.albumPromo() && app.servicePromo());
  ASSERT_TRUE(app.albumPromo()->pill() && app.servicePromo()->pill());
  EXPECT_FALSE(app.albumPromo()->pill()->sweeps());
  EXPECT_TRUE(app.servicePromo()->pill()->sweeps());
  EXPECT_TRUE(app.findChildren<TitlePromoShell*>().size() == 2);
  // The banner and the floating button appear only after replies of the service, so they are
  // polled instead of checked at once.
  ASSERT_TRUE(QTest::qWaitFor([&app] { return app.adBanner() != nullptr; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&app] { return app.seedFloatButton() != nullptr; }, 5000));
  SeedUserFloatButton* flt = app.seedFloatButton();
  // QRect edges are inclusive, so width - 1 means flush with the right edge. At a height of 800
  // the last row is 779, which leaves rows 780 to 799, a gap of 20 pixels.
  EXPECT_EQ(flt->geometry().right(), app.width() - 1);
  EXPECT_EQ(flt->geometry().bottom(), app.height() - 21);
  app.controller()->collapseSeedFloat();
  // Comparing the pointers shows that collapsing kept the same widget.
  EXPECT_EQ(app.seedFloatButton(), flt);  // folded, not rebuilt
  testing_support::saveTestTmpShot(&app, "navigation_shell_title_bar");
}

// The holding button's hover drives the pill, its press the shell's action.
TEST_F(ShellTest, PromotionButtonsDriveThePillAndOpenTheRemotePickDialog) {
  keepStoredAccount();
  storeMainAccount();
  App app(nullptr, window.setup());
  app.resize(1400, 800);
  app.show();
  for (TitlePromoButton* button : {app.albumPromo(), app.servicePromo()}) {
    hover(button);
    EXPECT_TRUE(button->pill()->isHovered());
    unhover(button);
    EXPECT_FALSE(button->pill()->isHovered());
  }
  // The pill lets the pointer through to its button.
  const QPoint inside = app.servicePromo()->pill()->mapTo(&app, app.servicePromo()->pill()->rect().center());
  // childAt() passes over widgets that are transparent to the mouse; if the pill lost that
  // property it would be returned here and would take the clicks meant for the button.
  EXPECT_EQ(app.childAt(inside), app.servicePromo());
  // Makes sure that the one route counted after the click was opened by it.
  ASSERT_TRUE(DialogRoute::openRoutes(&app).isEmpty());
  app.servicePromo()->click();
  EXPECT_EQ(DialogRoute::openRoutes(&app).size(), 1);
}

TEST_F(ShellTest, HelpButtonOpensTheHelpCentreOrSaysTheLinkIsMissing) {
  testing_support::UrlCatcher catcher;
  // Links of both schemes go to the catcher, so the test can read them and no browser is started.
  for (const char* scheme : {"https", "http"}) QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
  keepStoredAccount();
  storeMainAccount();
  App app(nullptr, window.setup());
  app.resize(1400, 800);
  app.show();
  IconHoverButton* help = app.helpButton();
  ASSERT_TRUE(help);
  EXPECT_EQ(help->toolTip(), "帮助中心");
  EXPECT_EQ(help->currentColor(), "#CCCCCC");
  hover(help);
  EXPECT_EQ(help->currentColor(), "#FFFFFF");
  unhover(help);

  // The cache belongs to the whole process, so it is emptied and given a loader that asks this
  // test's own service.
  HelperDocsCache::instance().testingReset([this] { return HelperService(base()).getDocs(); });
  help->click();
  ASSERT_TRUE(QTest::qWaitFor([&catcher] { return !catcher.opened.isEmpty(); }, 5000));
  EXPECT_EQ(catcher.opened.first(), QUrl(service.helpDocumentUrl("0008")));

  // A list that cannot be loaded: a warning, not silence.
  HelperDocsCache::instance().testingReset([] {
    // A future that already holds an exception plays the failed request without touching the
    // network.
    return QtFuture::makeExceptionalFuture<QList<HelperDocItem>>(
        std::make_exception_ptr(std::runtime_error("offline")));
  });
  help->click();
  EXPECT_TRUE(QTest::qWaitFor(
      [&app] { return barTexts(&app, InfoBarSeverity::warning).contains("无法获取链接，请检查网络后重试"); }, 5000));
  // Still the one link of the first click: the failed lookup must not open an earlier or empty
  // address.
  EXPECT_EQ(catcher.opened.size(), 1);
  // Drops the test's loaders and gives the cache back to the tests that follow.
  HelperDocsCache::instance().testingReset();
  for (const char* scheme : {"https", "http"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

TEST_F(ShellTest, HoveringTheAvatarOpensTheMenuOnlyWithAnAccount) {
  {
    // Nothing stored: the account is not known (yet).
    App app(nullptr, window.setup());
    app.resize(1400, 800);
    app.show();
    EXPECT_EQ(app.avatar()->kind(), ShellAvatar::Kind::none);
    hover(app.avatar());
    // Without an account the menu would have nothing to show in its card, so hovering must do
    // nothing.
    EXPECT_FALSE(app.userMenu());
  }
  for (const bool invite : {true, false}) {
    SCOPED_TRACE(invite ? "invite codes on" : "invite codes off");
    keepStoredAccount();
    service.setSystemConfig({QJsonObject{{"configKey", "invite_enable"}, {"configValue", invite ? "1" : "0"}}});
    storeMainAccount();
    App app(nullptr, window.setup());
    app.resize(1400, 800);
    app.show();
    // The menu's entries depend on the invite setting, so the configuration has to be there before
    // the menu is opened.
    ASSERT_TRUE(wait(app.controller()->loadSystemConfig()));
    ASSERT_EQ(app.controller()->inviteEnabled(), invite);
    hover(app.avatar());
    QMenu* menu = app.userMenu();
    ASSERT_TRUE(menu);
    QStringList expected{"[card]", "-", "邀请码", "设置", "前往官网", "关于我们", "退出登录"};
    if (!invite) expected.removeAll("邀请码");
    EXPECT_EQ(menuTexts(menu), expected);
    EXPECT_GE(menu->width(), 210);
    // A Qt popup grabs the mouse and closes on a click outside it; this menu must stay open in
    // that case, so it may not be of that type.
    EXPECT_NE(menu->windowType(), Qt::Popup);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // Below the avatar, centred.
    const QRect avatar(app.avatar()->mapToGlobal(QPoint(0, 0)), app.avatar()->size());
    EXPECT_NEAR(menu->geometry().center().x(), avatar.center().x(), 1);
    EXPECT_GT(menu->geometry().top(), avatar.bottom());
    testing_support::saveTestTmpShot(menu, invite ? "user_menu" : "user_menu_no_invite");

    // A click elsewhere (through the window, as the platform delivers it) leaves it open; Esc closes it.
    // The pointer left the menu too, which closes it after a grace of 200 ms:
    // only a click handled within that grace shows what the click did.
    QElapsedTimer clickTime;
    clickTime.start();
    // Sent to the native window instead of a widget, so the click takes Qt's full route, on which
    // an open popup would catch it.
    QTest::mouseClick(app.windowHandle(), Qt::LeftButton, {}, QPoint(700, 400));
    // On a slow machine the grace period may have run out during the click; the check is then
    // skipped, since a closed menu would prove nothing.
    if (clickTime.elapsed() < 200) {
      EXPECT_EQ(app.userMenu(), menu);
    }
    // The key goes to the shell, not to the menu, so the menu must close without having the
    // keyboard focus.
    QTest::keyClick(&app, Qt::Key_Escape);
    EXPECT_FALSE(app.userMenu());

    // Moving the pointer away closes it too.
    hover(app.avatar());
    ASSERT_TRUE(app.userMenu());
    // The pointer is really moved before the leave event, because the delayed close depends on
    // where it is: over the menu, the menu would stay open.
    QCursor::setPos(app.mapToGlobal(QPoint(700, 400)));
    unhover(app.avatar());
    EXPECT_TRUE(QTest::qWaitFor([&app] { return app.userMenu() == nullptr; }, 2000));
  }
}

// The overlay finds the shell's window through its registered controller,
// and a logout leaves no holder behind to cover the login page.
TEST_F(ShellTest, LoadingCoversTheShellWindowAndLogoutReleasesEveryHolder) {
  keepStoredAccount();
  storeMainAccount();
  App app(nullptr, window.setup());
  app.resize(1400, 800);
  app.show();
  // The manager holds on to the bound window beyond this test; the binding is removed at the end,
  // while the shell still exists.
  WindowManager::instance().bind(&app);
  ASSERT_TRUE(app.controller());
  // Three requests without a matching release: they must share one overlay and raise its count to
  // 3.
  for (int i = 0; i < 3; ++i) ViewUtil::showLoading(QStringLiteral("处理中"));
  // A QPointer turns null by itself when the overlay is deleted, so holding it is harmless after
  // the logout.
  QPointer<LoadingOverlay> overlay = ViewUtilLoading::overlay();
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->parentWidget(), &app);
  EXPECT_EQ(ViewUtilLoading::refCount(), 3);
  QSignalSpy login(&app, &App::loginRequired);
  // The logout has to bring the count from 3 to 0 in one go, since none of the holders releases
  // its own share here.
  ASSERT_TRUE(wait(app.controller()->logout()));
  // Exactly one signal, because whoever shows the shell switches to the login page on it.
  EXPECT_EQ(login.count(), 1);
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);
  EXPECT_EQ(ViewUtilLoading::overlay(), nullptr);
  WindowManager::instance().bind(nullptr);
}

TEST_F(ShellTest, MenuEntriesCloseTheMenuBeforeActing) {
  keepStoredAccount();
  storeMainAccount();
  App app(nullptr, window.setup());
  app.resize(1400, 800);
  app.show();
  hover(app.avatar());
  QMenu* menu = app.userMenu();
  ASSERT_TRUE(menu);
  QAction* about = nullptr;
  for (QAction* a : menu->actions()) {
    if (a->text() == "关于我们") about = a;
  }
  ASSERT_TRUE(about);
  about->trigger();
  // The action runs a turn later, once the menu's handler has returned.
  ASSERT_TRUE(zv::testing_support::awaitCondition([&] { return !DialogRoute::openRoutes(&app).isEmpty(); }, "about dialog"));
  // By the time the dialog is open the menu must be gone, so the two are not on screen together.
  EXPECT_FALSE(app.userMenu());
  EXPECT_EQ(DialogRoute::openRoutes(&app).size(), 1);
}

// A sub-account shows its own name and number but the main account's level.
TEST_F(ShellTest, AccountCardOfMainAndSubAccounts) {
  struct Case {
    const char* name;
    bool staff;
    int levelOrder;
    const char* nickname;
    const char* phone;
    bool tag;
  };
  // The level tag appears at order 2 and not at order 1. The sub-account keeps the main account's
  // level but has its own name, and its number carries a suffix.
  const Case cases[] = {{"main account", false, 2, "演示摄影师", standin::kPhotogMobile, true},
                        {"sub-account", true, 2, "前台小王", "13900139000（子账号）", true},
                        {"first level", false, 1, "演示摄影师", standin::kPhotogMobile, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject json = standin::photogJson(standin::kPhotogId, standin::kPhotogMobile, "t");
    QJsonObject level = json["level"].toObject();
    level["orderNum"] = c.levelOrder;
    // toObject() returned a copy, so the changed level has to be written back or the account would
    // keep its old one.
    json["level"] = level;
    // The presence of this key is what makes the account a sub-account, both for the card and for
    // the avatar below.
    if (c.staff) json["staff"] = standin::staffJson(standin::kStaffId, standin::kPhotogId, standin::kStaffMobile);
    const Photog photog = Photog::fromJson(json);
    UserMenuAccountCard card(photog);
    EXPECT_EQ(card.nickname(), QString::fromUtf8(c.nickname));
    EXPECT_EQ(card.phoneLine(), QString::fromUtf8(c.phone));
    EXPECT_EQ(card.levelTagUrl(), c.tag ? QStringLiteral("https://img.example.invalid/level2.png") : QString());
    EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("levelTag")) != nullptr, c.tag);

    ShellAvatar avatar;
    avatar.setAccount(photog);
    EXPECT_EQ(avatar.kind(), c.staff ? ShellAvatar::Kind::staff : ShellAvatar::Kind::account);
    EXPECT_EQ(avatar.staffAvatar() != nullptr, c.staff);
  }
}

TEST_F(ShellTest, LoginAndSplashUseTheAnimatedBackground) {
  LoginPage login;
  auto* left = login.findChild<AnimatedBackground*>(QStringLiteral("LoginLeft"));
  ASSERT_TRUE(left);
  EXPECT_EQ(left->fit(), BackgroundFit::cover);
  EXPECT_EQ(left->alignment(), Qt::AlignCenter);

  SplashPage splash;
  ASSERT_TRUE(splash.background());
  // Both pages use the same background class with different settings: the login page covers its
  // area from the centre, while the splash page fits the height and keeps to the right.
  EXPECT_EQ(splash.background()->fit(), BackgroundFit::fitHeight);
  EXPECT_EQ(splash.background()->alignment(), Qt::AlignRight | Qt::AlignVCenter);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Light pixels inside the avatar's disc: the initial drawn on it.
int lightPixels(QWidget& w) {
  // grab() renders the widget with its children into an image, so nothing else on the screen can
  // add pixels. Its grey value runs from 0 to 255; the host's background comes to about 16, far
  // below the limit of 160.
  const QImage shot = w.grab().toImage();
  int light = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (qGray(shot.pixel(x, y)) > 160) ++light;
  return light;
}

// Needs neither service nor storage, so it runs without the shell's fixture.
TEST(ShellAvatarLook, AnAccountWithoutAPictureShowsItsInitialNotAnEmptyCircle) {
  QWidget host;
  host.setStyleSheet(QStringLiteral("background: #101012;"));
  auto* avatar = new ShellAvatar(&host);
  host.resize(avatar->size());
  host.show();
  Photog account;
  account.nickname = QStringLiteral("林摄影");
  avatar->setAccount(account);
  // Counts only the bright core of the glyph, as its softened edges can fall below the limit; the
  // small threshold leaves room for different fonts.
  EXPECT_GT(lightPixels(host), 8);
  // Set on the same avatar, so this also shows that the initial of the previous account is
  // cleared.
  avatar->setAccount(std::nullopt);  // no account: the bare disc
  // Exactly zero is possible because the disc itself stays below the limit; a lighter disc colour
  // would break this check.
  EXPECT_EQ(lightPixels(host), 0);
}

}  // namespace
}  // namespace zv
