// A KeyValueStore in memory for tests.
#pragma once

#include "storage/key_value_store.h"

#include <QJsonObject>

namespace zv::standin {

class InMemoryStore : public KeyValueStore {
 public:
  QJsonValue read(const QString& key) const override { return values.value(key); }
  void write(const QString& key, const QJsonValue& value) override { values.insert(key, value); }
  void remove(const QString& key) override { values.remove(key); }

  QJsonObject values;
};

}  // namespace zv::standin
