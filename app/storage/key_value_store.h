// The key-value settings the backend client and tracking read and write
// (the logged-in account, version texts, device id): the application storage,
// or a store of a test's own.
#pragma once

#include <QJsonValue>
#include <QString>

#include <memory>
#include <stdexcept>

namespace zv {

// Use of the storage before it was opened (or after its release).
class StorageNotOpenError : public std::runtime_error {
 public:
  StorageNotOpenError() : std::runtime_error("initAppStorage 未先执行") {}
  static QString text() { return QStringLiteral("initAppStorage 未先执行"); }
};

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  // Undefined QJsonValue when the key is absent.
  virtual QJsonValue read(const QString& key) const = 0;
  virtual void write(const QString& key, const QJsonValue& value) = 0;
  virtual void remove(const QString& key) = 0;
};

// The process-wide store: the one set below, else the application storage;
// throws StorageNotOpenError while neither is available.
KeyValueStore& appStore();
bool hasAppStore();
// Puts another store in front of the application storage (tests); null
// clears it.
void setAppStore(std::shared_ptr<KeyValueStore> store);

// Text of a key, "" when absent; numbers are given in their text form.
QString readStoreText(const QString& key);

}  // namespace zv
