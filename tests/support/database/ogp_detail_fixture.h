// A group-photo project on a temporary database with a detail controller
// whose engine-side collaborators are recorded fakes: regeneration, the
// loading overlay, notices, model readiness and the modifier keys (the
// regeneration can be the controller's own instead, or made to fail).
#pragma once

#include <QFile>
#include <QProcess>

#include <memory>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "database/ogp_db_fixture.h"
#include "service/native/face_cluster_service.h"
#include "service/native/ogp_face_edit_previews.h"
#include "service/native/optimal_group_photo_service.h"
#include "utils/data_errors.h"
#include "utils/event_bus.h"

namespace zv::ogp::testing {

// A `.dump` without the id counters: ids are never reused, so the sequence
// table keeps counting while every other line must come back.
inline QString withoutIdCounters(const QString& dump) {
  QStringList kept;
  for (const QString& line : dump.split(QLatin1Char('\n')))
    if (!line.contains(QStringLiteral("sqlite_sequence"))) kept << line;
  return kept.join(QLatin1Char('\n'));
}

class OgpQuietGroupPhoto : public OptimalGroupPhotoService {
 public:
  QFuture<void> warmupImportModels() override { return QtFuture::makeReadyFuture(); }
  QFuture<void> warmPreviewBase(const QString&) override { return QtFuture::makeReadyFuture(); }
  QFuture<void> clearPreviewBaseCache() override { return QtFuture::makeReadyFuture(); }
};

class OgpDetailFixture : public OgpDbFixture {
 protected:
  void SetUp() override {
    OgpDbFixture::SetUp();
    project_ = createStoredProject();
    for (const char* name : {events::kOgpProjectUpdated, events::kOgpProjectCoverUpdated, events::kOgpImagesDeleted}) {
      const QString event = QString::fromLatin1(name);
      handles_ << qMakePair(event, bus().on(event, [this, event](const std::any&) { events_ << event; }));
    }
  }
  void TearDown() override {
    for (const auto& [name, handle] : handles_) bus().off(name, handle);
    OgpDbFixture::TearDown();
  }

  std::unique_ptr<OgpProjectDetailController> openDetail(int width = 1000, int height = 1000,
                                                        std::shared_ptr<OgpFaceEditPreviews> previews = {}) {
    OgpDetailServices s;
    s.facePreviews = std::move(previews);
    s.database = &db();
    s.groupPhoto = std::make_shared<OgpQuietGroupPhoto>();
    s.faces = std::make_shared<FaceClusterService>();
    s.imageDimensions = [width, height](const QString&) {
      return QtFuture::makeReadyFuture(bridge::ImageDimensions{quint32(width), quint32(height)});
    };
    s.showNotice = [this](const OgpNotice& n) { notices_ << n; };
    if (recordRegeneration_) {
      s.regenerateFusedPreview = [this](qint64 id, std::function<void(const QString&)> progress) -> QFuture<void> {
        regenerated_ << id;
        if (progress) progress(QStringLiteral("合成中"));
        if (failingRegenerations_ > 0) {
          --failingRegenerations_;
          return QtFuture::makeExceptionalFuture(std::make_exception_ptr(StateError(QStringLiteral("合成失败"))));
        }
        return QtFuture::makeReadyFuture();
      };
    }
    s.acquireLoadingOverlay = [this] {
      ++overlays_;
      return std::pair<std::function<void(const QString&)>, std::function<void()>>{
          [this](const QString& m) { overlayMessages_ << m; }, [this] { ++released_; }};
    };
    s.basicModelsReady = [this] { return modelsReady_; };
    s.waitPackReady = [this](const QString&) {
      return packFailure_.isEmpty()
                 ? QtFuture::makeReadyFuture()
                 : QtFuture::makeExceptionalFuture(std::make_exception_ptr(StateError(packFailure_)));
    };
    s.aiInpaintEnabled = [this] { return aiInpaintEnabled_; };
    s.keyboardModifiers = [this] { return modifiers_; };
    auto c = std::make_unique<OgpProjectDetailController>(project_, s);
    EXPECT_TRUE(zv::testing_support::awaitFuture(c->initData()));
    return c;
  }

  // A photo file in the project folder and its row.
  qint64 addPhoto(const QString& name = QStringLiteral("IMG_1.jpg")) {
    const QString path = project_.path + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return addImage(project_.id, path);
  }
  // A face with its five key points: eyes 40 apart, nose and mouth below.
  qint64 addKeyPointFace(qint64 imageId, std::optional<qint64> cluster = {}, double cx = 120, double cy = 120) {
    const qint64 id = addFace(imageId, cluster);
    exec(QStringLiteral("UPDATE ogp_faces SET x = ?, y = ?, width = 60, height = 70, left_eye_x = ?, left_eye_y = ?, "
                        "right_eye_x = ?, right_eye_y = ?, nose_x = ?, nose_y = ?, left_mouth_x = ?, left_mouth_y = ?, "
                        "right_mouth_x = ?, right_mouth_y = ? WHERE id = ?"),
         {cx - 30, cy - 30, cx - 20, cy - 20, cx + 20, cy - 20, cx, cy, cx - 15, cy + 20, cx + 15, cy + 20, id});
    return id;
  }
  // `sqlite3 .dump` of the database, as its users would read it.
  QString dump() {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {dbPath(), QStringLiteral(".dump")});
    EXPECT_TRUE(p.waitForFinished());
    return QString::fromUtf8(p.readAllStandardOutput());
  }

  OgpProject project_;
  QList<OgpNotice> notices_;
  QList<qint64> regenerated_;
  // Off: the controller's own regeneration runs on the real engine.
  bool recordRegeneration_ = true;
  // The next this many recorded regenerations fail with "合成失败".
  int failingRegenerations_ = 0;
  QStringList events_;
  QStringList overlayMessages_;
  int overlays_ = 0, released_ = 0;
  bool modelsReady_ = true;
  bool aiInpaintEnabled_ = false;
  QString packFailure_;
  Qt::KeyboardModifiers modifiers_ = Qt::NoModifier;
  QList<QPair<QString, EventBus::Handle>> handles_;
};

}  // namespace zv::ogp::testing
