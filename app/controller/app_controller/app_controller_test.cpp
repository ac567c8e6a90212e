#include "controller/app_controller/app_controller.h"
#include "online_service/backend_test_env.h"
#include "online_service/stand_in_accounts.h"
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

TEST_F(AppControllerTest, NoAccountAnywhereLogsOut) {
  controller->onInit();  // nothing stored; the service refuses the account
  ASSERT_TRUE(QTest::qWaitFor([this] { return loginShown == 1; }, 3000));
}

}  // namespace
