#include "service/model/model_bundle_key.h"

#include "online_service/in_memory_store.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(ModelBundleKey, EnvironmentThenStorageThenNoBuiltInKey) {
  auto store = std::make_shared<standin::InMemoryStore>();
  setAppStore(store);
  qunsetenv(kModelBundleKeyEnv);
  EXPECT_EQ(modelBundleKey(), QString());  // this build was given no key

  store->write(QString::fromLatin1(kModelBundleKeyKey), QStringLiteral(" stored-key-0123456789abcdef01234 "));
  EXPECT_EQ(modelBundleKey(), QStringLiteral("stored-key-0123456789abcdef01234"));

  qputenv(kModelBundleKeyEnv, "environment-key-0123456789abcdef");
  EXPECT_EQ(modelBundleKey(), QStringLiteral("environment-key-0123456789abcdef"));
  qputenv(kModelBundleKeyEnv, "   ");  // blank counts as unset
  EXPECT_EQ(modelBundleKey(), QStringLiteral("stored-key-0123456789abcdef01234"));

  qunsetenv(kModelBundleKeyEnv);
  setAppStore(nullptr);
}

}  // namespace
}  // namespace zv
