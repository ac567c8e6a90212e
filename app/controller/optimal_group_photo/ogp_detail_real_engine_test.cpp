// The detail controller's face edits with its own regeneration on the real
// engine and the stand-in models: replace, undo, redo and restore.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>

#include "data/optimal_group_photo/ogp_cluster_repository.h"
#include "database/ogp_detail_fixture.h"
#include "engine_call_waits.h"
#include "ogp_fusion_photos.h"
#include "service/native/engine_lib.h"
#include "service/native/system_operations.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"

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

class OgpFaceEditRealEngineTest : public testing::OgpDetailFixture {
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
    cluster_ = addCluster(project_.id);
    photo_ = addFusionPhoto(QStringLiteral("IMG_1.jpg"), false);
    donorPhoto_ = addFusionPhoto(QStringLiteral("IMG_2.jpg"), true);
    targetId_ = addFusionFace(photo_, {800, 600}, 1.6f);
    donorId_ = addFusionFace(donorPhoto_, {800, 600}, 1.6f);
  }
  qint64 addFusionPhoto(const QString& name, bool striped) {
    const QString path = testing_support::writeFusionPhoto(project_.path + QLatin1Char('/') + name, 1600, 1200,
                                                           QColor(170, 120, 90), 1.6f, striped);
    return addImage(project_.id, path);
  }
  qint64 addFusionFace(qint64 imageId, QPointF centre, float scale) {
    return sql([&](SqliteConnection& c) {
      const qint64 id = OgpClusterRepository::insertOgpFaceFromPipelineDetection(
          c, testing_support::fusionFace(float(centre.x()), float(centre.y()), scale), std::vector<float>(8, 0.5f),
          false, imageId, 0.95);
      c.execute(QStringLiteral("UPDATE ogp_faces SET cluster_id = ? WHERE id = ?"), {cluster_, id});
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
  QImage savedFused(OgpProjectDetailController& c) {
    EXPECT_TRUE(awaitFuture(c.fusedPreviews().waitJpegWrite(photo_)));
    return QImage(ogpFusedPreviewPath(project_.path, photo_));
  }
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

}  // namespace
}  // namespace zv::ogp
