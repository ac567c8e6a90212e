#include "controller/app_controller/app_controller.h"
#include "online_service/backend_test_env.h"
#include "online_service/stand_in_accounts.h"
#include "service/ai_image/ai_inpaint_remote_config.h"
#include "service/api/photog_service.h"
#include "service/api/session_token_vault.h"

#include <QSignalSpy>

using namespace zv;

namespace {

class AppControllerTest : public standin::BackendTestEnv {
 protected:
  void SetUp() override {
    BackendTestEnv::SetUp();
    // Cleared before the construction, so a handler an earlier test left behind is gone by then.
    SessionHooks::setLogoutHandler({});
    controller = new AppController(AppControllerServices::process([this] { return base(); }));
    QObject::connect(controller, &AppController::loginRequired, [this] { ++loginShown; });
  }
  void TearDown() override {
    // The pointer is null when the controller has already gone after a logout, and deleting null
    // does nothing. This comes before the base tears down, since the controller's services call
    // base().
    delete controller.data();
    BackendTestEnv::TearDown();
  }
  // Turns null by itself when the controller is destroyed, which is how the tests see that a
  // logout removed it.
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
  // loginRequired comes before the controller is gone, so its end needs a wait of its own.
  EXPECT_TRUE(QTest::qWaitFor([this] { return controller.isNull(); }, 2000));
  EXPECT_EQ(AppController::current(), nullptr);
}

// The shell releases its overlays on loggingOut, so it must come first and once.
TEST_F(AppControllerTest, LogoutAnnouncesItselfOnceBeforeTheLoginPage) {
  QStringList order;
  QObject::connect(controller, &AppController::loggingOut, [&] { order << QStringLiteral("out"); });
  QObject::connect(controller, &AppController::loginRequired, [&] { order << QStringLiteral("login"); });
  QFuture<void> first = controller->logout();
  // Called without waiting for the first; comparing the whole list catches a repeated signal as
  // well as a wrong order.
  QFuture<void> second = controller->logout();
  ASSERT_TRUE(wait(first));
  ASSERT_TRUE(wait(second));
  EXPECT_EQ(order, (QStringList{QStringLiteral("out"), QStringLiteral("login")}));
}

TEST_F(AppControllerTest, ConfigAndPaneSelection) {
  service.setSystemConfig({QJsonObject{{"configKey", "invite_enable"}, {"configValue", "0"}}});
  ASSERT_TRUE(wait(controller->loadSystemConfig()));
  EXPECT_FALSE(controller->inviteEnabled());
  controller->changePaneIndex(6);
  EXPECT_EQ(controller->paneIndex(), 6);
  // Index 6 can be selected but has an empty feature key; index 0 has one.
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
  // The failed load still finishes its future. It drops the switch and the vendors taken from the
  // load before, while inviteEnabled() is true after it: the two switches fall back to opposite
  // values.
  ASSERT_TRUE(wait(controller->loadSystemConfig()));
  EXPECT_FALSE(controller->aiInpaintEnabled());
  EXPECT_FALSE(AiInpaintRemoteConfig::instance().enabled());
  EXPECT_TRUE(AiInpaintRemoteConfig::instance().vendorsByPreset().isEmpty());
  EXPECT_TRUE(controller->inviteEnabled());
}

// A request still on its way when its shell logged out and a new one came
// (a new login) is answered "not logged in": the new shell stays.
TEST_F(AppControllerTest, ARefusalOfAnEarlierSessionsRequestLogsNobodyOut) {
  service.queueEnvelope("/photog/info", "0001", "未登录");
  // Sent while the first controller lives, which makes it a request of the earlier session when
  // the refusal comes.
  QFuture<std::optional<Photog>> late = PhotogService(base()).getInfo();
  delete controller.data();
  controller = new AppController(AppControllerServices::process([this] { return base(); }));
  QObject::connect(controller, &AppController::loginRequired, [this] { ++loginShown; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return late.isFinished(); }, 3000));
  // Gives a wrongly scheduled logout time to show, else a count of 0 could just be an early look.
  QTest::qWait(20);
  EXPECT_EQ(loginShown, 0);
  ASSERT_FALSE(controller.isNull());
  EXPECT_EQ(AppController::current(), controller.data());

  // A refusal within the session still logs out.
  service.queueEnvelope("/photog/info", "0001", "未登录");
  QFuture<std::optional<Photog>> now = PhotogService(base()).getInfo();
  ASSERT_TRUE(QTest::qWaitFor([this] { return loginShown == 1; }, 3000));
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
  }
};

// The stand-in publishes build 100.
TEST_F(AppControllerVersionTest, OnlyANewerBuildThanTheInstalledOneCounts) {
  struct Case {
    const char* stored;
    bool newer;
  };
  // Equal and higher stored builds both give false; only 99 is below 100. The version is filled in
  // whichever way the comparison goes.
  for (const Case& c : {Case{"100", false}, Case{"101", false}, Case{"99", true}}) {
    SCOPED_TRACE(c.stored);
    store->write(QStringLiteral("version"), QString::fromLatin1(c.stored));
    EXPECT_EQ(take(controller->checkVersion()), c.newer);
    ASSERT_TRUE(controller->version());
    EXPECT_EQ(controller->version()->version, 100);
  }
}

TEST_F(AppControllerVersionTest, FailedRequestComparesAgainstTheEarlierVersion) {
  store->write(QStringLiteral("version"), QStringLiteral("100"));
  service.queueEnvelope("/version/last", "5000", "服务异常");
  // With no version loaded before, a failure leaves nothing to compare, so the answer is false.
  EXPECT_FALSE(take(controller->checkVersion()));
  EXPECT_FALSE(controller->version());

  ASSERT_TRUE(wait(controller->loadVersion()));
  store->write(QStringLiteral("version"), QStringLiteral("99"));
  service.queueEnvelope("/version/last", "5000", "服务异常");
  // The 100 from loadVersion() outlives the failure and is above the stored 99.
  EXPECT_TRUE(take(controller->checkVersion()));
}

TEST_F(AppControllerVersionTest, StartUpOffersOnlyANewerBuild) {
  // A stored account keeps the controller from logging out during the start.
  Photog::saveToLocal(Photog::fromJson(standin::photogJson(1001, "13800138000", "t")));
  for (const char* stored : {"100", "99"}) {
    ASSERT_TRUE(controller);
    SCOPED_TRACE(stored);
    store->write(QStringLiteral("version"), QString::fromLatin1(stored));
    QSignalSpy offered(controller.data(), &AppController::newerVersionFound);
    // The same controller starts twice, so the second round has to see one request more than
    // before, not merely one.
    const int before = service.requestsTo(QStringLiteral("/version/last")).size();
    controller->onInit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.requestsTo(QStringLiteral("/version/last")).size() > before; }, 3000));
    if (QLatin1String(stored) == QLatin1String("99")) {
      EXPECT_TRUE(offered.wait(3000));
    } else {
      // The answer has arrived once the details were asked for; nothing is offered.
      ASSERT_TRUE(QTest::qWaitFor([&] { return controller && controller->version().has_value(); }, 3000));
      // Delivers a signal still queued, before the count is taken as final.
      QCoreApplication::processEvents();
      EXPECT_EQ(offered.count(), 0);
    }
  }
}

}  // namespace
