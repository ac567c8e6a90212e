// The detail controller's face edits with its own regeneration on the real
// engine and the stand-in models: replace, undo, redo and restore, and the
// one-click best group photo over a burst with closed eyes painted in.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "controller/optimal_group_photo/ogp_auto_best_group_run.h"
#include "controller/optimal_group_photo/ogp_detail_eye_check.h"
#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "database/ogp_detail_fixture.h"
#include "engine_call_waits.h"
#include "ogp_fusion_photos.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "service/tracking/tracking_service.h"
#include "tool_output.h"

namespace zv::ogp {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;

// A redo writes the replacement row anew: it gets the next id, which nothing
// refers to, and the time of that write. Every other column must come back.
QString ogpDumpBesideReplacementIdAndTime(const QString& dump) {
  static const QRegularExpression row(QStringLiteral(R"(^(INSERT INTO ogp_face_replacements VALUES\()\d+(,.*,)\d+(\);)$)"),
                                      QRegularExpression::MultilineOption);
  return QString(testing::withoutIdCounters(dump)).replace(row, QStringLiteral("\\1#\\2#\\3"));
}

class OgpDetailRealEngineTest : public testing::OgpDetailFixture {
 protected:
  static void SetUpTestSuite() {
    if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
    for (const char* id : {"landmark_106", "eye_classifier", "face_mesh"}) {
      testing_engine::await(loadModel(QString::fromLatin1(id),
                                      testing_support::fusionModelsDir() + QStringLiteral("/%1.onnx").arg(QLatin1String(id)),
                                      QString()));
    }
  }
  void SetUp() override {
    OgpDetailFixture::SetUp();
    recordRegeneration_ = false;
  }
  // A face of fusionFace's shape, upright by its stored head pose.
  qint64 addFusionFace(qint64 imageId, qint64 cluster, QPointF centre, float scale,
                       std::optional<double> openness = 0.95) {
    bridge::FaceDetection d = testing_support::fusionFace(float(centre.x()), float(centre.y()), scale);
    d.headPitchDeg = 0;
    d.headYawDeg = 0;
    d.headRollDeg = 0;
    return sql([&](SqliteConnection& c) {
      const qint64 id = OgpClusterRepository::insertOgpFaceFromPipelineDetection(c, d, std::vector<float>(8, 0.5f),
                                                                                 false, imageId, openness);
      c.execute(QStringLiteral("UPDATE ogp_faces SET cluster_id = ? WHERE id = ?"), {cluster, id});
      return id;
    });
  }
  OgpFaceModel faceById(OgpProjectDetailController& c, qint64 imageId, qint64 faceId) {
    for (const OgpFaceModel& f : awaitResult(c.facesOnImage(imageId)))
      if (f.id == faceId) return f;
    ADD_FAILURE() << "no face " << faceId;
    return {};
  }
  // The saved preview once its background write ended, or a null image.
  QImage savedFused(OgpProjectDetailController& c, qint64 imageId) {
    EXPECT_TRUE(awaitFuture(c.fusedPreviews().waitJpegWrite(imageId)));
    return QImage(ogpFusedPreviewPath(project_.path, imageId));
  }
};

class OgpFaceEditRealEngineTest : public OgpDetailRealEngineTest {
 protected:
  void SetUp() override {
    OgpDetailRealEngineTest::SetUp();
    cluster_ = addCluster(project_.id);
    photo_ = addFusionPhoto(QStringLiteral("IMG_1.jpg"), false);
    donorPhoto_ = addFusionPhoto(QStringLiteral("IMG_2.jpg"), true);
    targetId_ = addFusionFace(photo_, cluster_, {800, 600}, 1.6f);
    donorId_ = addFusionFace(donorPhoto_, cluster_, {800, 600}, 1.6f);
  }
  qint64 addFusionPhoto(const QString& name, bool striped) {
    const QString path = testing_support::writeFusionPhoto(project_.path + QLatin1Char('/') + name, 1600, 1200,
                                                           QColor(170, 120, 90), 1.6f, striped);
    return addImage(project_.id, path);
  }
  QImage savedFused(OgpProjectDetailController& c) { return OgpDetailRealEngineTest::savedFused(c, photo_); }
  qint64 cluster_ = 0, photo_ = 0, donorPhoto_ = 0, targetId_ = 0, donorId_ = 0;
};

TEST_F(OgpFaceEditRealEngineTest, ReplaceUndoRedoAndRestoreComposeThePhotoAndLeaveTheDatabaseAsBefore) {
  auto c = openDetail(1600, 1200);
  const OgpFaceModel target = faceById(*c, photo_, targetId_);
  const OgpFaceModel donor = faceById(*c, donorPhoto_, donorId_);
  const QString before = testing::withoutIdCounters(dump());
  // The donor's first cheek band, absent from the target.
  const QPoint band(800, 588);
  OgpFaceReplaceChoice direct;
  direct.fusionMode = kOgpFusionDirect;

  ASSERT_TRUE(awaitResult(c->applyFaceReplace(target, donor, {}, direct)));
  EXPECT_EQ(notices_.last().text, QStringLiteral("已替换人脸"));
  const QImage replaced = savedFused(*c);
  ASSERT_FALSE(replaced.isNull()) << "fused_<id>.jpg written";
  EXPECT_EQ(replaced.size(), QSize(1600, 1200));
  EXPECT_LT(qRed(replaced.pixel(band)), 150) << "the donor's band is composed in";
  EXPECT_TRUE(c->fusedPreviewRgbaFor(photo_).has_value());
  const QString replacedDump = ogpDumpBesideReplacementIdAndTime(dump());
  ASSERT_TRUE(replacedDump.contains(QStringLiteral("INSERT INTO ogp_face_replacements VALUES(#,"))) << "the row, masked";

  ASSERT_TRUE(awaitFuture(c->undo()));
  EXPECT_EQ(testing::withoutIdCounters(dump()), before);
  EXPECT_TRUE(savedFused(*c).isNull()) << "no edit left, no fused preview";

  ASSERT_TRUE(awaitFuture(c->redo()));
  EXPECT_EQ(ogpDumpBesideReplacementIdAndTime(dump()), replacedDump);
  const QImage redone = savedFused(*c);
  ASSERT_FALSE(redone.isNull());
  EXPECT_LT(qRed(redone.pixel(band)), 150);

  ASSERT_TRUE(awaitFuture(c->restoreFaceReplacement({}, photo_, targetId_)));
  EXPECT_EQ(notices_.last().text, QStringLiteral("已还原"));
  EXPECT_EQ(testing::withoutIdCounters(dump()), before);
  EXPECT_TRUE(savedFused(*c).isNull());
  for (const OgpNotice& n : notices_) EXPECT_NE(n.severity, OgpNotice::Severity::error) << n.text.toStdString();
  EXPECT_EQ(released_, overlays_);
}

// `.dump` of a copy of the database with what an undo keeps by design put
// back as it was before the run: the eye results it stored on the faces and
// the project's cover with its write time.
QString ogpDumpWithEyesAndCoverAsBefore(const QString& dbPath, qint64 projectUpdatedAt) {
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("copy.db"));
  int code = -1;
  testing_support::toolOutput(QStringLiteral("sqlite3"), {dbPath, QStringLiteral(".backup '%1'").arg(copy)}, &code);
  EXPECT_EQ(code, 0) << "backup of " << dbPath.toStdString();
  testing_support::toolOutput(
      QStringLiteral("sqlite3"),
      {copy, QStringLiteral("UPDATE ogp_faces SET has_closed_eye = 0, min_eye_open_prob = NULL; "
                            "UPDATE ogp_projects SET primary_image_id = NULL, updated_at = %1;")
                 .arg(projectUpdatedAt)},
      &code);
  EXPECT_EQ(code, 0);
  return testing::withoutIdCounters(testing_support::toolOutput(QStringLiteral("sqlite3"), {copy, QStringLiteral(".dump")}));
}

TEST_F(OgpDetailRealEngineTest, OneClickGivesTheClosedEyedFaceOnTheBaseItsSiblingAndUndoRestoresTheDump) {
  exec(QStringLiteral("UPDATE ogp_projects SET is_clustered = 1 WHERE id = ?"), {project_.id});
  const qint64 personA = addCluster(project_.id), personB = addCluster(project_.id);
  const QPointF seatA(400, 600), seatB(1200, 600);
  const float scale = 0.9f;
  // Shot 1: A's eyes closed. Shot 2: B's. They tie on marks and scores, so
  // the smaller id is the base. No face has been eye-checked yet.
  QList<qint64> shots, faceA, faceB;
  for (int i = 0; i < 2; ++i) {
    const QString path = testing_support::writeFusionGroupPhoto(
        project_.path + QStringLiteral("/IMG_%1.jpg").arg(i + 1), 1600, 1200, scale, {{seatA, i == 0}, {seatB, i == 1}});
    shots << addImage(project_.id, path);
    faceA << addFusionFace(shots[i], personA, seatA, scale, std::nullopt);
    faceB << addFusionFace(shots[i], personB, seatB, scale, std::nullopt);
  }
  // An earlier replacement on the base, which the run drops and undo brings back.
  sql([&](SqliteConnection& c) {
    OgpUpsertArgs args;
    args.projectId = project_.id;
    args.targetFaceId = faceB[0];
    args.sourceFaceId = faceB[1];
    args.weights.fusionMode = kOgpFusionDirect;
    OgpReplacementRepository::upsert(c, args);
  });
  auto detail = openDetail(1600, 1200);
  const qint64 updatedAt = value(QStringLiteral("SELECT updated_at FROM ogp_projects")).toLongLong();
  const QString before = testing::withoutIdCounters(dump());
  ASSERT_EQ(ogpDumpWithEyesAndCoverAsBefore(dbPath(), updatedAt).toStdString(), before.trimmed().toStdString())
      << "the copy is faithful";
  OgpEyeCheckServices e;
  e.basicModelsReady = [] { return true; };
  e.showNotice = [this](const OgpNotice& n) { notices_ << n; };
  OgpDetailEyeCheck eyes(*detail, e);
  OgpAutoBestServices a;
  a.basicModelsReady = [] { return true; };
  a.showNotice = e.showNotice;
  QStringList tracked;
  a.track = [&tracked](const QString& event, const TrackOptions& o) {
    tracked << event + QLatin1Char(':') + QString::number(o.result.value_or(-1));
  };
  OgpAutoBestGroupRun run(*detail, eyes, a);

  ASSERT_TRUE(awaitFuture(run.runAutoBestGroup({}), 120000));
  ASSERT_FALSE(notices_.isEmpty());
  EXPECT_EQ(notices_.last().text, QStringLiteral("已对底图应用一键合成"));
  EXPECT_EQ(tracked, (QStringList{QStringLiteral("optimal_group_photo_task_start:-1"),
                                  QStringLiteral("optimal_group_photo_task_finish:1")}));
  // The engine judged every face: only the blue ones are closed.
  EXPECT_EQ(value(QStringLiteral("SELECT group_concat(id || ':' || has_closed_eye || ':' || (min_eye_open_prob < 0.5), ' ') "
                                 "FROM (SELECT * FROM ogp_faces ORDER BY id)"))
                .toString(),
            QStringLiteral("%1:1:1 %2:0:0 %3:0:0 %4:1:1").arg(faceA[0]).arg(faceB[0]).arg(faceA[1]).arg(faceB[1]));
  EXPECT_EQ(value(QStringLiteral("SELECT group_concat(target_face_id || '<' || source_face_id || ':' || fusion_mode) "
                                 "FROM ogp_face_replacements"))
                .toString(),
            QStringLiteral("%1<%2:%3").arg(faceA[0]).arg(faceA[1]).arg(kOgpFusionDirect));
  EXPECT_EQ(value(QStringLiteral("SELECT primary_image_id FROM ogp_projects")).toLongLong(), shots[0]);
  // A's face on the base's preview now comes from shot 2: skin, no longer
  // blue, below the eye where the eye check looked.
  const auto cheek = [scale](QPointF seat) { return QPoint(int(seat.x() - 60 * scale), int(seat.y() + 20 * scale)); };
  const QImage fused = savedFused(*detail, shots[0]);
  ASSERT_FALSE(fused.isNull()) << "the base's fused_<id>.jpg";
  EXPECT_GT(qRed(fused.pixel(cheek(seatA))), qBlue(fused.pixel(cheek(seatA))) + 40);

  ASSERT_TRUE(detail->canUndo());
  ASSERT_TRUE(awaitFuture(detail->undo()));
  // Undo writes the earlier row back as a new row, with the next id and the
  // time of that write; every other column and every other row must match.
  EXPECT_EQ(ogpDumpBesideReplacementIdAndTime(ogpDumpWithEyesAndCoverAsBefore(dbPath(), updatedAt)).toStdString(),
            ogpDumpBesideReplacementIdAndTime(before.trimmed()).toStdString());
  // The earlier replacement is composed again: B's face from shot 2, where
  // it is blue, and A's own blue face.
  const QImage undone = savedFused(*detail, shots[0]);
  ASSERT_FALSE(undone.isNull());
  for (const QPointF& seat : {seatA, seatB}) EXPECT_GT(qBlue(undone.pixel(cheek(seat))), qRed(undone.pixel(cheek(seat))) + 40);
  for (const OgpNotice& n : notices_) EXPECT_NE(n.severity, OgpNotice::Severity::error) << n.text.toStdString();
}

}  // namespace
}  // namespace zv::ogp
