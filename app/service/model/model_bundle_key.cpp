#include "service/model/model_bundle_key.h"

#include "service/api/text_setting.h"

// Deployments build with -DZV_DEFAULT_BUNDLE_KEY="…"; the source holds none.
#ifndef ZV_DEFAULT_BUNDLE_KEY
#define ZV_DEFAULT_BUNDLE_KEY ""
#endif

namespace zv {

QString modelBundleKey() {
  return textSetting(kModelBundleKeyEnv, kModelBundleKeyKey, QString::fromLatin1(ZV_DEFAULT_BUNDLE_KEY));
}

}  // namespace zv
