// The key of the encrypted model bundle beside the program: a setting handed
// to the engine when the bundle is opened, never shown or logged.
#pragma once

#include <QString>

namespace zv {

inline constexpr const char* kModelBundleKeyEnv = "ZV_BUNDLE_KEY";
inline constexpr const char* kModelBundleKeyKey = "model_bundle_key";

// 32 ASCII characters used as is: the environment [kModelBundleKeyEnv], else
// the storage key [kModelBundleKeyKey], else the key the build was given
// (ZV_DEFAULT_BUNDLE_KEY, empty when none). An empty key opens no bundle.
QString modelBundleKey();

}  // namespace zv
