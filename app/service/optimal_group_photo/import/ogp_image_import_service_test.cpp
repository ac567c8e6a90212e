// The import of a burst into a group-photo project with the real engine and
// its stand-in models, checked on the stored rows.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <cstring>
#include <functional>

#include "data/optimal_group_photo/ogp_baked_repository.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "ogp_import_engine.h"
#include "service/native/face_cluster_service.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/optimal_group_photo/import/ogp_image_import_service.h"
#include "service/optimal_group_photo/ogp_recluster_service.h"

namespace zv::ogp {
namespace {

using testing_engine::await;
using Kind = OgpImageImportOutcome::Kind;

// Gives each test a fresh project and real services. The helpers create photos, run an import to
// its end and read the database through a separate sqlite3 process, which sees committed data
// only.
class OgpImportServiceTest : public testing_engine::OgpImportProjectFixture {
 protected:
  void SetUp() override {
    OgpImportProjectFixture::SetUp();
    createProject(true);
    project_id_ = project_.id;
    projectPath_ = project_.path;
  }

  // The number is padded to two digits, so name order equals number order: photo(3) writes
  // IMG_03.jpg. The last argument repeats after eight photos, so photo(10) passes 2.
  QString photo(int i) {
    return testing_engine::writeGroupPhoto(photos_.path(), QStringLiteral("IMG_%1.jpg").arg(i, 2, 10, QLatin1Char('0')),
                                           i % 8);
  }
  // The upper bound is excluded: photos(0, 3) writes IMG_00 to IMG_02.
  QStringList photos(int from, int to) {
    QStringList out;
    for (int i = from; i < to; ++i) out << photo(i);
    return out;
  }
  OgpImageImportOutcome import(const QStringList& paths, OgpImageImportSession& session) {
    // The service is a local, which works because await hands back the finished outcome before the
    // function returns.
    OgpImageImportService service(project_id_, db(), engine_, faces_);
    return await(service.importPaths(paths, &session));
  }
  OgpImageImportOutcome import(const QStringList& paths) {
    // The progress is declared before the session that points to it, so it is destroyed after it.
    OgpImportProgressController progress;
    OgpImageImportSession session(&progress);
    return import(paths, session);
  }
  // What the sqlite3 program shows of the whole database.
  QString dump() {
    // The text covers schema and rows alike, so comparing two dumps finds a change in any table
    // without listing the tables.
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {dbPath(), QStringLiteral(".dump")});
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  QString sqliteCli(const QString& query) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {dbPath(), query});
    EXPECT_TRUE(p.waitForFinished(30000));
    // The trim removes the newline that sqlite3 prints after the row, so results compare equal to
    // plain strings such as "4".
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }

  qint64 project_id_ = 0;
  QString projectPath_;
  OptimalGroupPhotoService engine_;
  FaceClusterService faces_;
};

// Follows a mixed import from the outcome to the progress, the stored rows and the file on disk,
// then repeats it to check the duplicate filter.
TEST_F(OgpImportServiceTest, JpegsAndARawFileAreStoredWithTheRawWorkingJpegInTheCache) {
  QStringList paths = photos(0, 3);
  const QString raw = testing_engine::writeDng(photos_.path(), QStringLiteral("IMG_9.dng"));
  paths << raw;
  OgpImportProgressController progress;
  OgpImageImportSession session(&progress);
  const OgpImageImportOutcome outcome = import(paths, session);
  ASSERT_EQ(outcome.kind, Kind::success) << outcome.message.toStdString();
  // Three JPEGs and one RAW file; the RAW photo counts although its pixels come from a working
  // JPEG.
  EXPECT_EQ(outcome.importedCount, 4);
  // The transaction's phases reach the progress through the event loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return progress.phaseMessage() == QStringLiteral("导入完成"); }, 5000))
      << progress.phaseMessage().toStdString();
  // The dialog lists the RAW file under its own path.
  EXPECT_TRUE(progress.order().contains(raw));

  const QString stored = sqliteCli(
      QStringLiteral("SELECT path || '|' || source_path FROM ogp_images WHERE source_path IS NOT NULL AND source_path != ''"));
  const QStringList parts = stored.split(QLatin1Char('|'));
  // Two parts also prove that a single row has a source: a second row would bring another
  // separator and make three.
  ASSERT_EQ(parts.size(), 2) << stored.toStdString();
  EXPECT_EQ(parts[1], raw);
  QProcess sha;
  // The path is passed as $0, so the shell does not interpret its characters, and printf %s adds
  // no newline, which would change the digest. The first 16 hex digits go into the expected file
  // name.
  sha.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf %s \"$0\" | sha256sum"), raw});
  ASSERT_TRUE(sha.waitForFinished(10000));
  const QString digest = QString::fromLatin1(sha.readAllStandardOutput()).left(16);
  EXPECT_EQ(parts[0], projectPath_ + QStringLiteral("/cache/raw_") + digest + QStringLiteral(".jpg"));
  EXPECT_TRUE(QFileInfo(parts[0]).isFile());
  // The JPEGs have no source; all four have their size; faces are grouped.
  EXPECT_EQ(sqliteCli(QStringLiteral("SELECT COUNT(*) FROM ogp_images WHERE width IS NOT NULL")), QStringLiteral("4"));
  EXPECT_EQ(sqliteCli(QStringLiteral("SELECT is_clustered FROM ogp_projects")), QStringLiteral("1"));
  // A lower bound, so the test does not depend on the exact number of faces found in the three
  // JPEGs.
  EXPECT_GE(value(QStringLiteral("SELECT COUNT(*) FROM ogp_faces WHERE cluster_id IS NOT NULL")).toInt(), 6);

  // Given again, the RAW file and its working JPEG are both duplicates.
  const OgpImageImportOutcome again = import({raw, parts[0], paths[0]});
  // All three paths are dropped by the filter, so the batch is empty and the run stops before the
  // project is even read.
  EXPECT_EQ(again.kind, Kind::cancelled);
  EXPECT_EQ(again.duplicateCount, 3);
}

// Cancels at two different depths: while the engine still works, when nothing has been written,
// and inside the write, where the transaction has to roll back.
TEST_F(OgpImportServiceTest, ACancelDuringTheAnalysisOrInsideTheTransactionLeavesTheDatabaseAsItWas) {
  ASSERT_EQ(import(photos(0, 2)).kind, Kind::success);
  // Taken after a successful import, so there are rows that a faulty rollback could damage.
  const QString before = dump();
  {
    OgpImportProgressController progress;
    OgpImageImportSession session(&progress);
    QObject::connect(&progress, &OgpImportProgressController::changed, &progress, [&] {
      // Sixteen photos are imported and the abort comes once one is complete, so the cancel lands
      // in the middle of the batch. The second condition keeps later change signals from
      // cancelling again.
      if (progress.completedCount() >= 1 && !session.abortRequested()) {
        engine_.cancelImportTasks();
        session.requestAbort();
      }
    });
    const OgpImageImportOutcome outcome = import(photos(10, 26), session);
    EXPECT_EQ(outcome.kind, Kind::cancelled);
    EXPECT_EQ(dump(), before);
  }
  // The flag is raised from the checkpoint callback, so the cancel arrives at a known point of the
  // transaction and not by timing.
  for (const char* at : {"start", "eyes", "end"}) {
    SCOPED_TRACE(at);
    OgpImportProgressController progress;
    OgpImageImportSession session(&progress);
    auto flag = session.cancelFlag();
    session.onTransactionCheckpoint = [flag, at](const char* checkpoint) {
      // Compares the characters, because two equal literals need not share an address.
      if (std::strcmp(checkpoint, at) == 0) *flag = true;
    };
    // The same three names serve all rounds; they count as new each time because the round before
    // stored nothing.
    const OgpImageImportOutcome outcome = import(photos(30, 33), session);
    EXPECT_EQ(outcome.kind, Kind::cancelled);
    EXPECT_EQ(dump(), before);
  }
}

// Puts one replacement row through an incremental import, a full import and a regrouping, and
// compares its content after each.
TEST_F(OgpImportServiceTest, AnotherImportKeepsEveryColumnOfAnExpressionEditOnTheSameFace) {
  ASSERT_EQ(import(photos(0, 2)).kind, Kind::success);
  // An expression edit of a face of the first photo with a donor of the second.
  const QList<QVariant> ids = sql([](SqliteConnection& c) {
    // Ordering by x descending picks the rightmost face of each photo, which makes the choice of
    // target and donor repeatable.
    return QList<QVariant>{
        c.queryValue(QStringLiteral("SELECT f.id FROM ogp_faces f JOIN ogp_images i ON f.image_id = i.id "
                                    "WHERE i.path LIKE '%IMG_00.jpg' ORDER BY f.x DESC LIMIT 1")),
        c.queryValue(QStringLiteral("SELECT f.id FROM ogp_faces f JOIN ogp_images i ON f.image_id = i.id "
                                    "WHERE i.path LIKE '%IMG_01.jpg' ORDER BY f.x DESC LIMIT 1"))};
  });
  OgpUpsertArgs edit;
  edit.projectId = project_id_;
  edit.targetFaceId = ids[0].toLongLong();
  edit.sourceFaceId = ids[1].toLongLong();
  edit.weights.fusionMode = kOgpFusionExpression;
  edit.weights.expressionControlsJson = QStringLiteral("{\"smile\":12.5,\"crop_factor\":2.1}");
  edit.blendSeq = 7;
  sql([&](SqliteConnection& c) { OgpReplacementRepository::upsert(c, edit); });
  // Describes the pair by face positions and edit values, not by ids, so the comparison still
  // holds if a face row is replaced by one with a new id.
  const QString pairQuery = QStringLiteral(
      "SELECT t.x || ',' || t.y || '|' || s.x || '|' || r.fusion_mode || '|' || r.expression_controls_json || '|' || "
      "r.blend_seq FROM ogp_face_replacements r JOIN ogp_faces t ON r.target_face_id = t.id "
      "JOIN ogp_faces s ON r.source_face_id = s.id");
  const QString pair = value(pairQuery).toString();
  // Without this check, a join that finds nothing would compare empty with empty below and pass.
  ASSERT_FALSE(pair.isEmpty());

  // Incremental: the stored faces are reused.
  ASSERT_EQ(import(photos(2, 3)).kind, Kind::success);
  EXPECT_EQ(value(pairQuery).toString(), pair);
  // Catches a replacement that was stored twice, which comparing one queried value could miss.
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ogp_face_replacements")).toInt(), 1);
  // Full: one short feature makes every photo analysed again.
  exec(QStringLiteral("UPDATE ogp_faces SET feature = x'00' WHERE id = (SELECT MIN(id) FROM ogp_faces)"));
  ASSERT_EQ(import(photos(3, 4)).kind, Kind::success);
  EXPECT_EQ(value(pairQuery).toString(), pair);
  EXPECT_EQ(foreignKeyViolations(), 0);

  // Clustering the stored faces again keeps it too.
  QList<double> fractions;
  // The first callback answers the cancel question with false throughout; the second collects the
  // reported fractions, which have to start at 0.05 and end at 1.0.
  const bool reclustered = await(reclusterFromCachedFaces(
      db(), faces_, project_id_, {[] { return false; }, [&](double f, const QString&) { fractions << f; }}));
  EXPECT_TRUE(reclustered);
  EXPECT_EQ(value(pairQuery).toString(), pair);
  ASSERT_FALSE(fractions.isEmpty());
  EXPECT_DOUBLE_EQ(fractions.first(), 0.05);
  EXPECT_DOUBLE_EQ(fractions.last(), 1.0);
}

// Checks that baked faces keep their links to the original face and its cluster while imports and
// regrouping rework the cluster data.
TEST_F(OgpImportServiceTest, ABakedPhotoKeepsItsPersonsAcrossImportsAndRegrouping) {
  ASSERT_EQ(import(photos(0, 2)).kind, Kind::success);
  // The first photo baked: its faces found again on the baked file, each
  // linked to its anchor and person.
  const qint64 baked = value(QStringLiteral("SELECT id FROM ogp_images WHERE path LIKE '%IMG_00.jpg'")).toLongLong();
  sql([&](SqliteConnection& c) {
    OgpBakedImageRepository::upsert(c, 100, 2000, baked, projectPath_ + QStringLiteral("/.ogp_preview/baked.jpg"), 3000);
    const qint64 row = OgpBakedImageRepository::getByImageId(c, baked)->id;
    // Copies the photo's faces as baked ones, moved by 2 and 1 pixels but with the same feature
    // and cluster, so the links are known to be right at the start.
    c.execute(QStringLiteral("INSERT INTO ogp_baked_faces (baked_image_id, image_id, original_face_id, cluster_id, x, y, "
                             "width, height, confidence, feature) SELECT ?, image_id, id, cluster_id, x + 2, y + 1, width, "
                             "height, confidence, feature FROM ogp_faces WHERE image_id = ?"),
              {row, baked});
    return 0;
  });
  // Counts a baked face only if its original lies on the same photo and both have the same,
  // non-null cluster. A result equal to the number of baked faces means that no link is broken.
  const QString linked = QStringLiteral(
      "SELECT COUNT(*) FROM ogp_baked_faces b JOIN ogp_faces f ON b.original_face_id = f.id "
      "WHERE f.image_id = b.image_id AND b.cluster_id = f.cluster_id AND b.cluster_id IS NOT NULL");
  const int bakedFaces = value(QStringLiteral("SELECT COUNT(*) FROM ogp_baked_faces")).toInt();
  // Rules out a test that passes for lack of baked faces.
  ASSERT_GE(bakedFaces, 2);
  ASSERT_EQ(value(linked).toInt(), bakedFaces);
  // Every baked face still finds its person's faces on the other photos, as
  // the face flyout offers them and the one-click photo looks for them.
  auto donorsOfEveryBakedFace = [&] {
    return sql([&](SqliteConnection& c) {
      // An empty list would return true here; the row count checked beside each call excludes
      // that.
      for (const OgpFaceModel& f : OgpBakedFaceRepository::getFacesForImage(c, baked)) {
        if (!f.clusterId || OgpClusterRepository::getReplacementCandidates(c, *f.clusterId, baked, project_id_).isEmpty())
          return false;
      }
      return true;
    });
  };
  ASSERT_TRUE(donorsOfEveryBakedFace());

  // The steps run in this order on one project, each starting from the state the last one left, so
  // damage could also build up over them.
  const struct {
    const char* what;
    std::function<bool()> run;
  } steps[] = {
      {"an incremental import", [&] { return import(photos(2, 3)).kind == Kind::success; }},
      {"a full import", [&] {
         // Shortening one stored feature forces the full path; here it is the face with the
         // highest id.
         exec(QStringLiteral("UPDATE ogp_faces SET feature = x'00' WHERE id = (SELECT MAX(id) FROM ogp_faces)"));
         return import(photos(3, 4)).kind == Kind::success;
       }},
      {"grouping again", [&] {
         return await(reclusterFromCachedFaces(db(), faces_, project_id_, {[] { return false; }, {}}));
       }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // Stops the test on a failed step, since the checks below mean nothing if the step did not
    // run.
    ASSERT_TRUE(step.run());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ogp_baked_faces")).toInt(), bakedFaces);
    EXPECT_EQ(value(linked).toInt(), bakedFaces);
    EXPECT_TRUE(donorsOfEveryBakedFace());
    EXPECT_EQ(foreignKeyViolations(), 0);
  }
}

// Covers two failures that must leave a message for the user: a batch without faces and a project
// id that does not exist.
TEST_F(OgpImportServiceTest, PhotosWithoutAnyFaceFailWithTheExplanationAndStoreNothing) {
  const QString before = dump();
  const QString raw = testing_engine::writeDng(photos_.path(), QStringLiteral("IMG_9.dng"));
  // Alone, the DNG gives the clustering no face at all; together with JPEGs that have faces, the
  // same kind of file is stored.
  const OgpImageImportOutcome outcome = import({raw});
  EXPECT_EQ(outcome.kind, Kind::failed);
  EXPECT_EQ(outcome.message, QStringLiteral("照片中未检测到人脸，请使用含清晰正脸的照片"));
  EXPECT_EQ(dump(), before);
  // A missing project fails before anything runs.
  OgpImageImportService other(project_id_ + 100, db(), engine_, faces_);
  OgpImportProgressController progress;
  OgpImageImportSession session(&progress);
  // The photo is new to that id, so the batch is not empty. With an empty batch the run would end
  // as cancelled before looking up the project.
  const OgpImageImportOutcome missing = await(other.importPaths(photos(0, 1), &session));
  EXPECT_EQ(missing.kind, Kind::failed);
  EXPECT_EQ(missing.message, QStringLiteral("项目不存在"));
}

}  // namespace
}  // namespace zv::ogp
