#include "data/portrait_retouch/pr_preset_repository.h"

#include <QDebug>

namespace zv {

PrPresetRepository::PrPresetRepository(AppDatabase& database) : database_(database) {}

QFuture<QList<PrPreset>> PrPresetRepository::getAllPresets() {
  return database_.read([](SqliteConnection& db) {
    QList<PrPreset> presets;
    // Presets saved within one millisecond keep their saving order.
    for (const QVariantMap& row :
         db.query(QStringLiteral("SELECT * FROM pr_presets ORDER BY created_at DESC, id DESC"))) {
      try {
        presets.append(PrPreset::fromMap(row));
      } catch (const DataError& e) {
        qWarning().noquote() << QStringLiteral("预设读取失败，已跳过 id=%1: %2")
                                    .arg(row.value(QStringLiteral("id")).toString(), e.message());
      }
    }
    return presets;
  });
}

QFuture<std::optional<PrPreset>> PrPresetRepository::getPresetById(qint64 id) {
  return database_.read([id](SqliteConnection& db) -> std::optional<PrPreset> {
    const QList<QVariantMap> rows = db.query(QStringLiteral("SELECT * FROM pr_presets WHERE id = ?"), {id});
    if (rows.isEmpty()) return std::nullopt;
    return PrPreset::fromMap(rows.first());
  });
}

QFuture<qint64> PrPresetRepository::savePreset(const QString& name, const PrAdjustState& state) {
  const QVariantMap row = PrPreset::stateToMap(name, state);
  return database_.runWrite([row](SqliteConnection& db) { return db.insert(QStringLiteral("pr_presets"), row); });
}

QFuture<int> PrPresetRepository::deletePreset(qint64 id) {
  return database_.runWrite([id](SqliteConnection& db) {
    return db.execute(QStringLiteral("DELETE FROM pr_presets WHERE id = ?"), {id});
  });
}

QFuture<int> PrPresetRepository::updatePresetName(qint64 id, const QString& name) {
  return database_.runWrite([id, name](SqliteConnection& db) {
    return db.update(QStringLiteral("pr_presets"), {{QStringLiteral("name"), name}}, QStringLiteral("id = ?"), {id});
  });
}

}  // namespace zv
