#include "online_service/backend_test_env.h"
#include "online_service/stand_in_accounts.h"
#include "page/login_page/login_controller.h"
#include "service/api/photog.h"
#include "tracking_sink.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QSignalSpy>

namespace zv {

namespace {

// The base environment must be set up first, because both objects built here ask it for the
// backend address through base().
class LoginControllerTest : public standin::BackendTestEnv {
 protected:
  void SetUp() override {
    BackendTestEnv::SetUp();
    tracking = std::make_unique<testing_support::TrackingSink>([this] { return base(); });
    controller = std::make_unique<LoginController>([this] { return base(); });
    controller->setMobileNum(standin::kPhotogMobile);
    controller->setCode(standin::kValidSmsCode);
    controller->setAgreed(true);
  }
  void TearDown() override {
    // Torn down in reverse order: the controller's and the sink's lambdas use this fixture, so
    // both go before the base environment.
    controller.reset();
    tracking.reset();
    BackendTestEnv::TearDown();
  }
  // Gives each auth event as "name:result". Start events carry no result and show as -1; finish
  // events show 1 for success and 0 for failure.
  QStringList authEvents() {
    QStringList names;
    for (const QJsonObject& e : tracking->events()) {
      if (e.value("module_code") == "auth") names << e.value("event_name").toString() + ":" + QString::number(e.value("result").toInt(-1));
    }
    return names;
  }

  std::unique_ptr<testing_support::TrackingSink> tracking;
  std::unique_ptr<LoginController> controller;
};

TEST(LoginNumberCheck, MainlandPatternOnlyForPrefix86) {
  EXPECT_EQ(LoginController::checkNumber("13812345678", "86"), "");
  EXPECT_EQ(LoginController::checkNumber("12812345678", "86"), "无效的手机号码");
  EXPECT_EQ(LoginController::checkNumber("138123456789", "86"), "无效的手机号码");
  EXPECT_EQ(LoginController::checkNumber("", "852"), "请填写手机号码");
  // Twelve digits pass here because the mainland pattern isn't applied to prefix 852.
  EXPECT_EQ(LoginController::checkNumber("123456789012", "852"), "");
  EXPECT_EQ(LoginController::formatStarMobile("13812345678"), "138****5678");
  EXPECT_EQ(LoginController::formatStarMobile("91234567"), "****4567");
}

TEST_F(LoginControllerTest, MainAccountLoginStoresAccountWithoutSecrets) {
  ASSERT_TRUE(take(controller->login()));
  const QJsonObject stored = store->read("photog").toObject();
  EXPECT_EQ(stored.value("id").toInt(), 1001);
  // isNull() is false for an absent key, so this expects the key to be there with a null value.
  // The token itself must still come back through getFromLocal(), as checked below.
  EXPECT_TRUE(stored.value("sessionToken").isNull());
  EXPECT_FALSE(stored.contains("password"));
  EXPECT_TRUE(service.issuedTokens().contains(Photog::getFromLocal()->sessionToken.value_or("")));
  EXPECT_TRUE(controller->loggingIn());  // stays disabled while the main route replaces the page
  EXPECT_EQ(authEvents(), (QStringList{"auth_login_start:-1", "auth_login_finish:1"}));
}

TEST_F(LoginControllerTest, RefusedCodeShowsMessageAndClearsOnlyTheCode) {
  controller->setCode("000000");
  QSignalSpy notices(controller.get(), &LoginController::notice);
  EXPECT_FALSE(take(controller->login()));
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0][1].toString(), "验证码错误");
  // The controller clears the code after a refusal by the service, while the number stays for the
  // next try.
  EXPECT_EQ(controller->code(), "");
  EXPECT_EQ(controller->mobileNum(), standin::kPhotogMobile);
  EXPECT_FALSE(controller->loggingIn());
  EXPECT_FALSE(store->values.contains("photog"));
  EXPECT_EQ(authEvents(), (QStringList{"auth_login_start:-1", "auth_login_finish:0"}));
}

TEST_F(LoginControllerTest, UnagreedLoginShakesAndSendsNothing) {
  controller->setAgreed(false);
  QSignalSpy shakes(controller.get(), &LoginController::shakeAgreement);
  EXPECT_FALSE(take(controller->login()));
  EXPECT_EQ(shakes.size(), 1);
  // The agreement check comes before any request, so the backend must not have seen the login
  // call.
  EXPECT_TRUE(service.requestsTo("/login/code/v2").isEmpty());
}

// The chooser counts its calls; with a single account on offer the count must stay 0 and the login
// must go straight on to the second request.
TEST_F(LoginControllerTest, SubAccountWithOneAccountSkipsTheChooser) {
  controller->changeLoginType(2);
  controller->setMobileNum(standin::kSingleStaffMobile);
  int asked = 0;
  controller->setAccountChooser([&asked](const QList<PhotogSimple>&) {
    ++asked;
    return QFuture<std::optional<PhotogSimple>>();
  });
  ASSERT_TRUE(take(controller->login()));
  EXPECT_EQ(asked, 0);
  const std::optional<Photog> p = Photog::getFromLocal();
  ASSERT_TRUE(p && p->staff);
  EXPECT_EQ(p->staff->id, standin::kStaffId);
  EXPECT_EQ(service.requestsTo("/login/staff/code")[0].body.contains("gid=1001"), true);
}

TEST_F(LoginControllerTest, ClosingTheChooserEndsWithoutFinishEvent) {
  controller->changeLoginType(2);
  controller->setMobileNum(standin::kStaffMobile);
  QList<PhotogSimple> offered;
  controller->setAccountChooser([&offered](const QList<PhotogSimple>& accounts) {
    offered = accounts;
    // A promise finished in advance stands for a user who closes the dialog at once: its result is
    // nullopt.
    QPromise<std::optional<PhotogSimple>> p;
    p.start();
    p.addResult(std::nullopt);
    p.finish();
    return p.future();
  });
  EXPECT_FALSE(take(controller->login()));
  EXPECT_EQ(offered.size(), 2);
  EXPECT_FALSE(controller->loggingIn());
  // Only the start event is expected, since giving up the choice is not recorded as a failed
  // login.
  EXPECT_EQ(authEvents(), (QStringList{"auth_login_start:-1"}));
}

TEST_F(LoginControllerTest, CodeRequestStartsCountdownAndResendIsBlocked) {
  ASSERT_TRUE(wait(controller->getValidateCode()));
  EXPECT_TRUE(controller->counting());
  EXPECT_EQ(controller->codeButtonText(), "60秒后获取");
  EXPECT_EQ(store->read("lastLoginMobileNum").toString(), standin::kPhotogMobile);
  // The second call returns a ready future because the countdown runs, so the backend still counts
  // one request.
  ASSERT_TRUE(wait(controller->getValidateCode()));
  EXPECT_EQ(service.requestsTo("/login/code/get").size(), 1);
  // tick() is called directly instead of waiting a minute. Sixty calls bring 60 down to 0, and
  // only one more ends the countdown.
  for (int i = 0; i < 60; ++i) controller->tick();
  EXPECT_EQ(controller->codeButtonText(), "0秒后获取");
  controller->tick();
  EXPECT_EQ(controller->codeButtonText(), "获取验证码");
}

}  // namespace
}  // namespace zv
