// The face flyout on a real detail controller over a temporary database: a
// shown page window, a target face with a sibling on another photo, and
// scripted engine-side crops whose answers the test gives when it chooses.
#pragma once

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPromise>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

#include "database/ogp_detail_fixture.h"
#include "future_wait.h"
#include "page/optimal_group_photo/flyout/ogp_face_flyout.h"
#include "page/optimal_group_photo/flyout/ogp_face_flyout_open.h"
#include "storage/app_storage.h"
#include "jpeg_bytes.h"
#include "widget_probe.h"

namespace zv::ogp::testing {

// A small JPEG filled with `color`.
inline QByteArray ogpFlyoutTestJpeg(QColor color, int side = 48) {
  return zv::testing_support::flatJpegBytes(QSize(side, side), color, 90);
}

// Records every crop asked of the engine. With `answerAtOnce` each is
// answered by a JPEG whose colour tells the calls apart; otherwise the test
// answers or fails each call itself.
class OgpScriptedFaceEditPreviews : public OgpFaceEditPreviews {
 public:
  struct Call {
    bool edited = false;  // the expression model's crop, not the plain one
    double cropFactor = 0;
    bridge::OgpExpressionControls controls;
    double sharpen = 0;
    std::shared_ptr<QPromise<QByteArray>> promise;
  };

  QFuture<bool> warmLpLandmarks(const bridge::FaceDetection&, const QString&, bool) override {
    ++warmups;
    return QtFuture::makeReadyFuture(keepsPixels);
  }
  QFuture<QByteArray> sourceCropPreview(const QString&, const bridge::FaceDetection&, double cropFactor) override {
    Call c;
    c.cropFactor = cropFactor;
    return record(c);
  }
  QFuture<QByteArray> cropPreview(const QString&, const bridge::FaceDetection&,
                                  const bridge::OgpExpressionControls& controls, double sharpen) override {
    Call c;
    c.edited = true;
    c.controls = controls;
    c.cropFactor = controls.cropFactor;
    c.sharpen = sharpen;
    return record(c);
  }

  void answer(int index, const QByteArray& bytes) {
    calls[index].promise->addResult(bytes);
    calls[index].promise->finish();
  }
  void fail(int index, const QString& text) {
    calls[index].promise->setException(std::make_exception_ptr(StateError(text)));
    calls[index].promise->finish();
  }
  // The colour of the picture an at-once answer to call `index` has.
  static QColor colorOf(int index) { return QColor::fromHsv((index * 67) % 360, 200, 220); }

  bool answerAtOnce = true;
  // What the warm-ups report of the expression model.
  bool keepsPixels = false;
  QList<Call> calls;
  int warmups = 0;

 private:
  QFuture<QByteArray> record(Call c) {
    c.promise = std::make_shared<QPromise<QByteArray>>();
    c.promise->start();
    QFuture<QByteArray> f = c.promise->future();
    calls << c;
    if (answerAtOnce) answer(int(calls.size()) - 1, ogpFlyoutTestJpeg(colorOf(int(calls.size()) - 1)));
    return f;
  }
};

class OgpFlyoutFixture : public OgpDetailFixture {
 protected:
  void SetUp() override {
    OgpDetailFixture::SetUp();
    ASSERT_TRUE(storage_.isValid());
    setAppStorageFolderOverride(storage_.path());
    initAppStorage();
    cluster_ = addCluster(project_.id);
    photo_ = addPhoto(QStringLiteral("IMG_1.jpg"));
    donorPhoto_ = addPhoto(QStringLiteral("IMG_2.jpg"));
    exec(QStringLiteral("UPDATE ogp_images SET width = 1000, height = 1000"));
    targetId_ = addKeyPointFace(photo_, cluster_);
    donorId_ = addKeyPointFace(donorPhoto_, cluster_, 500, 500);
    page_ = std::make_unique<QWidget>();
    page_->resize(1200, 800);
    page_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
  }
  void TearDown() override {
    page_.reset();
    controller_.reset();
    zv::testing_support::processPendingEvents();
    releaseAppStorageForReset();
    setAppStorageFolderOverride(QString());
    OgpDetailFixture::TearDown();
  }

  // A stored replacement of the target before the controller opens.
  void storeReplacement(qint64 sourceFaceId, const OgpReplacementWeights& weights) {
    sql([&](SqliteConnection& c) {
      OgpUpsertArgs args;
      args.projectId = project_.id;
      args.targetFaceId = targetId_;
      args.sourceFaceId = sourceFaceId;
      args.weights = weights;
      OgpReplacementRepository::upsert(c, args);
    });
  }
  OgpProjectDetailController& controller() {
    if (!controller_) controller_ = openDetail(photoWidth_, photoHeight_, previews_);
    return *controller_;
  }
  OgpFaceModel faceOn(qint64 imageId, qint64 faceId) {
    for (const OgpFaceModel& f : zv::testing_support::awaitResult(controller().facesOnImage(imageId)))
      if (f.id == faceId) return f;
    ADD_FAILURE() << "no face " << faceId;
    return {};
  }
  // Taps the target face and waits for the flyout; null when none opened.
  OgpFaceFlyout* openFlyout() {
    const OgpFaceModel target = faceOn(photo_, targetId_);
    EXPECT_TRUE(zv::testing_support::awaitFuture(
        openOgpFaceFlyout(page_.get(), &controller(), target, page_->mapToGlobal(QPoint(40, 40)))));
    return page_->findChild<OgpFaceFlyout*>();
  }
  std::optional<OgpReplacementPair> storedPair() {
    return sql([&](SqliteConnection& c) { return OgpReplacementRepository::pairForTarget(c, targetId_, {}); });
  }

  QTemporaryDir storage_;
  std::shared_ptr<OgpScriptedFaceEditPreviews> previews_ = std::make_shared<OgpScriptedFaceEditPreviews>();
  std::unique_ptr<OgpProjectDetailController> controller_;
  std::unique_ptr<QWidget> page_;
  // The photos' pixel size as the engine reports it.
  int photoWidth_ = 1000, photoHeight_ = 1000;
  qint64 cluster_ = 0, photo_ = 0, donorPhoto_ = 0, targetId_ = 0, donorId_ = 0;
};

}  // namespace zv::ogp::testing
