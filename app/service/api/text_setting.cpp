/*
 * Takes the first source with text left after trimming, so a variable or stored value of blanks
 * counts as unset and falls through.
 */
#include "service/api/text_setting.h"

#include "storage/key_value_store.h"

namespace zv {

QString textSetting(const char* env, const char* key, const QString& fallback) {
  const QString fromEnv = qEnvironmentVariable(env).trimmed();
  if (!fromEnv.isEmpty()) return fromEnv;
  if (hasAppStore()) {
    const QString stored = readStoreText(QString::fromLatin1(key)).trimmed();
    if (!stored.isEmpty()) return stored;
  }
  return fallback.trimmed();
}

}  // namespace zv
