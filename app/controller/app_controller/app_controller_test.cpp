#include "controller/app_controller/app_controller.h"
#include "online_service/backend_test_env.h"
#include "online_service/stand_in_accounts.h"
#include "page/component/common/version_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/info_bar_card.h"
#include "page/component/feedback/info_bar_entry.h"
#include "page/component/feedback/loading_overlay.h"
#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"
#include "service/ai_image/ai_inpaint_remote_config.h"
#include "service/api/photog_service.h"

using namespace zv;

namespace {

class AppControllerTest : public standin::BackendTestEnv {
 protected:
  void SetUp() override {
    BackendTestEnv::SetUp();
    SessionHooks::setLogoutHandler({});
    controller = new AppController([this] { return base(); }, [this] { ++loginShown; });
  }
  void TearDown() override {
    delete controller.data();
    BackendTestEnv::TearDown();
  }
  QPointer<AppController> controller;
  int loginShown = 0;
};

TEST_F(AppControllerTest, NoPermissionOnGetLogsOutThroughTheShell) {
  Photog::saveToLocal(Photog::fromJson(standin::photogJson(1001, "13800138000", "t")));
  controller->onInit();
  service.queueEnvelope("/photog/info", "9992", "无权限");
  take(PhotogService(base()).getInfo());
  ASSERT_TRUE(QTest::qWaitFor([this] { return loginShown == 1; }, 3000));
  EXPECT_FALSE(store->values.contains("photog"));
  EXPECT_EQ(SessionTokenVault::instance().token(), "");
  EXPECT_TRUE(QTest::qWaitFor([this] { return controller.isNull(); }, 2000));
  EXPECT_EQ(AppController::current(), nullptr);
}

TEST_F(AppControllerTest, ConfigAndPaneSelection) {
  service.setSystemConfig({QJsonObject{{"configKey", "invite_enable"}, {"configValue", "0"}}});
  ASSERT_TRUE(wait(controller->loadSystemConfig()));
  EXPECT_FALSE(controller->inviteEnabled());
  controller->changePaneIndex(6);
  EXPECT_EQ(controller->paneIndex(), 6);
  EXPECT_EQ(AppController::paneFeatureKey(6), "");
  EXPECT_EQ(AppController::paneFeatureKey(0), "pick_photo");
}

TEST_F(AppControllerTest, AiInpaintSwitchFollowsTheConfigurationAndAFailedFetchTurnsItOff) {
  EXPECT_FALSE(controller->aiInpaintEnabled());
  service.setSystemConfig(
      {QJsonObject{{"configKey", "ai_inpait_enable"}, {"configValue", "1"}},
       QJsonObject{{"configKey", "ai_inpait_vendors"},
                   {"configValue", R"({"nanoBanana": [{"vendor": "Relay", "baseUrl": "https://relay.example/v1"}]})"}}});
  ASSERT_TRUE(wait(controller->loadSystemConfig()));
  EXPECT_TRUE(controller->aiInpaintEnabled());
  EXPECT_TRUE(AiInpaintRemoteConfig::instance().enabled());
  EXPECT_EQ(AiInpaintRemoteConfig::instance().vendorsFor(AiImageModelPreset::nanoBanana).first().vendor(), "Relay");

  service.queueEnvelope("/system/config/list", "5000", "服务异常");
  ASSERT_TRUE(wait(controller->loadSystemConfig()));
  EXPECT_FALSE(controller->aiInpaintEnabled());
  EXPECT_FALSE(AiInpaintRemoteConfig::instance().enabled());
  EXPECT_TRUE(AiInpaintRemoteConfig::instance().vendorsByPreset().isEmpty());
  EXPECT_TRUE(controller->inviteEnabled());
}

TEST_F(AppControllerTest, NoAccountAnywhereLogsOut) {
  controller->onInit();  // nothing stored; the service refuses the account
  ASSERT_TRUE(QTest::qWaitFor([this] { return loginShown == 1; }, 3000));
}

class AppControllerVersionTest : public AppControllerTest {
 protected:
  void SetUp() override {
    AppControllerTest::SetUp();
    // Late refusals of the earlier tests' requests must not log this controller out.
    SessionHooks::setLogoutHandler({});
    window.resize(800, 600);
    window.show();
    controller->setContext(&window);
  }
  void TearDown() override {
    for (DialogRoute* route : DialogRoute::openRoutes(&window)) route->pop();
    AppControllerTest::TearDown();
  }
  int upToDateBars() const {
    int n = 0;
    for (InfoBarEntry* bar : window.findChildren<InfoBarEntry*>())
      if (auto* card = qobject_cast<InfoBarCard*>(bar->card()); card && card->content() == QStringLiteral("当前已经是最新版本")) ++n;
    return n;
  }
  QWidget window;
};

// The stand-in publishes build 100.
TEST_F(AppControllerVersionTest, DialogOnlyForNewerBuildAndUpToDateMessageOnlyWhenAsked) {
  struct Case {
    const char* stored;
    bool silent;
    bool dialog;
    bool message;
  };
  for (const Case& c : {Case{"100", false, false, true}, Case{"100", true, false, false}, Case{"99", true, true, false},
                        Case{"99", false, true, false}}) {
    SCOPED_TRACE(std::string(c.stored) + (c.silent ? " silent" : " requested"));
    store->write(QStringLiteral("version"), QString::fromLatin1(c.stored));
    const int barsBefore = upToDateBars();
    ASSERT_TRUE(wait(controller->checkVersion(c.silent)));
    QCoreApplication::processEvents();
    EXPECT_EQ(DialogRoute::openRoutes(&window).size(), c.dialog ? 1 : 0);
    EXPECT_EQ(upToDateBars() > barsBefore, c.message);
    EXPECT_EQ(ViewUtilLoading::refCount(), 0);
    ASSERT_TRUE(controller->version());
    EXPECT_EQ(controller->version()->version, 100);
    for (DialogRoute* route : DialogRoute::openRoutes(&window)) route->pop();
  }
}

TEST_F(AppControllerVersionTest, FailedRequestComparesAgainstTheEarlierVersion) {
  store->write(QStringLiteral("version"), QStringLiteral("100"));
  service.queueEnvelope("/version/last", "5000", "服务异常");
  ASSERT_TRUE(wait(controller->checkVersion(false)));
  EXPECT_FALSE(controller->version());
  EXPECT_EQ(upToDateBars(), 1);

  ASSERT_TRUE(wait(controller->loadVersion()));
  store->write(QStringLiteral("version"), QStringLiteral("99"));
  service.queueEnvelope("/version/last", "5000", "服务异常");
  ASSERT_TRUE(wait(controller->checkVersion(true)));
  QCoreApplication::processEvents();
  EXPECT_EQ(DialogRoute::openRoutes(&window).size(), 1);
}

// Nothing but the registered controller tells the overlay where the shell is.
TEST_F(AppControllerVersionTest, RequestedCheckCoversTheShellWindowUntilTheAnswerAndLogoutReleasesEveryHolder) {
  store->write(QStringLiteral("version"), QStringLiteral("100"));
  QFuture<void> check = controller->checkVersion(false);
  QPointer<LoadingOverlay> overlay = ViewUtilLoading::overlay();
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->parentWidget(), &window);
  EXPECT_TRUE(overlay->isVisible());
  ASSERT_TRUE(wait(check));
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);
  EXPECT_EQ(ViewUtilLoading::overlay(), nullptr);

  for (int i = 0; i < 3; ++i) ViewUtil::showLoading(QStringLiteral("处理中"));
  ASSERT_TRUE(ViewUtilLoading::overlay());
  ASSERT_TRUE(wait(controller->logout()));
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);
  EXPECT_EQ(ViewUtilLoading::overlay(), nullptr);
  EXPECT_EQ(loginShown, 1);
}

TEST_F(AppControllerVersionTest, NoContextNoDialog) {
  store->write(QStringLiteral("version"), QStringLiteral("99"));
  controller->setContext(nullptr);
  ASSERT_TRUE(wait(controller->checkVersion(false)));
  QCoreApplication::processEvents();
  EXPECT_TRUE(DialogRoute::openRoutes().isEmpty());
  EXPECT_EQ(ViewUtilLoading::refCount(), 0);
}

}  // namespace
