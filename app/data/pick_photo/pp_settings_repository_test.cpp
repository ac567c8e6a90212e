/*
 * Runs the settings repository against the fixture's database and checks both the records it
 * returns and, through raw SQL, the rows behind them. The cases follow a preset from its creation,
 * through the choice of default, into a project's settings row with its packages and watermark
 * image, and then to later saves. Raw SQL also plays the part of a second writer or of odd stored
 * data. Steps inside a test build on one another, so ids and rows made early are relied on further
 * down. Futures are waited for before the next step, which keeps that order fixed.
 */
#include "data/pick_photo/pp_settings_repository.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "database/database_test_support.h"
#include "database/pp_db_fixture.h"
#include "utils/app_paths.h"
#include "utils/data_errors.h"

namespace zv {
namespace {

using testing_support::awaitResult;
using testing_support::settle;

// Takes the repositories and the SQL helpers from the base fixture and adds preset rows and folder
// clean-up on top.
class PpSettings : public testing_support::PpDbFixture {
 protected:
  // GoogleTest also calls this after a failed ASSERT, so folders registered by then are still
  // removed. A registered folder that was never created does no harm.
  void TearDown() override {
    for (const QString& folder : cleanup) QDir(folder).removeRecursively();
    PpDbFixture::TearDown();
  }
  // The entries in values replace the base row's entries of the same name, because
  // QVariantMap::insert overwrites common keys. A test therefore lists just the columns it cares
  // about, and {} gives a plain preset that is not marked as default.
  qint64 addPreset(QVariantMap values) {
    QVariantMap row{{"name", "预设"}, {"wm_type", 0}, {"wm_layout", 0}, {"wm_text_color", 4294967295LL}};
    row.insert(values);
    return insert("pp_pick_presets", row);
  }
  // Folders to delete after the test. Add a path before anything that can fail, since an ASSERT
  // leaves the test body at once.
  QStringList cleanup;
};

// A QSet has no fixed order, so the encoder must sort for the text to be stable. The sort is
// numeric: 12 comes after 3 and 7, where sorting as text would put it first.
TEST_F(PpSettings, PackageSelectionCodecSortsAndReadsBadListsAsEmpty) {
  EXPECT_EQ(PpSettingsRepository::encodeSelectedUpsellPackageIds({12, 3, 7}), QStringLiteral("[3,7,12]"));
  EXPECT_FALSE(PpSettingsRepository::encodeSelectedUpsellPackageIds({}).has_value());
  // Whole-valued numbers such as 1.0 count as ids. One element of another type voids the whole
  // list: [1,"a"] gives the empty set, not {1}.
  const struct {
    std::optional<QString> text;
    QSet<qint64> ids;
  } cases[] = {{"[7,3]", {7, 3}}, {"[1.0,2]", {1, 2}}, {"[1,\"a\"]", {}}, {"{\"a\":1}", {}},
               {std::nullopt, {}}, {"", {}},        {"[1,", {}},       {"null", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("<none>").toStdString());
    EXPECT_EQ(PpSettingsRepository::decodeSelectedUpsellPackageIds(c.text), c.ids);
  }
}

// Starts with no preset at all and carries the same table through creation, change of default and
// deletion.
TEST_F(PpSettings, DefaultPresetIsMadeOnceAndFoundByMarkThenLowestId) {
  EXPECT_FALSE(awaitResult(settings->getDefaultPickPreset()).has_value());
  try {
    // waitForFinished rethrows an exception stored in the future, so the catch below sees it.
    // Reaching the next line means that nothing was thrown.
    settings->getDefaultPickPresetId().waitForFinished();
    ADD_FAILURE() << "no error";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("无选片预设"));
  }
  settle(settings->ensureDefaultPickPresetIfEmpty());
  // The second call must find the first call's row and add nothing, hence the size of exactly 1
  // below.
  settle(settings->ensureDefaultPickPresetIfEmpty());
  const QList<PpPickPreset> made = awaitResult(settings->listPickPresets());
  ASSERT_EQ(made.size(), 1);
  EXPECT_EQ(made.first().name, QStringLiteral("默认"));
  EXPECT_EQ(made.first().isDefault, 1);
  const QVariantMap row = rows("SELECT * FROM pp_pick_presets").first();
  // Values are compared as text so that the integer type the driver returns does not matter. Null
  // is checked on its own, because a null QVariant also turns into an empty string.
  for (const auto& [column, expected] : std::initializer_list<std::pair<const char*, QVariant>>{
           {"pick_mode", 1}, {"status_tags", 0}, {"upsell_packages_allow_multi", 0}, {"wm_grid_index", 4},
           {"wm_opacity", 30}, {"wm_text_color", 4294967295LL}, {"tags", QVariant()}, {"base_selectable_count", QVariant()}}) {
    SCOPED_TRACE(column);
    EXPECT_EQ(row.value(QLatin1String(column)).toString(), expected.toString());
    EXPECT_EQ(row.value(QLatin1String(column)).isNull(), expected.isNull());
  }

  // With two presets and no mark left, the lowest id decides: the preset made first wins over the
  // one added next.
  exec("UPDATE pp_pick_presets SET is_default = 0");
  const qint64 later = addPreset({});
  EXPECT_EQ(awaitResult(settings->getDefaultPickPresetId()), made.first().id);
  // Now the mark outweighs the id, both in the lookup and in the list order, although this preset
  // has the higher id.
  settle(settings->setDefaultPickPreset(later));
  EXPECT_EQ(awaitResult(settings->getDefaultPickPresetId()), later);
  EXPECT_EQ(awaitResult(settings->listPickPresets()).first().id, later);
  try {
    // No preset has this id. The check after the catch shows that the old mark is not cleared
    // before the id is found to be unknown.
    settings->setDefaultPickPreset(later + 40).waitForFinished();
    ADD_FAILURE() << "no error";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("预设不存在"));
  }
  EXPECT_EQ(awaitResult(settings->getDefaultPickPresetId()), later) << "a refused change changes nothing";

  // Neither the default nor the only preset can go; another one takes its folder along.
  EXPECT_FALSE(awaitResult(settings->deletePickPreset(later)));
  // Neither bar to deletion applies to this one: it is not the default, and two other presets
  // exist.
  const PpPickPreset empty = awaitResult(settings->createEmptyPickPreset(QStringLiteral("婚纱")));
  EXPECT_EQ(empty.name, QStringLiteral("婚纱"));
  EXPECT_EQ(empty.isDefault, 0);
  const QString folder = AppPaths::getPickPresetWatermarkDir(empty.id);
  // Made by hand so that its disappearance can be seen after the delete.
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(awaitResult(settings->deletePickPreset(empty.id)));
  EXPECT_FALSE(QFileInfo::exists(folder));
  // The row is already gone, so the same id now counts as a missing preset.
  EXPECT_FALSE(awaitResult(settings->deletePickPreset(empty.id)));
}

TEST_F(PpSettings, NullColumnsReadAsTheirDefaultsAndTheColourLeniently) {
  // name is NOT NULL in the table: a row map as an older file may hold it.
  const PpPickPreset p = PpPickPreset::fromMap({{"id", 3}, {"name", QVariant()}, {"wm_text_color", "123"}});
  EXPECT_EQ(p.name, QStringLiteral("默认"));
  EXPECT_EQ(p.wmTextColor, 123);
  EXPECT_EQ(p.upsellPackagesAllowMulti, 1);
  const PpProjectSettings s = PpProjectSettings::fromMap({{"id", 1}, {"project_id", 2}, {"wm_text_color", QVariant()}});
  EXPECT_EQ(s.wmTextColor, 4294967295LL);
  EXPECT_EQ((std::tuple{s.pickMode, s.statusTags, s.pickThumbFit, s.wmGridIndex, s.wmOpacity}),
            (std::tuple{1, 1, 1, 4, 30}));
  // Text that is not a number falls back to the same colour as null, 4294967295, which needs 64
  // bits because it exceeds a signed 32-bit int.
  EXPECT_EQ(PpProjectSettings::fromMap({{"id", 1}, {"project_id", 2}, {"wm_text_color", "x"}}).wmTextColor,
            4294967295LL);
  // project_id has no fallback: a settings record without its project is refused.
  EXPECT_THROW(PpProjectSettings::fromMap({{"id", 1}}), StateError);
}

TEST_F(PpSettings, SettingsComeOnceFromThePresetWithItsPackagesAndImage) {
  // pick_mode is 0 here because a null would read as 1, so finding 0 in the settings proves that
  // the value was copied.
  const qint64 presetId = addPreset({{"pick_mode", 0}, {"is_pass_mode", 1}, {"wm_type", 1},
                                     {"wm_image_file", "mark.png"}, {"base_selectable_count", 10},
                                     {"upsell_packages_allow_multi", 0}});
  // Inserted against their sort order: the package with order 2 gets the lower id. Copying by id
  // instead of sort_order would then show in the checks below.
  for (const auto& [order, name] : {std::pair{2, "二"}, {0, "零"}}) {
    insert("pp_global_default_upsell_package",
           {{"pick_preset_id", presetId}, {"name", name}, {"sort_order", order}, {"services_json", "[\"精修\"]"}});
  }
  const QString source = AppPaths::getPickPresetWatermarkDir(presetId) + QStringLiteral("/mark.png");
  cleanup << AppPaths::getPickPresetWatermarkDir(presetId);
  QDir().mkpath(QFileInfo(source).path());
  QFile f(source);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("PNG");
  // Closing flushes the bytes to disk before the repository copies the file.
  f.close();

  const qint64 projectId = awaitResult(projects->createProject(QStringLiteral("p"), QStringLiteral("/x"), std::nullopt));
  cleanup << AppPaths::getPpProjectPathById(projectId);
  const PpProjectSettings s = awaitResult(settings->createProjectSettingsFromPickPreset(projectId, presetId));
  EXPECT_EQ(s.pickMode, 0);
  EXPECT_EQ(s.isPassMode, 1);
  EXPECT_EQ(s.baseSelectableCount, 10);
  EXPECT_EQ(s.pickThumbFit, 1);
  EXPECT_FALSE(s.selectedUpsellPackageIds.has_value());
  // The copy gets a fixed name, not the preset's mark.png. The returned record, the file on disk
  // and the stored row must agree on it.
  EXPECT_EQ(s.wmImageFile, QStringLiteral("wm_custom.png"));
  const QString copied = AppPaths::getPpProjectWatermarkDir(projectId, QStringLiteral("p")) + "/wm_custom.png";
  EXPECT_EQ(testing::fileBytes(copied), QByteArray("PNG"));
  EXPECT_EQ(value("SELECT wm_image_file FROM pp_project_settings").toString(), QStringLiteral("wm_custom.png"));
  const QList<PpProjectUpsellPackage> packages = awaitResult(projectPackages->listByProject(projectId));
  ASSERT_EQ(packages.size(), 2);
  EXPECT_EQ(packages[0].name, QStringLiteral("零"));
  // Order 0 was the later insert in the preset's table but must be the earlier one in the
  // project's.
  EXPECT_LT(packages[0].id, packages[1].id) << "inserted in the preset's order";
  EXPECT_EQ(packages[0].services, QStringList{QStringLiteral("精修")});

  // A second call (even naming a missing preset) returns the row and copies nothing.
  const PpProjectSettings again = awaitResult(settings->createProjectSettingsFromPickPreset(projectId, presetId + 99));
  EXPECT_EQ(again.id, s.id);
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_project_upsell_package").toInt(), 2);
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_project_settings").toInt(), 1);

  try {
    // A fresh project has no settings row, so this time the preset is looked up and its absence is
    // an error.
    settings->createProjectSettingsFromPickPreset(addProject(), presetId + 99).waitForFinished();
    ADD_FAILURE() << "no error";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("选片预设不存在"));
  }
}

// Covers the two ways in which no image is copied: the source file does not exist, or wm_type is
// 0. In both, wm_image_file keeps the preset's value instead of becoming wm_custom.png.
TEST_F(PpSettings, AnImagePresetWhoseFileIsGoneKeepsItsNameAndATextPresetCopiesNothing) {
  const qint64 imagePreset = addPreset({{"wm_type", 1}, {"wm_image_file", "gone.png"}});
  const qint64 textPreset = addPreset({{"wm_type", 0}, {"wm_image_file", "x.png"}, {"wm_text", "样片"}});
  const qint64 a = addProject("a");
  const qint64 b = addProject("b");
  EXPECT_EQ(awaitResult(settings->createProjectSettingsFromPickPreset(a, imagePreset)).wmImageFile,
            QStringLiteral("gone.png"));
  const PpProjectSettings t = awaitResult(settings->createProjectSettingsFromPickPreset(b, textPreset));
  EXPECT_EQ(t.wmText, QStringLiteral("样片"));
  EXPECT_EQ(t.wmImageFile, QStringLiteral("x.png"));
  EXPECT_FALSE(QFileInfo::exists(AppPaths::getPpProjectWatermarkDir(b, "b") + "/wm_custom.png"));
}

TEST_F(PpSettings, SavingWritesOnlyTheColumnsTheRecordChanged) {
  settle(settings->ensureDefaultPickPresetIfEmpty());
  const qint64 projectId = addProject();
  // Read before the other writer's change, so this record still holds no package choice. Writing
  // the whole row later would erase "[4]".
  PpProjectSettings mine = awaitResult(settings->createProjectSettingsFromDefaultPickPreset(projectId));
  // Another writer (a remote picker) stores a package choice meanwhile.
  exec("UPDATE pp_project_settings SET selected_upsell_package_ids = '[4]'");
  mine.wmOpacity = 80;
  settle(settings->updateProjectSettings(mine));
  const QVariantMap row = rows("SELECT wm_opacity, selected_upsell_package_ids FROM pp_project_settings").first();
  EXPECT_EQ(row.value("wm_opacity").toInt(), 80);
  EXPECT_EQ(row.value("selected_upsell_package_ids").toString(), QStringLiteral("[4]"));
  // A save with nothing changed writes nothing.
  exec("UPDATE pp_project_settings SET wm_opacity = 55");
  // The earlier save made 80 the record's saved value, so no column counts as changed. If the save
  // wrote anyway, the row would go from 55 back to 80.
  settle(settings->updateProjectSettings(mine));
  EXPECT_EQ(value("SELECT wm_opacity FROM pp_project_settings").toInt(), 55);

  // Dereferencing relies on the default preset made at the start of the test. The same
  // stale-record check follows for presets: name is saved, and the tags set meanwhile survive.
  PpPickPreset preset = *awaitResult(settings->getDefaultPickPreset());
  exec("UPDATE pp_pick_presets SET tags = '外景'");
  preset.name = QStringLiteral("常用");
  settle(settings->updatePickPreset(preset));
  EXPECT_EQ(rows("SELECT name, tags FROM pp_pick_presets").first(), (QVariantMap{{"name", "常用"}, {"tags", "外景"}}));
}

}  // namespace
}  // namespace zv
