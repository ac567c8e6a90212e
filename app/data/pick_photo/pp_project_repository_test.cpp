/*
 * Runs the project repository against the fixture's database and real folders on disk. The tests
 * call the repository through projects, wait for the future, and then compare the result with raw
 * SQL reads or with the files that are left. Odd column values are written by direct SQL, since
 * the setters normalize what they store. The last test needs no stored row and feeds maps straight
 * to PpProject::fromMap.
 */
#include "data/pick_photo/pp_project_repository.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "database/pp_db_fixture.h"
#include "utils/app_paths.h"
#include "utils/data_errors.h"

namespace zv {
namespace {

using testing_support::awaitResult;
using testing_support::settle;

class PpProjects : public testing_support::PpDbFixture {
 protected:
  void TearDown() override {
    // GoogleTest runs TearDown after a failed assertion too, so the folders go away even when a
    // test stops early. A folder the test has already deleted does no harm here.
    for (const QString& folder : cleanup) QDir(folder).removeRecursively();
    PpDbFixture::TearDown();
  }
  // Makes the parent folders, writes one byte and returns the path, so the call can stand inside
  // an expression. It uses EXPECT_TRUE because an ASSERT macro cannot be used in a function that
  // returns a value.
  QString touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return path;
  }
  QStringList cleanup;
};

TEST_F(PpProjects, CreateStoresThreeDayLinksAndAnIdFolderWithoutTouchingASameNamedOlderProject) {
  // An older project keeps its watermark in the folder named after it.
  const QString legacy = AppPaths::getPpProjectPath(QStringLiteral("婚礼"));
  // Registered before the first file is made, so a later failure cannot leave the folder behind.
  cleanup << legacy;
  const QString legacyMark = touch(legacy + QStringLiteral("/watermark/wm_custom.png"));
  const qint64 older = addProject(QStringLiteral("婚礼"), QStringLiteral("/photos/old"));

  const qint64 id = awaitResult(projects->createProject(QStringLiteral("婚礼"), QStringLiteral("/photos/new"), std::nullopt));
  cleanup << AppPaths::getPpProjectPathById(id);
  // Creating a second project of the same name must prepare only its id folder, not the folder
  // both names point to.
  EXPECT_TRUE(QFileInfo::exists(legacyMark));
  EXPECT_TRUE(QFileInfo(AppPaths::getPpProjectPathById(id) + QStringLiteral("/watermark")).isDir());
  // Both folders exist at this moment, and the resolver must prefer the id-based one.
  EXPECT_EQ(AppPaths::getPpProjectWatermarkDir(id, QStringLiteral("婚礼")),
            AppPaths::getPpProjectPathById(id) + QStringLiteral("/watermark"));
  // Read as a raw row because PpProject keeps neither the link validities nor updated_at.
  const QVariantMap row = rows("SELECT * FROM pp_projects WHERE id = ?", {id}).first();
  EXPECT_TRUE(row.value("preset_id").isNull());
  EXPECT_EQ(row.value("remote_pick_token_validity").toInt(), 1);
  EXPECT_EQ(row.value("remote_delivery_token_validity").toInt(), 1);
  EXPECT_EQ(row.value("created_at"), row.value("updated_at"));

  const std::optional<PpProject> p = awaitResult(projects->getProject(id));
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->path, QStringLiteral("/photos/new"));
  EXPECT_EQ(p->pickPhase, 0);
  // Relies on the older row having an earlier created_at, as the list is sorted by that column
  // alone.
  EXPECT_EQ(awaitResult(projects->getAllProjects()).first().id, id);  // newest first
  EXPECT_FALSE(awaitResult(projects->getProject(id + 50)).has_value());

  // Deleting the new project leaves the older one's folder and watermark.
  EXPECT_EQ(awaitResult(projects->deleteProject(id)), 1);
  EXPECT_FALSE(QFileInfo::exists(AppPaths::getPpProjectPathById(id)));
  EXPECT_TRUE(QFileInfo::exists(legacyMark));
  // The row is already gone, so the second call returns 0 before it reaches any folder.
  EXPECT_EQ(awaitResult(projects->deleteProject(id)), 0);

  // The older project's own deletion takes its name folder.
  EXPECT_EQ(awaitResult(projects->deleteProject(older)), 1);
  // No remaining row resolves to the name folder now, so this time it is removed.
  EXPECT_FALSE(QFileInfo::exists(legacy));
}

TEST_F(PpProjects, DeletingOneOfTwoSameNamedProjectsKeepsTheOthersWatermark) {
  const qint64 a = awaitResult(projects->createProject(QStringLiteral("毕业照"), QStringLiteral("/p/a"), 3));
  const qint64 b = awaitResult(projects->createProject(QStringLiteral("毕业照"), QStringLiteral("/p/b"), std::nullopt));
  cleanup << AppPaths::getPpProjectPathById(a) << AppPaths::getPpProjectPathById(b);
  // The file lies in the second project's id folder. Deleting the first project tries its own id
  // folder and the shared name folder, and neither may take this file along.
  const QString markB = touch(AppPaths::getPpProjectWatermarkDir(b, QStringLiteral("毕业照")) + "/wm_custom.png");
  const qint64 photo = addImage(a, "1.jpg");
  // Settings and package rows are made for the first project alone, so the whole-table counts
  // below must drop to 0.
  insert("pp_project_settings", {{"project_id", a}});
  addPackage(a, "A");

  EXPECT_EQ(awaitResult(projects->deleteProject(a)), 1);
  EXPECT_TRUE(QFileInfo::exists(markB));
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_images WHERE id = ?", {photo}).toInt(), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_project_settings").toInt(), 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM pp_project_upsell_package").toInt(), 0);
  EXPECT_EQ(awaitResult(projects->getProject(b))->name, QStringLiteral("毕业照"));
}

TEST_F(PpProjects, PhaseIsClampedAndStatsCountPickedPhotos) {
  const qint64 id = addProject();
  // One value below the range, one above it and one inside, each paired with what the column must
  // hold.
  for (const auto& [given, stored] : {std::pair{-1, 0}, {9, 3}, {2, 2}}) {
    SCOPED_TRACE(given);
    settle(projects->updatePickPhase(id, given));
    EXPECT_EQ(value("SELECT pick_phase FROM pp_projects WHERE id = ?", {id}).toInt(), stored);
  }
  addImage(id, "a.jpg", {{"status", 1}});
  addImage(id, "b.jpg");
  addImage(id, "c.jpg", {{"status", 1}});
  // A picked photo of another project. If the count lost its project filter, the totals below
  // would be 4 and 3 instead of 3 and 2.
  addImage(addProject(), "other.jpg", {{"status", 1}});
  settle(projects->updateProjectStats(id));
  const std::optional<PpProject> p = awaitResult(projects->getProject(id));
  EXPECT_EQ(p->imageCount, 3);
  EXPECT_EQ(p->selectedCount, 2);
  // Taken by SQL, as fromMap checks updated_at but does not keep it.
  EXPECT_GT(value("SELECT updated_at FROM pp_projects WHERE id = ?", {id}).toLongLong(), 1);
  settle(projects->renameProject(id, QStringLiteral("新名字")));
  EXPECT_EQ(awaitResult(projects->getProject(id))->name, QStringLiteral("新名字"));
}

TEST_F(PpProjects, TokenRowsReadStoredValuesLeniently) {
  const qint64 id = addProject();
  struct Case {
    QVariant token, expiry, validity;
    PpRemoteTokenRow expected;
  };
  // The second case has an empty token, which reads as none, while its texts "1800" and "3" still
  // parse. The fourth combines a blob token, an unparsable expiry and code 6, and so equals an
  // empty link. In the last, 5 is the highest code that is kept.
  const Case cases[] = {
      {QStringLiteral("tok"), 1700, 3, {QStringLiteral("tok"), 1700, 3}},
      {QStringLiteral(""), QStringLiteral("1800"), QStringLiteral("3"), {std::nullopt, 1800, 3}},
      {QVariant(), QVariant(), QStringLiteral("abc"), {std::nullopt, std::nullopt, 1}},
      {QByteArray("tok"), QStringLiteral("soon"), 6, {std::nullopt, std::nullopt, 1}},
      {QStringLiteral("t"), QVariant(), 5, {QStringLiteral("t"), std::nullopt, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.validity.toString().toStdString());
    // The setters could not store these types, hence the direct update. Both links get the same
    // values, so one expectation serves both readers.
    exec("UPDATE pp_projects SET remote_pick_token = ?, remote_pick_token_expires_at = ?, "
         "remote_pick_token_validity = ?, remote_delivery_token = ?, remote_delivery_token_expires_at = ?, "
         "remote_delivery_token_validity = ? WHERE id = ?",
         {c.token, c.expiry, c.validity, c.token, c.expiry, c.validity, id});
    EXPECT_EQ(awaitResult(projects->getRemotePickTokenRow(id)), c.expected);
    EXPECT_EQ(awaitResult(projects->getRemoteDeliveryTokenRow(id)), c.expected);
    EXPECT_EQ(awaitResult(projects->getRemotePickTokenValidity(id)), c.expected.validity);
  }
  // An unknown project gives the default row, not an error.
  EXPECT_EQ(awaitResult(projects->getRemoteDeliveryTokenRow(id + 9)), PpRemoteTokenRow{});

  settle(projects->setRemotePickTokenValidity(id, 7));
  // Reading the column itself shows that 7 was normalized when written, not merely when read back.
  EXPECT_EQ(value("SELECT remote_pick_token_validity FROM pp_projects").toInt(), 1);
  settle(projects->setRemotePickTokenValidity(id, 5));
  EXPECT_EQ(value("SELECT remote_pick_token_validity FROM pp_projects").toInt(), 5);
  settle(projects->setRemoteDeliveryTokenValidity(id, -1));
  EXPECT_EQ(awaitResult(projects->getRemoteDeliveryTokenValidity(id)), 1);

  settle(projects->setRemotePickToken(id, QStringLiteral("abc"), std::nullopt));
  EXPECT_EQ(awaitResult(projects->getRemotePickTokenRow(id)).token, QStringLiteral("abc"));
  EXPECT_FALSE(awaitResult(projects->getRemotePickTokenRow(id)).expiresAtMs.has_value());
  settle(projects->setRemotePickTokenExpiresAt(id, 99));
  settle(projects->setRemoteDeliveryToken(id, std::nullopt, 5));
  // Only the expiry moved from none to 99: the token "abc" and the code 5 come from earlier calls,
  // and the delivery write in between left this link alone.
  EXPECT_EQ(awaitResult(projects->getRemotePickTokenRow(id)), (PpRemoteTokenRow{QStringLiteral("abc"), 99, 5}));
  // Validity 1 is what the earlier write of -1 was stored as; setting the token did not change it.
  EXPECT_EQ(awaitResult(projects->getRemoteDeliveryTokenRow(id)), (PpRemoteTokenRow{std::nullopt, 5, 1}));
}

TEST_F(PpProjects, ThumbEdgeAndDeliveryRootReadWithTheirDefaults) {
  const qint64 id = addProject();
  // Below the range, above it, a numeric text, and a text that does not parse and so falls back to
  // 1280.
  for (const auto& [stored, read] : {std::pair{QVariant(300), 500}, {QVariant(5000), 4000},
                                     {QVariant(QStringLiteral("2000")), 2000}, {QVariant(QStringLiteral("big")), 1280}}) {
    SCOPED_TRACE(stored.toString().toStdString());
    exec("UPDATE pp_projects SET remote_pick_thumb_max_edge = ? WHERE id = ?", {stored, id});
    EXPECT_EQ(awaitResult(projects->getRemotePickThumbMaxEdge(id)), read);
  }
  EXPECT_EQ(awaitResult(projects->getRemotePickThumbMaxEdge(id + 1)), 1280);
  settle(projects->setRemotePickThumbMaxEdge(id, 9000));
  // The getter clamps as well, so only the raw column can prove that 9000 was cut to 4000 on
  // writing.
  EXPECT_EQ(value("SELECT remote_pick_thumb_max_edge FROM pp_projects").toInt(), 4000);

  EXPECT_FALSE(awaitResult(projects->getRemoteDeliveryRootPath(id)).has_value());
  settle(projects->setRemoteDeliveryRootPath(id, QStringLiteral("")));
  EXPECT_FALSE(awaitResult(projects->getRemoteDeliveryRootPath(id)).has_value());
  settle(projects->setRemoteDeliveryRootPath(id, QStringLiteral("/out")));
  EXPECT_EQ(awaitResult(projects->getRemoteDeliveryRootPath(id)), QStringLiteral("/out"));
}

TEST_F(PpProjects, RowsMissingARequiredColumnAreTypeErrors) {
  // Holds just the required columns; the absent image_count must read as 0.
  const QVariantMap good{{"id", 1}, {"name", "n"}, {"path", "/p"}, {"created_at", 1}, {"updated_at", 2}};
  EXPECT_EQ(PpProject::fromMap(good).imageCount, 0);
  for (const char* column : {"id", "name", "path", "created_at", "updated_at"}) {
    SCOPED_TRACE(column);
    QVariantMap bad = good;
    bad.remove(QLatin1String(column));
    EXPECT_THROW(PpProject::fromMap(bad), StateError);
    // Puts the key back with a NULL value, so a present but NULL column is tested apart from an
    // absent one.
    bad.insert(QLatin1String(column), QVariant());
    EXPECT_THROW(PpProject::fromMap(bad), StateError);
  }
  QVariantMap textId = good;
  // Unlike the link columns, a required integer is not parsed from text.
  textId.insert("id", "1");
  EXPECT_THROW(PpProject::fromMap(textId), StateError);
}

}  // namespace
}  // namespace zv
