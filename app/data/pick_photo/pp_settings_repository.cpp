/*
 * Keeps the pick presets and the settings that each project copies from one of them. A project's
 * settings start as the rules of a preset, followed by its packages and its watermark image, so
 * later edits of the preset's rules do not reach the project. Saving a settings or preset object
 * compares it with the columns it remembers and writes only the difference. The free helpers work
 * on an open connection, which lets one queued job combine several of them.
 */
#include "data/pick_photo/pp_settings_repository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/database.h"
#include "data/pick_photo/pp_json_lists.h"
#include "data/pick_photo/pp_project_repository.h"
#include "data/pick_photo/pp_upsell_package_repository.h"
#include "utils/app_paths.h"

namespace zv {

namespace {

// A copy made here gets this name whatever the preset's file is called, so a new copy replaces the
// previous one.
constexpr char kWatermarkFile[] = "wm_custom.png";

std::optional<PpProjectSettings> readSettings(SqliteConnection& c, qint64 projectId) {
  // Should a project have several settings rows, the one with the lowest id is used each time.
  const QList<QVariantMap> rows =
      c.query(QStringLiteral("SELECT * FROM pp_project_settings WHERE project_id = ? ORDER BY id LIMIT 1"), {projectId});
  if (rows.isEmpty()) return std::nullopt;
  return PpProjectSettings::fromMap(rows.first());
}

// The where text is appended to the statement as it is; values belong in args. Only the first
// matching row is read, so a clause that can match more needs its own ORDER BY.
std::optional<PpPickPreset> readPreset(SqliteConnection& c, const QString& where, const QVariantList& args = {}) {
  const QList<QVariantMap> rows = c.query(QStringLiteral("SELECT * FROM pp_pick_presets ") + where, args);
  if (rows.isEmpty()) return std::nullopt;
  return PpPickPreset::fromMap(rows.first());
}

// A marked preset wins, otherwise the one with the lowest id serves. With presets 2 and 5 the
// result is 5 if 5 is marked and 2 if neither is; none means the table is empty.
std::optional<PpPickPreset> readDefaultPreset(SqliteConnection& c) {
  if (auto marked = readPreset(c, QStringLiteral("WHERE is_default = 1 ORDER BY id LIMIT 1"))) return marked;
  return readPreset(c, QStringLiteral("ORDER BY id ASC LIMIT 1"));
}

// The values of a new preset; the first default one is named "默认".
qint64 insertNewPreset(SqliteConnection& c, const QString& name, bool isDefault) {
  PpPickPreset p;
  p.name = name;
  p.isDefault = isDefault ? 1 : 0;
  p.statusTags = 0;
  p.upsellPackagesAllowMulti = 0;
  return c.insert(QStringLiteral("pp_pick_presets"), p.toMap());
}

void writeChanged(SqliteConnection& c, const char* table, const QVariantMap& changed, qint64 id) {
  // Without changed columns there is nothing to put into an UPDATE, so no statement is run.
  if (changed.isEmpty()) return;
  c.update(QLatin1String(table), changed, QStringLiteral("id = ?"), {id});
}

// Copies the preset's image into the project's watermark folder; returns
// whether the settings now name the project's copy.
bool copyPresetWatermark(SqliteConnection& c, const PpPickPreset& preset, PpProjectSettings& settings) {
  // Only watermark type 1 with a file name has an image to copy.
  if (preset.wmType != 1 || !preset.wmImageFile || preset.wmImageFile->isEmpty()) return false;
  const std::optional<PpProject> project = PpProjectRepository::readProject(c, settings.projectId);
  if (!project) return false;
  const QString source = QDir(AppPaths::getPickPresetWatermarkDir(preset.id)).filePath(*preset.wmImageFile);
  // An image that is not on disk counts as nothing to copy, whereas the failures further down
  // throw.
  if (!QFileInfo(source).isFile()) return false;
  const QString folder = AppPaths::getPpProjectWatermarkDir(project->id, project->name);
  const QString target = QDir(folder).filePath(QLatin1String(kWatermarkFile));
  if (!QDir().mkpath(folder)) throw FileSystemError(QStringLiteral("无法创建水印文件夹: ") + folder);
  // QFile::copy refuses to overwrite an existing file, so an old image has to be removed first.
  if (QFileInfo::exists(target) && !QFile::remove(target)) {
    throw FileSystemError(QStringLiteral("无法替换水印图片: ") + target);
  }
  if (!QFile::copy(source, target)) throw FileSystemError(QStringLiteral("无法复制水印图片: ") + source);
  // The settings row was inserted before the copy, so the project's own file name needs a separate
  // update, which is then mirrored in the object.
  c.execute(QStringLiteral("UPDATE pp_project_settings SET wm_image_file = ? WHERE id = ?"),
            {QLatin1String(kWatermarkFile), settings.id});
  settings.wmImageFile = QLatin1String(kWatermarkFile);
  // Renews the remembered columns; otherwise the next save would see the file name as an unsaved
  // change.
  settings.remember(settings.toMap());
  return true;
}

PpProjectSettings settingsFromPreset(SqliteConnection& c, qint64 projectId, qint64 presetId) {
  // Existing settings are returned untouched, even if they came from another preset or the given
  // preset does not exist.
  if (auto existing = readSettings(c, projectId)) return *existing;
  const std::optional<PpPickPreset> preset = readPreset(c, QStringLiteral("WHERE id = ?"), {presetId});
  if (!preset) throw StateError(QStringLiteral("选片预设不存在"));
  bool inserted = false;
  PpProjectSettings settings = c.transaction([&] {
    // Checked again inside the transaction, so that settings made since the first read are
    // returned and not doubled.
    if (auto now = readSettings(c, projectId)) return *now;
    PpProjectSettings s;
    // Assigns just the PpPickRules part that both types share; the project id and the row id are
    // filled in below.
    static_cast<PpPickRules&>(s) = *preset;
    s.projectId = projectId;
    s.id = c.insert(QStringLiteral("pp_project_settings"), s.toMap());
    // Done after the id is known, so the remembered columns match the complete new row.
    s.remember(s.toMap());
    inserted = true;
    return s;
  });
  // Settings found by the second check already have an owner, so packages and image are not copied
  // over them.
  if (!inserted) return settings;
  PpGlobalDefaultUpsellPackageRepository::copyPresetPackagesToProject(c, preset->id, projectId);
  copyPresetWatermark(c, *preset, settings);
  return settings;
}

}  // namespace

PpSettingsRepository::PpSettingsRepository(AppDatabase& db) : db_(db) {}
PpSettingsRepository::PpSettingsRepository() : db_(AppDatabase::instance()) {}

QFuture<std::optional<PpProjectSettings>> PpSettingsRepository::getProjectSettings(qint64 projectId) {
  return db_.read([projectId](SqliteConnection& c) { return readSettings(c, projectId); });
}

QFuture<void> PpSettingsRepository::updateProjectSettings(PpProjectSettings& settings) {
  // The difference is worked out before the job is queued. The job holds the map and the id but
  // not the reference, so the caller may go on editing or drop the object meanwhile.
  const QVariantMap current = settings.toMap();
  const QVariantMap changed = settings.changedColumns(current);
  settings.remember(current);
  const qint64 id = settings.id;
  return db_.runWrite([changed, id](SqliteConnection& c) { writeChanged(c, "pp_project_settings", changed, id); });
}

QFuture<QList<PpPickPreset>> PpSettingsRepository::listPickPresets() {
  return db_.read([](SqliteConnection& c) {
    QList<PpPickPreset> out;
    // Puts the marked preset first and the others in the order they were added by id.
    for (const QVariantMap& row : c.query(QStringLiteral("SELECT * FROM pp_pick_presets ORDER BY is_default DESC, id ASC"))) {
      out << PpPickPreset::fromMap(row);
    }
    return out;
  });
}

QFuture<std::optional<PpPickPreset>> PpSettingsRepository::getPickPreset(qint64 id) {
  return db_.read([id](SqliteConnection& c) { return readPreset(c, QStringLiteral("WHERE id = ?"), {id}); });
}

QFuture<std::optional<PpPickPreset>> PpSettingsRepository::getDefaultPickPreset() {
  return db_.read([](SqliteConnection& c) { return readDefaultPreset(c); });
}

QFuture<qint64> PpSettingsRepository::getDefaultPickPresetId() {
  return db_.read([](SqliteConnection& c) {
    const std::optional<PpPickPreset> preset = readDefaultPreset(c);
    // Unlike getDefaultPickPreset, which reports an empty table as none, this has no id to return
    // and fails the future.
    if (!preset) throw StateError(QStringLiteral("无选片预设"));
    return preset->id;
  });
}

QFuture<void> PpSettingsRepository::ensureDefaultPickPresetIfEmpty() {
  return db_.runWrite([](SqliteConnection& c) {
    // One existing preset of any kind is enough to skip the insert, so repeated calls add nothing.
    if (c.queryValue(QStringLiteral("SELECT COUNT(*) FROM pp_pick_presets")).toLongLong() > 0) return;
    insertNewPreset(c, QStringLiteral("默认"), true);
  });
}

QFuture<PpPickPreset> PpSettingsRepository::createEmptyPickPreset(QString name) {
  return db_.runWrite([name](SqliteConnection& c) {
    const qint64 id = insertNewPreset(c, name, false);
    // Read back so that the returned object carries its new id and the stored values. The
    // dereference relies on the insert just above in the same job.
    return *readPreset(c, QStringLiteral("WHERE id = ?"), {id});
  });
}

QFuture<void> PpSettingsRepository::updatePickPreset(PpPickPreset& preset) {
  // Works as updateProjectSettings does: the difference is taken first, and the job does not touch
  // the caller's object.
  const QVariantMap current = preset.toMap();
  const QVariantMap changed = preset.changedColumns(current);
  preset.remember(current);
  const qint64 id = preset.id;
  return db_.runWrite([changed, id](SqliteConnection& c) { writeChanged(c, "pp_pick_presets", changed, id); });
}

QFuture<bool> PpSettingsRepository::deletePickPreset(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) {
    const std::optional<PpPickPreset> preset = readPreset(c, QStringLiteral("WHERE id = ?"), {id});
    if (!preset || preset->isDefault == 1) return false;
    // Needed besides the default check: if no preset is marked, the last one has is_default 0 and
    // would otherwise be deleted.
    if (c.queryValue(QStringLiteral("SELECT COUNT(*) FROM pp_pick_presets")).toLongLong() <= 1) return false;
    c.execute(QStringLiteral("DELETE FROM pp_pick_presets WHERE id = ?"), {id});
    QDir(AppPaths::getPickPresetWatermarkDir(id)).removeRecursively();
    return true;
  });
}

QFuture<void> PpSettingsRepository::setDefaultPickPreset(qint64 id) {
  return db_.runWrite([id](SqliteConnection& c) {
    c.transaction([&] {
      // Clearing has to come first, as it covers every row and would wipe out a mark set before
      // it.
      c.execute(QStringLiteral("UPDATE pp_pick_presets SET is_default = 0"), {});
      // No changed row means the id is unknown. The throw happens inside the transaction so that
      // the clearing above does not stand alone.
      if (c.execute(QStringLiteral("UPDATE pp_pick_presets SET is_default = 1 WHERE id = ?"), {id}) == 0) {
        throw StateError(QStringLiteral("预设不存在"));
      }
    });
  });
}

QFuture<PpProjectSettings> PpSettingsRepository::createProjectSettingsFromPickPreset(qint64 projectId, qint64 presetId) {
  return db_.runWrite([projectId, presetId](SqliteConnection& c) { return settingsFromPreset(c, projectId, presetId); });
}

QFuture<PpProjectSettings> PpSettingsRepository::createProjectSettingsFromDefaultPickPreset(qint64 projectId) {
  // The default is looked up in the same job that copies it, so the caller needs no separate
  // request for its id.
  return db_.runWrite([projectId](SqliteConnection& c) {
    const std::optional<PpPickPreset> preset = readDefaultPreset(c);
    if (!preset) throw StateError(QStringLiteral("无选片预设"));
    return settingsFromPreset(c, projectId, preset->id);
  });
}

// Touches no database; text written by this must be read with its counterpart below.
std::optional<QString> PpSettingsRepository::encodeSelectedUpsellPackageIds(const QSet<qint64>& ids) {
  return ppEncodeIdList(ids);
}

QSet<qint64> PpSettingsRepository::decodeSelectedUpsellPackageIds(const std::optional<QString>& text) {
  return ppDecodeIdList(text);
}

}  // namespace zv
