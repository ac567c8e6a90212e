// The retouch presets in pr_presets. Every call returns at once; the work
// runs on the database's worker. Database errors fail the future.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

#include "data/database.h"
#include "data/portrait_retouch/pr_preset.h"

namespace zv {

class PrPresetRepository {
 public:
  explicit PrPresetRepository(AppDatabase& database = AppDatabase::instance());

  // Newest first. A row that does not convert is left out with a log line,
  // so one damaged row does not hide the others.
  QFuture<QList<PrPreset>> getAllPresets();
  // None when there is no such row; a row that does not convert fails.
  QFuture<std::optional<PrPreset>> getPresetById(qint64 id);
  // The new row's id. Names are neither trimmed nor checked.
  QFuture<qint64> savePreset(const QString& name, const PrAdjustState& state);
  // The number of rows deleted or renamed (0 or 1).
  QFuture<int> deletePreset(qint64 id);
  QFuture<int> updatePresetName(qint64 id, const QString& name);

 private:
  AppDatabase& database_;
};

}  // namespace zv
