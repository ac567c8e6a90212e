/*
 * Keeps the process-wide store in a function-local static, which is created on first use and
 * starts out empty.
 */
#include "service/api/key_value_store.h"

namespace zv {

namespace {
std::shared_ptr<KeyValueStore>& storeSlot() {
  static std::shared_ptr<KeyValueStore> slot;
  return slot;
}
}  // namespace

// The reference does not share ownership: it is valid only while the store stays set or someone
// else holds it.
KeyValueStore& appStore() {
  if (!storeSlot()) throw StorageNotOpenError();
  return *storeSlot();
}

bool hasAppStore() { return storeSlot() != nullptr; }

void setAppStore(std::shared_ptr<KeyValueStore> store) { storeSlot() = std::move(store); }

QString readStoreText(const QString& key) {
  const QJsonValue v = appStore().read(key);
  // A boolean, list or object falls through to the empty text, the same as an absent key.
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toInteger());
  return {};
}

}  // namespace zv
