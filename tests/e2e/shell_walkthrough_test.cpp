// The real program, started in this process as the host starts it, driven
// through its screens as a user would: a first start on an empty home
// reaches the login page, the number and the code are typed into the form
// and the button pressed, the navigation shell opens, the account menu and
// the about dialog open, "检查更新" covers the window while it asks, and
// closing the window lets a new start take over at once. Each step leaves a
// screenshot in the build folder (test_tmp/e2e_walkthrough).
#include "controller/app_controller/app_controller.h"
#include "host/ui_engine_window.h"
#include "main/app_main.h"
#include "main/single_instance.h"
#include "online_service/online_service_stand_in.h"
#include "online_service/stand_in_accounts.h"
#include "page/app/app_shell.h"
#include "page/app/shell_avatar.h"
#include "page/component/about/about_us_dialog.h"
#include "page/component/window_chrome/my_title_bar.h"
#include "page/component/window_chrome/window_buttons.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/loading_overlay.h"
#include "page/component/feedback/view_util_loading.h"
#include "page/login_page/login_form.h"
#include "page/login_page/login_page.h"
#include "page/splash_page/splash_page.h"
#include "routes/app_routes.h"
#include "routes/my_app.h"
#include "constants/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <memory>

namespace zv {
namespace {

constexpr int kShellFirstStartMs = 180000;
constexpr int kShellStepMs = 20000;

QString shotDir() { return QStringLiteral(ZV_TEST_TMP_DIR "/e2e_walkthrough"); }

void shellShot(QWidget* w, const QString& name) {
  QCoreApplication::processEvents();
  QDir().mkpath(shotDir());
  EXPECT_TRUE(w->grab().save(QDir(shotDir()).filePath(name + QStringLiteral(".png")))) << name.toStdString();
}

// Visible widgets under `root` that kept a light surface colour (a faint
// tint of a style sheet over the dark page does not count).
QStringList lightWidgetsUnder(QWidget* root) {
  QStringList out;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root)) continue;
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button}) {
      const QColor c = w->palette().color(role);
      if (c.alpha() >= 128 && c.lightness() > 128) {
        out << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
        break;
      }
    }
  }
  return out;
}

template <typename T>
T* currentPageAs() {
  MyApp* app = rootApp();
  return app ? qobject_cast<T*>(app->currentPage()) : nullptr;
}

bool onRoute(const char* route) {
  MyApp* app = rootApp();
  return app && app->currentRoute() == QLatin1String(route);
}

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

int visibleCloseButtons(QWidget* route) {
  int n = 0;
  for (WindowGlyphButton* b : route->findChildren<WindowGlyphButton*>())
    if (b->glyph() == WindowGlyph::close && b->isVisibleTo(route)) ++n;
  return n;
}

class ShellWalkthrough : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.start());
    QString error;
    ASSERT_TRUE(service_.serveModelFiles(standin::defaultModelCacheDir(), &error)) << error.toStdString();
    qputenv("ZV_BACKEND_BASE_URL", service_.baseUrl().toUtf8());
    // The download host comes from the stand-in's configuration.
    qunsetenv("ZV_MODEL_DOWNLOAD_HOST");
    qputenv("ZORVIK_AI_INSTANCE_NAME", QStringLiteral("zv_walk_%1").arg(QCoreApplication::applicationPid()).toUtf8());
    // As the program's own entry names itself.
    QApplication::setApplicationName(QStringLiteral("zorvik_ai"));
    QApplication::setOrganizationName(QStringLiteral("com.varnobelic.ai"));
    QApplication::setQuitOnLastWindowClosed(false);
  }

  standin::OnlineServiceStandIn service_;
};

TEST_F(ShellWalkthrough, FirstStartLogsInThroughTheFormAndUsesTheShell) {
  auto window = std::make_unique<host::UiEngineWindow>(EngineProject{});
  ASSERT_TRUE(window->Create(QStringLiteral("卓维克-AI实验室"), QPoint(10, 10), QSize(1280, 720)));
  QWidget* top = window->GetHandle();
  ASSERT_TRUE(top);

  // The splash: one title bar, while the models download.
  ASSERT_TRUE(QTest::qWaitFor([] { return currentPageAs<SplashPage>() != nullptr; }, kShellStepMs));
  ASSERT_TRUE(QTest::qWaitFor([top] { return top->isVisible(); }, kShellStepMs));
  EXPECT_EQ(currentPageAs<SplashPage>()->findChildren<MyTitleBar*>().size(), 1);
  shellShot(top, QStringLiteral("01_splash"));

  ASSERT_TRUE(QTest::qWaitFor([] { return onRoute(routes::kLogin) && currentPageAs<LoginPage>(); }, kShellFirstStartMs))
      << "splash status: "
      << (currentPageAs<SplashPage>() ? currentPageAs<SplashPage>()->status().toStdString() : std::string("-"));
  LoginPage* login = currentPageAs<LoginPage>();
  QCoreApplication::processEvents();
  EXPECT_EQ(top->size(), QSize(1280, 720));
  EXPECT_EQ(login->findChildren<MyTitleBar*>().size(), 1);
  shellShot(top, QStringLiteral("02_login"));
  // The program's plain controls, the agreement's check box among them, are dark.
  EXPECT_TRUE(lightWidgetsUnder(top).isEmpty()) << lightWidgetsUnder(top).join(' ').toStdString();

  LoginForm* form = login->form();
  QTest::keyClicks(form->mobileEdit(), QString::fromLatin1(standin::kPhotogMobile));
  QTest::keyClicks(form->codeEdit(), QString::fromLatin1(standin::kValidSmsCode));
  QTest::mouseClick(form->agreeBox(), Qt::LeftButton, Qt::NoModifier, QPoint(8, form->agreeBox()->height() / 2));
  EXPECT_EQ(form->mobileEdit()->text(), QString::fromLatin1(standin::kPhotogMobile));
  EXPECT_TRUE(form->agreeBox()->isChecked());
  shellShot(top, QStringLiteral("03_login_filled"));
  click(form->loginButton());

  ASSERT_TRUE(QTest::qWaitFor(
      [] {
        App* shell = currentPageAs<App>();
        return onRoute(routes::kApp) && shell && shell->windowReady() && shell->controller();
      },
      kShellStepMs));
  App* shell = currentPageAs<App>();
  ASSERT_TRUE(QTest::qWaitFor([shell] { return shell->controller()->photog().has_value(); }, kShellStepMs));
  shellShot(top, QStringLiteral("04_shell"));
  EXPECT_TRUE(lightWidgetsUnder(top).isEmpty()) << lightWidgetsUnder(top).join(' ').toStdString();
  // The program's tool tips are dark like its pages.
  EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), theme::kCardBackground);

  // The account menu opens when the pointer reaches the avatar.
  ShellAvatar* avatar = shell->avatar();
  ASSERT_TRUE(avatar);
  QEnterEvent enter(QPointF(4, 4), avatar->mapTo(top, QPointF(4, 4)), avatar->mapToGlobal(QPointF(4, 4)));
  QCoreApplication::sendEvent(avatar, &enter);
  ASSERT_TRUE(QTest::qWaitFor([shell] { return shell->userMenu() != nullptr; }, kShellStepMs));
  QMenu* menu = shell->userMenu();
  shellShot(menu, QStringLiteral("05_account_menu"));
  QAction* about = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == QStringLiteral("关于我们")) about = a;
  ASSERT_TRUE(about);
  about->trigger();

  ASSERT_TRUE(QTest::qWaitFor([top] { return !DialogRoute::openRoutes(top).isEmpty(); }, kShellStepMs));
  DialogRoute* route = DialogRoute::openRoutes(top).first();
  auto* aboutDialog = route->findChild<AboutUsDialog*>();
  ASSERT_TRUE(aboutDialog);
  EXPECT_EQ(visibleCloseButtons(route), 1);
  shellShot(top, QStringLiteral("06_about"));

  // "检查更新" covers the shell's window until the answer is in.
  service_.queueFault(QStringLiteral("/version/last"), standin::HttpResponse::hang());
  click(aboutDialog->checkUpdateButton());
  ASSERT_TRUE(QTest::qWaitFor([] { return ViewUtilLoading::overlay() != nullptr; }, kShellStepMs));
  EXPECT_EQ(ViewUtilLoading::overlay()->window(), top);
  EXPECT_TRUE(ViewUtilLoading::overlay()->isVisible());
  shellShot(top, QStringLiteral("07_check_update"));
  route->pop();
  // Logging out releases it even though the answer never came.
  shell->controller()->logout();
  ASSERT_TRUE(QTest::qWaitFor([] { return onRoute(routes::kLogin) && currentPageAs<LoginPage>(); }, kShellStepMs));
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);
  EXPECT_EQ(ViewUtilLoading::overlay(), nullptr);
  shellShot(top, QStringLiteral("08_logged_out"));

  // Closing the login window ends the run; a new start may take over at once.
  LoginPage* again = currentPageAs<LoginPage>();
  click(again->titleBar()->buttons()->closeButton());
  ASSERT_TRUE(QTest::qWaitFor([top = QPointer<QWidget>(top)] { return !top || !top->isVisible(); }, kShellStepMs));
  SingleInstanceGuard next;
  EXPECT_EQ(next.ensure({}, [](const QStringList&) {}), SingleInstanceGuard::Role::Primary);
}

}  // namespace
}  // namespace zv
