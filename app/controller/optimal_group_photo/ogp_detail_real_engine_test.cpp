// The detail controller's edits with its own regeneration on the real
// engine and the stand-in models: face replace, undo, redo and restore, and
// the one-click best group photo over a burst with closed eyes painted in.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>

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

namespace zv::ogp {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;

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
  // A face of fusionFace's shape; no openness: its eyes are not analysed yet.
  qint64 addFusionFace(qint64 imageId, qint64 cluster, QPointF centre, float scale,
                       std::optional<double> openness = 0.95) {
    return sql([&](SqliteConnection& c) {
      const qint64 id = OgpClusterRepository::insertOgpFaceFromPipelineDetection(
          c, testing_support::fusionFace(float(centre.x()), float(centre.y()), scale), std::vector<float>(8, 0.5f),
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
  const QString replacedDump = testing::withoutIdCounters(dump());

  ASSERT_TRUE(awaitFuture(c->undo()));
  EXPECT_EQ(testing::withoutIdCounters(dump()), before);
  EXPECT_TRUE(savedFused(*c).isNull()) << "no edit left, no fused preview";

  ASSERT_TRUE(awaitFuture(c->redo()));
  EXPECT_EQ(testing::withoutIdCounters(dump()), replacedDump);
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

// Lines of a `.dump` but the rows the run keeps by design after an undo:
// the eye results it stored and the project's new cover.
QString ogpDumpBesideEyesAndCover(const QString& dump) {
  QStringList kept;
  for (const QString& line : testing::withoutIdCounters(dump).split(QLatin1Char('\n'))) {
    if (!line.startsWith(QStringLiteral("INSERT INTO ogp_faces ")) &&
        !line.startsWith(QStringLiteral("INSERT INTO ogp_projects ")))
      kept << line;
  }
  return kept.join(QLatin1Char('\n'));
}

TEST_F(OgpDetailRealEngineTest, OneClickGivesTheClosedEyedFaceOnTheBaseItsSiblingAndUndoRestoresStorage) {
  exec(QStringLiteral("UPDATE ogp_projects SET is_clustered = 1 WHERE id = ?"), {project_.id});
  const qint64 personA = addCluster(project_.id), personB = addCluster(project_.id);
  const QPointF seatA(400, 600), seatB(1200, 600);
  // Shot 1: A blinks. Shot 2: B blinks. They tie; the smaller id is the base.
  QList<qint64> shots, faceA, faceB;
  for (int i = 0; i < 2; ++i) {
    const QString path = testing_support::writeFusionGroupPhoto(
        project_.path + QStringLiteral("/IMG_%1.jpg").arg(i + 1), 1600, 1200, 0.9f, {{seatA, i == 0}, {seatB, i == 1}});
    shots << addImage(project_.id, path);
    faceA << addFusionFace(shots[i], personA, seatA, 0.9f, std::nullopt);
    faceB << addFusionFace(shots[i], personB, seatB, 0.9f, std::nullopt);
  }
  // An earlier replacement on the base, which the run replaces and undo brings back.
  sql([&](SqliteConnection& c) {
    OgpUpsertArgs args;
    args.projectId = project_.id;
    args.targetFaceId = faceB[0];
    args.sourceFaceId = faceB[1];
    args.weights.fusionMode = kOgpFusionDirect;
    OgpReplacementRepository::upsert(c, args);
  });
  const QString before = ogpDumpBesideEyesAndCover(dump());
  auto detail = openDetail(1600, 1200);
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

  ASSERT_TRUE(awaitFuture(run.runAutoBestGroup({})));
  ASSERT_FALSE(notices_.isEmpty());
  EXPECT_EQ(notices_.last().text, QStringLiteral("已对底图应用一键合成"));
  EXPECT_EQ(tracked, (QStringList{QStringLiteral("optimal_group_photo_task_start:-1"),
                                  QStringLiteral("optimal_group_photo_task_finish:1")}));
  EXPECT_EQ(value(QStringLiteral("SELECT has_closed_eye FROM ogp_faces WHERE id = ?"), {faceA[0]}).toInt(), 1);
  EXPECT_EQ(value(QStringLiteral("SELECT has_closed_eye FROM ogp_faces WHERE id = ?"), {faceA[1]}).toInt(), 0);
  EXPECT_EQ(value(QStringLiteral("SELECT group_concat(target_face_id || '<' || source_face_id) FROM ogp_face_replacements")).toString(),
            QStringLiteral("%1<%2").arg(faceA[0]).arg(faceA[1]));
  EXPECT_EQ(value(QStringLiteral("SELECT primary_image_id FROM ogp_projects")).toLongLong(), shots[0]);
  // A's eyes on the base now come from shot 2: no longer blue.
  const QPoint eyeA(int(seatA.x() - 60 * 0.9), int(seatA.y() - 36 * 0.9));
  const QImage fused = savedFused(*detail, shots[0]);
  ASSERT_FALSE(fused.isNull()) << "the base's fused_<id>.jpg";
  EXPECT_LT(qBlue(fused.pixel(eyeA)), qRed(fused.pixel(eyeA)));

  ASSERT_TRUE(awaitFuture(detail->undo()));
  EXPECT_EQ(ogpDumpBesideEyesAndCover(dump()), before);
  const QImage undone = savedFused(*detail, shots[0]);
  ASSERT_FALSE(undone.isNull()) << "the earlier replacement is composed again";
  EXPECT_GT(qBlue(undone.pixel(eyeA)), qRed(undone.pixel(eyeA)));
}

}  // namespace
}  // namespace zv::ogp
