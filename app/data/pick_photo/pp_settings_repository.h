#pragma once

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "data/pick_photo/pp_pick_settings.h"

namespace zv {

class AppDatabase;
class SqliteConnection;

// The pick settings of projects (pp_project_settings) and the pick presets
// they are made from (pp_pick_presets). A settings row is made once per
// project from a preset, with the preset's default packages and watermark
// image; the table of presets keeps its default "默认" once the project
// list has started. Saving a record writes only the columns it changed
// since it was read, so concurrent writers of other columns keep theirs.
class PpSettingsRepository {
 public:
  explicit PpSettingsRepository(AppDatabase& db);
  PpSettingsRepository();  // the process-wide database

  QFuture<std::optional<PpProjectSettings>> getProjectSettings(qint64 projectId);
  // Writes the changed columns and marks the record saved; nothing when
  // nothing changed.
  QFuture<void> updateProjectSettings(PpProjectSettings& settings);

  // Default first, then by id.
  QFuture<QList<PpPickPreset>> listPickPresets();
  QFuture<std::optional<PpPickPreset>> getPickPreset(qint64 id);
  // The first default preset, else the lowest id; none for no preset.
  QFuture<std::optional<PpPickPreset>> getDefaultPickPreset();
  // StateError "无选片预设" when there is no preset.
  QFuture<qint64> getDefaultPickPresetId();
  QFuture<void> ensureDefaultPickPresetIfEmpty();
  QFuture<PpPickPreset> createEmptyPickPreset(QString name);
  QFuture<void> updatePickPreset(PpPickPreset& preset);
  // False for a missing preset, the default one or the only one; else the
  // row and then its watermark folder go (a folder failure is ignored).
  QFuture<bool> deletePickPreset(qint64 id);
  // StateError "预设不存在" (nothing changed) for an unknown id.
  QFuture<void> setDefaultPickPreset(qint64 id);

  // The project's settings when it has them (nothing copied, the preset
  // not even read); else StateError "选片预设不存在" for a missing preset;
  // else a new row from the preset, then the preset's packages and
  // watermark image. A failure of the copies leaves the row.
  QFuture<PpProjectSettings> createProjectSettingsFromPickPreset(qint64 projectId, qint64 presetId);
  // The same with the default preset; StateError "无选片预设" without one.
  QFuture<PpProjectSettings> createProjectSettingsFromDefaultPickPreset(qint64 projectId);

  static std::optional<QString> encodeSelectedUpsellPackageIds(const QSet<qint64>& ids);
  static QSet<qint64> decodeSelectedUpsellPackageIds(const std::optional<QString>& text);

 private:
  AppDatabase& db_;
};

}  // namespace zv
