// The size record `model_metadata.json` in the downloaded models folder.
// Holds no state: every operation reads the file anew. One lock serialises
// every read-change-write, so downloads running side by side (on any
// thread) never drop each other's keys, and the file is replaced whole, so
// a crash mid-write leaves the previous record.
#pragma once

#include "service/model/model_metadata.h"

#include <QMutex>
#include <QString>

namespace zv {

class ModelMetadataManager {
 public:
  static ModelMetadataManager& instance();

  // The record; keys that are full download addresses are turned into
  // relative paths and the migrated record is written back at once. An
  // absent, unreadable or malformed file (or no data root) reads as empty.
  ModelMetadata load();
  // Creates the folder and replaces the file; failures are logged only.
  void save(const ModelMetadata& metadata);
  // A size below 1 removes the key instead.
  void updateFileSize(const QString& relativePath, qint64 size);
  void removeFileSize(const QString& relativePath);

  static QString metadataPath();

 private:
  ModelMetadataManager() = default;
  ModelMetadata loadLocked();
  void saveLocked(const ModelMetadata& metadata);

  QMutex mutex_;
};

}  // namespace zv
