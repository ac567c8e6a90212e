#include "controller/app_controller/app_controller.h"
#include "online_service/backend_test_env.h"
#include "online_service/stand_in_accounts.h"
#include "page/app/app_shell.h"
#include "page/app/title_promo_pill.h"
#include "page/component/common/animated_background.h"
#include "page/component/common/seed_user_badge.h"
#include "page/component/common/seed_user_float_button.h"
#include "page/component/common/title_bar_promotion_ad_banner.h"
#include "page/login_page/login_form.h"
#include "page/login_page/login_page.h"
#include "page/splash_page/splash_page.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace zv;

namespace {

class ShellScreensTest : public standin::BackendTestEnv {
 protected:
  void SetUp() override {
    BackendTestEnv::SetUp();
    qputenv("ZV_BACKEND_BASE_URL", base().toUtf8());
    QDir().mkpath(QStringLiteral(ZV_TEST_TMP_DIR));
  }
  void TearDown() override {
    qunsetenv("ZV_BACKEND_BASE_URL");
    BackendTestEnv::TearDown();
  }
  static void save(QWidget* w, const char* name) {
    w->grab().save(QStringLiteral(ZV_TEST_TMP_DIR "/%1.png").arg(QString::fromLatin1(name)));
  }
};

TEST_F(ShellScreensTest, LoginPageFormLogsInAgainstTheService) {
  LoginPage page;
  page.resize(1280, 720);
  page.show();
  LoginForm* form = page.form();
  form->mobileEdit()->setText(standin::kPhotogMobile);
  form->codeEdit()->setText(standin::kValidSmsCode);
  form->agreeBox()->setChecked(true);
  save(&page, "login_page");
  form->loginButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([this] { return store->values.contains("photog"); }, 5000));
  EXPECT_FALSE(form->loginButton()->isEnabled());
}

TEST_F(ShellScreensTest, ShellShowsPaneTitlesAndSwitchesPanes) {
  Photog::saveToLocal(Photog::fromJson(standin::photogJson(1001, "13800138000", "t")));
  App app;
  app.resize(1400, 800);
  app.show();
  auto title = [&app] { return app.currentPane()->findChild<QLabel*>()->text(); };
  EXPECT_EQ(title(), "选片交付");
  // Rail order: 0, 1, 2, 3, 4, 5, 7, 8, face restoration, super-resolution, 6.
  app.railButton(10)->click();
  EXPECT_EQ(app.controller()->paneIndex(), 6);
  EXPECT_EQ(title(), "其他工具");
  app.railButton(8)->click();  // opens a page; the selection stays
  EXPECT_EQ(app.controller()->paneIndex(), 6);
  app.railButton(1)->click();
  EXPECT_EQ(title(), "人脸分片");
  save(&app, "navigation_shell");
}

TEST_F(ShellScreensTest, TitleBarShowsAdvertisementPromotionsAndSeedSlots) {
  // The stand-in does not know the stored token: keep the stored account.
  for (int i = 0; i < 4; ++i) service.queueFault("/photog/info", standin::HttpResponse::drop());
  service.setAdvertisement(QJsonObject{{"title", "新品"}, {"imageUrl", "http://127.0.0.1:1/ad.png"}, {"jumpUrl", "https://a.example"}});
  service.setSystemConfig({QJsonObject{{"configKey", "seed_enable"},
                                       {"configValue", R"({"status":1,"url":"https://seed.example","icon":"http://127.0.0.1:1/p.png"})"}}});
  QJsonObject account = standin::photogJson(1001, "13800138000", "t");
  account["isAiSeed"] = 1;
  Photog::saveToLocal(Photog::fromJson(account));
  {
    App seedUserShell;
    EXPECT_TRUE(seedUserShell.seedBadge());
  }
  account["isAiSeed"] = 0;
  Photog::saveToLocal(Photog::fromJson(account));
  App app;
  app.resize(1400, 800);
  app.show();
  EXPECT_FALSE(app.seedBadge());
  ASSERT_TRUE(app.albumPromo() && app.servicePromo());
  EXPECT_FALSE(app.albumPromo()->sweeps());
  EXPECT_TRUE(app.servicePromo()->sweeps());
  ASSERT_TRUE(QTest::qWaitFor([&app] { return app.adBanner() != nullptr; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&app] { return app.seedFloatButton() != nullptr; }, 5000));
  SeedUserFloatButton* flt = app.seedFloatButton();
  EXPECT_EQ(flt->geometry().right(), app.width() - 1);
  EXPECT_EQ(flt->geometry().bottom(), app.height() - 21);
  app.controller()->collapseSeedFloat();
  EXPECT_EQ(app.seedFloatButton(), flt);  // folded, not rebuilt
  save(&app, "navigation_shell_title_bar");
}

TEST_F(ShellScreensTest, LoginAndSplashUseTheAnimatedBackground) {
  LoginPage login;
  auto* left = login.findChild<AnimatedBackground*>(QStringLiteral("LoginLeft"));
  ASSERT_TRUE(left);
  EXPECT_EQ(left->fit(), BackgroundFit::cover);
  EXPECT_EQ(left->alignment(), Qt::AlignCenter);

  SplashPage splash;
  ASSERT_TRUE(splash.background());
  EXPECT_EQ(splash.background()->fit(), BackgroundFit::fitHeight);
  EXPECT_EQ(splash.background()->alignment(), Qt::AlignRight | Qt::AlignVCenter);
}

}  // namespace
