// Settings given as text: the environment variable, else the application
// storage key, else the built-in default.
#pragma once

#include <QString>

namespace zv {

// The first non-blank of: environment [env], storage key [key] (when the
// storage is open), [fallback]; trimmed.
QString textSetting(const char* env, const char* key, const QString& fallback);

}  // namespace zv
