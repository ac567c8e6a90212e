// The start-up's configuration step applies the fetched map to the download
// host and to the cloud inpainting configuration, and an empty map when the
// fetch fails.
#include "page/splash_page/splash_service_steps.h"

#include "online_service/backend_test_env.h"
#include "service/ai_image/ai_inpaint_remote_config.h"
#include "service/api/backend_address.h"
#include "service/api/system_config_service.h"

namespace zv {
namespace {

class SplashSystemConfigTest : public standin::BackendTestEnv {
 protected:
  void SetUp() override {
    BackendTestEnv::SetUp();
    saved_env_ = qgetenv(kBackendBaseUrlEnv);
    qputenv(kBackendBaseUrlEnv, base().toUtf8());
  }
  void TearDown() override {
    MyStrings::setDnHost({});
    AiInpaintRemoteConfig::instance().apply({});
    if (saved_env_.isEmpty()) {
      qunsetenv(kBackendBaseUrlEnv);
    } else {
      qputenv(kBackendBaseUrlEnv, saved_env_);
    }
    BackendTestEnv::TearDown();
  }
  QByteArray saved_env_;
};

TEST_F(SplashSystemConfigTest, StepAppliesTheMapAndAnEmptyOneOnFailure) {
  service.setSystemConfig({QJsonObject{{"configKey", "dn_host"}, {"configValue", "https://dl.example/"}},
                           QJsonObject{{"configKey", "ai_inpait_enable"}, {"configValue", "1"}},
                           QJsonObject{{"configKey", "ai_inpait_vendors"},
                                       {"configValue", R"({"image2": [{"vendor": "R", "baseUrl": "https://r"}]})"}}});
  const SplashSteps steps = makeSplashServiceSteps(nullptr, [] { return false; });
  ASSERT_TRUE(wait(steps.fetchAndApplySystemConfig()));
  EXPECT_EQ(MyStrings::dnHost(), "https://dl.example");
  EXPECT_TRUE(AiInpaintRemoteConfig::instance().enabled());
  EXPECT_EQ(AiInpaintRemoteConfig::instance().vendorsByPreset().keys(), (QStringList{"image2"}));

  service.queueEnvelope("/system/config/list", "5000", "服务异常");
  QFuture<void> failed = steps.fetchAndApplySystemConfig();
  ASSERT_TRUE(wait(failed));
  EXPECT_NO_THROW(failed.waitForFinished());
  EXPECT_FALSE(AiInpaintRemoteConfig::instance().enabled());
  EXPECT_TRUE(AiInpaintRemoteConfig::instance().vendorsByPreset().isEmpty());
  EXPECT_EQ(MyStrings::dnHost(), "https://dl.example");
}

}  // namespace
}  // namespace zv
