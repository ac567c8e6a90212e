// The key-value settings the backend client and tracking read and write
// (the logged-in account, version texts, device id). The application storage
// plugs in here once it is open; before that every use fails as the storage
// itself would.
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

// The process-wide store; throws StorageNotOpenError when none is set.
KeyValueStore& appStore();
bool hasAppStore();
// Sets (or with null clears) the process-wide store.
void setAppStore(std::shared_ptr<KeyValueStore> store);

// Text of a key, "" when absent; numbers are given in their text form.
QString readStoreText(const QString& key);

}  // namespace zv
