#include "data/portrait_retouch/pr_preset_repository.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "future_wait.h"
#include "utils/data_errors.h"

namespace zv {
namespace {

using testing_support::awaitResult;

class PrPresets : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  AppDatabase database{AppDatabase::Options{dir.filePath(QStringLiteral("db/zorvik_ai.db")), "2.0.0"}};
  PrPresetRepository repo{database};

  // Inserts a saved row with some columns overwritten by raw values.
  qint64 insertRaw(const QVariantMap& overrides) {
    QVariantMap row = PrPreset::stateToMap(QStringLiteral("raw"), PrAdjustState::defaults());
    for (auto it = overrides.begin(); it != overrides.end(); ++it) row.insert(it.key(), it.value());
    return awaitResult(database.runWrite([row](SqliteConnection& db) { return db.insert("pr_presets", row); }));
  }
  PrAdjustState readBack(qint64 id) {
    const auto preset = awaitResult(repo.getPresetById(id));
    EXPECT_TRUE(preset.has_value());
    return preset ? preset->state : PrAdjustState();
  }
};

TEST_F(PrPresets, EmptyTableGivesNothing) {
  EXPECT_TRUE(awaitResult(repo.getAllPresets()).isEmpty());
  EXPECT_FALSE(awaitResult(repo.getPresetById(1)).has_value());
  EXPECT_EQ(awaitResult(repo.deletePreset(5)), 0);
  EXPECT_EQ(awaitResult(repo.updatePresetName(5, QStringLiteral("x"))), 0);
}

// Newest first, and presets saved within the same millisecond in the
// order they were saved.
TEST_F(PrPresets, TheListIsNewestFirstEvenWithinOneMillisecond) {
  insertRaw({{QStringLiteral("name"), QStringLiteral("a")}, {QStringLiteral("created_at"), 5}});
  insertRaw({{QStringLiteral("name"), QStringLiteral("b")}, {QStringLiteral("created_at"), 7}});
  insertRaw({{QStringLiteral("name"), QStringLiteral("c")}, {QStringLiteral("created_at"), 7}});
  insertRaw({{QStringLiteral("name"), QStringLiteral("d")}, {QStringLiteral("created_at"), 6}});
  QStringList names;
  for (const PrPreset& p : awaitResult(repo.getAllPresets())) names << p.name;
  EXPECT_EQ(names, (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("a")}));
}

TEST_F(PrPresets, SavedStateReadsBackWithoutCropAndWithMirroredBodySkin) {
  EXPECT_EQ(PrPreset::stateToMap(QStringLiteral("n"), PrAdjustState::defaults()).size(), 181);
  PrAdjustEdit edit;
  edit.cropLeft(0.2).cropRotation90(1).cropFlipH(true).flawRemovalDegree(0.4).flawRemovalBodyDegree(0.1);
  edit.eyeTiltLinked(false).cheekboneLinked(false).skinPresetIndex(3).colorGradingBlend(0.3).colorGradingBalance(-0.2);
  edit.curveRgbPoints({0, 0, 0.3, 0.35, 1, 1}).sharpenRadius(2.5).lensConstrainCrop(false).exposure(0.1);
  const PrAdjustState saved = PrAdjustState::defaults().copyWith(edit);
  const qint64 id = awaitResult(repo.savePreset(QStringLiteral("人像 A"), saved));
  const auto preset = awaitResult(repo.getPresetById(id));
  ASSERT_TRUE(preset.has_value());
  EXPECT_EQ(preset->name, QStringLiteral("人像 A"));
  const PrAdjustState expected =
      saved.copyWith(PrAdjustEdit().cropLeft(0).cropRotation90(0).cropFlipH(false).flawRemovalBodyDegree(0.4));
  EXPECT_TRUE(preset->state == expected);
}

TEST_F(PrPresets, NullAndOddColumnValuesReadAsTheRowFormSays) {
  const qint64 id = insertRaw({{"cheekbone_linked", QVariant()},
                               {"eye_size_linked", QVariant()},
                               {"jawline_linked", qint64(2)},
                               {"eye_tilt_linked", qint64(2)},
                               {"sharpen_radius", QVariant()},
                               {"skin_preset_index", 2.7},
                               {"curve_rgb_points", QStringLiteral("0, 0, 1, 1")},
                               {"curve_luma_points", QStringLiteral("0,0,0.5,0.6,1,1")},
                               {"curve_red_points", QStringLiteral("0,0,1,1,")},
                               {"curve_green_points", QStringLiteral("0,abc,1,1")},
                               {"curve_blue_points", QStringLiteral("")}});
  const PrAdjustState s = readBack(id);
  EXPECT_FALSE(s.cheekboneLinked());
  EXPECT_TRUE(s.eyeSizeLinked());
  EXPECT_FALSE(s.jawlineLinked());
  EXPECT_TRUE(s.eyeTiltLinked());
  EXPECT_EQ(s.sharpenRadius(), 1.0);
  EXPECT_EQ(s.skinPresetIndex(), 2);
  EXPECT_EQ(*s.curveRgbPoints(), (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(*s.curveLumaPoints(), (std::vector<double>{0, 0, 0.5, 0.6, 1, 1}));
  EXPECT_EQ(*s.curveRedPoints(), (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(*s.curveGreenPoints(), (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(*s.curveBluePoints(), (std::vector<double>{0, 0, 1, 1}));
}

TEST_F(PrPresets, ADamagedRowIsSkippedByTheListButFailsItsOwnRead) {
  const qint64 good = awaitResult(repo.savePreset(QStringLiteral("好"), PrAdjustState::defaults()));
  const qint64 bad = insertRaw({{"exposure", QStringLiteral("bright")}});
  const qint64 badFlag = insertRaw({{"cheekbone_linked", 1.5}});
  const QList<PrPreset> all = awaitResult(repo.getAllPresets());
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all.first().id, good);
  for (qint64 id : {bad, badFlag}) {
    auto future = repo.getPresetById(id);
    ASSERT_TRUE(testing_support::awaitFuture(future));
    EXPECT_THROW(future.waitForFinished(), StateError);
  }
}

TEST_F(PrPresets, SameNamesAndRenameAndDelete) {
  const qint64 a = awaitResult(repo.savePreset(QStringLiteral("同名"), PrAdjustState::defaults()));
  const qint64 b = awaitResult(repo.savePreset(QStringLiteral("同名"), PrAdjustState::defaults()));
  EXPECT_EQ(awaitResult(repo.getAllPresets()).size(), 2);
  EXPECT_EQ(awaitResult(repo.updatePresetName(a, QStringLiteral("新名"))), 1);
  EXPECT_EQ(awaitResult(repo.getPresetById(a))->name, QStringLiteral("新名"));
  EXPECT_EQ(awaitResult(repo.deletePreset(b)), 1);
  EXPECT_EQ(awaitResult(repo.deletePreset(b)), 0);
  EXPECT_EQ(awaitResult(repo.getAllPresets()).size(), 1);
}

}  // namespace
}  // namespace zv
