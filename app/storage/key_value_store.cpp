/*
 * Gives callers one key-value store without telling them which it is: a store set through
 * setAppStore() comes first, else calls are forwarded to the open application storage.
 */
#include "storage/key_value_store.h"

#include "storage/app_storage.h"

namespace zv {

namespace {

// The application storage, once it is open.
class AppStorageStore : public KeyValueStore {
 public:
  // Looks the container up on every call, so the adapter holds no reference that a release could
  // leave dangling, and turns the lookup's error into StorageNotOpenError.
  static AppStorage& storage() {
    try {
      return appStorage();
    } catch (const std::exception&) {
      throw StorageNotOpenError();
    }
  }
  QJsonValue read(const QString& key) const override { return storage().read(key); }
  void write(const QString& key, const QJsonValue& value) override { storage().write(key, value); }
  void remove(const QString& key) override { storage().remove(key); }
};

// A local static is created on first use, whatever the order in which other globals start up.
std::shared_ptr<KeyValueStore>& storeSlot() {
  static std::shared_ptr<KeyValueStore> slot;
  return slot;
}

}  // namespace

KeyValueStore& appStore() {
  if (storeSlot()) return *storeSlot();
  static AppStorageStore storage;
  AppStorageStore::storage();  // throws before the storage is open
  return storage;
}

bool hasAppStore() {
  if (storeSlot()) return true;
  try {
    AppStorageStore::storage();
    return true;
  } catch (const StorageNotOpenError&) {
    return false;
  }
}

void setAppStore(std::shared_ptr<KeyValueStore> store) { storeSlot() = std::move(store); }

// A stored 42 gives "42"; booleans, objects and arrays give "". Throws like appStore() when no
// store is available.
QString readStoreText(const QString& key) {
  const QJsonValue v = appStore().read(key);
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toInteger());
  return {};
}

}  // namespace zv
