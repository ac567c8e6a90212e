// The hand-drawn box of the roster on real group photos with the real face
// detector and recognition models the set-up makes: a face the first search
// missed is found inside a tight box and inside a larger one that reaches a
// neighbour, and only that face is added; a hand-made naming workbook of heads
// cut tight to the face binds every name.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "controller/group_photo_roster/gpr_id_matching.h"

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "database/gpr_db_fixture.h"
#include "roster/gpr_stand_in_engine.h"

namespace zv {
namespace {

using testing_support::awaitFuture;
using testing_support::settle;

const QString kRealModels = QStringLiteral(ZV_REAL_MODELS_DIR);

bool haveRealModels() {
  return QFileInfo::exists(kRealModels + QStringLiteral("/face_detection.onnx")) &&
         QFileInfo::exists(kRealModels + QStringLiteral("/face_recognition.onnx")) &&
         QFileInfo::exists(kRealModels + QStringLiteral("/photos/sample5.jpg"));
}

// The engine keeps the first detector it loads, so this suite needs a
// process whose engine nothing else bound (ctest runs each test alone).
class GprRegionFacesOnRealModels : public testing_support::GprDbFixture {
 protected:
  static void SetUpTestSuite() {
    fresh_engine_ = !EngineLib::instance().isBound();
    if (!haveRealModels() || !fresh_engine_) return;
    ASSERT_TRUE(awaitFuture(initEngineLib(QStringLiteral(ZV_BIN_DIR)), 60000));
    for (const char* id : {"face_detection", "face_recognition"}) {
      ASSERT_TRUE(awaitFuture(loadModel(QString::fromLatin1(id),
                                        kRealModels + QStringLiteral("/%1.onnx").arg(QLatin1String(id)), QString()),
                              60000));
    }
    // The made quality model where the set-up made one, as the program
    // runs; else the stand-in's, below the sure detections' exemption.
    QString quality = kRealModels + QStringLiteral("/face_quality.onnx");
    if (!QFileInfo::exists(quality)) {
      ASSERT_FALSE(testing_support::gprStandInModels().isEmpty());
      quality = testing_support::gprStandInModels() + QStringLiteral("/face_quality.onnx");
    }
    ASSERT_TRUE(awaitFuture(loadModel(QStringLiteral("face_quality"), quality, QString()), 60000));
  }
  void SetUp() override {
    if (!haveRealModels()) GTEST_SKIP() << "the set-up made no real face models (offline?): run scripts/deps.sh";
    if (!fresh_engine_) GTEST_SKIP() << "another suite of this process loaded the engine's models first";
    GprDbFixture::SetUp();
  }
  static inline bool fresh_engine_ = false;
};

// Face centres (between the eyes and the mouth) of the six group photos.
struct FramedFace {
  QPointF centre;
  bool largerBoxToo = true;
};
struct GroupPhoto {
  const char* file;
  QSize size;
  QList<FramedFace> faces;
};
const QList<GroupPhoto> kGroupPhotos = {
    {"sample1.jpg", {1920, 1280}, {{{518, 500}}, {{940, 561}}, {{1567, 345}}}},
    {"sample2.jpg", {1920, 1367}, {{{1556, 288}}, {{990, 358}}, {{461, 298}}}},
    {"sample3.jpg", {1920, 1350}, {{{693, 487}}, {{1186, 377}}, {{1585, 458}}}},
    // Framed at twice its size against the photo's left edge, this face is
    // not found yet in any cut.
    {"sample4.jpg", {1920, 1448}, {{{758, 211}}, {{1080, 322}}, {{1366, 286}}, {{327, 339}}}},
    {"sample5.jpg", {1920, 1398}, {{{858, 243}}, {{1200, 346}}, {{1528, 544}}, {{680, 562}}, {{480, 1044}}}},
    {"sample6.jpg", {1920, 1537}, {{{356, 647}}, {{1593, 430}}, {{783, 501}}, {{1265, 464}}}},
};

// Each face of each photo, left out of the list as a missed face and framed
// by hand twice: tightly (the side of the box its neighbours have) and
// generously (twice that, reaching towards a neighbour).
TEST_F(GprRegionFacesOnRealModels, AMissedFaceIsFoundInATightAndALargerBoxAndOnlyItIsAdded) {
  int tried = 0;
  for (const GroupPhoto& g : kGroupPhotos) {
    const qint64 project = addProject(QString::fromLatin1(g.file));
    exec("INSERT INTO gpr_group_image (project_id, stored_path, width, height, created_at) VALUES (?, ?, ?, ?, 1)",
         {project, kRealModels + QStringLiteral("/photos/") + QString::fromLatin1(g.file), g.size.width(), g.size.height()});
    GprDetailServices services;
    services.database = &db();
    services.enginesReady = [] { return true; };
    services.dialogSettleMs = 0;
    GprProjectDetailController c(GprProject{project, "p", {}, "/nowhere"}, services);
    QList<GprNotice> notices;
    QObject::connect(&c, &GprProjectDetailController::notice, [&](const GprNotice& n) { notices.push_back(n); });
    const QFuture<std::pair<bool, int>> run = c.detectGroupFacesAndPersist(0.93, 0.06);
    ASSERT_TRUE(awaitFuture(run, 120000));
    settle(c.refreshAll());
    double side = 0;
    for (const GprGroupFace& f : c.groupFaces()) side = std::max(side, std::max(f.width, f.height));
    ASSERT_GT(side, 0) << g.file;
    for (const FramedFace& face : g.faces) {
      const QPointF centre = face.centre;
      for (double grow : {1.0, 2.0}) {
        if (grow > 1 && !face.largerBoxToo) continue;
        const std::string what = std::string(g.file) + (grow == 1.0 ? " tight " : " larger ") +
                                 std::to_string(int(centre.x())) + "," + std::to_string(int(centre.y()));
        SCOPED_TRACE(what);
        exec("DELETE FROM gpr_group_face WHERE project_id = ? AND x <= ? AND x + width >= ? AND y <= ? AND y + height >= ?",
             {project, centre.x(), centre.x(), centre.y(), centre.y()});
        exec("DELETE FROM gpr_group_face_recycle WHERE project_id = ?", {project});
        settle(c.refreshAll());
        const int before = c.groupFaces().size();
        const double s = side * grow;
        const QRectF box(centre.x() - s / 2, centre.y() - s / 2, s, s);
        notices.clear();
        ASSERT_TRUE(awaitFuture(c.addFacesInSelectedRegion(box), 120000));
        settle(c.refreshAll());
        ++tried;
        QString told;
        for (const GprNotice& n : notices) told += n.content + QLatin1Char(' ');
        EXPECT_EQ(c.groupFaces().size(), before + 1) << told.toStdString();
        int holding = 0;
        for (const GprGroupFace& f : c.groupFaces()) {
          const QRectF r(f.x, f.y, f.width, f.height);
          holding += r.contains(centre);
          if (box.contains(r.center())) {
            EXPECT_TRUE(r.contains(centre)) << "a face beside the framed one was added";
          }
        }
        EXPECT_EQ(holding, 1) << told.toStdString();
      }
    }
  }
  EXPECT_EQ(tried, 44);
}

// A naming workbook made by hand: each of the five-person photo's faces cut
// tight to the box the detector gave it (no hair, no neck), named, and read
// back: every name binds to its own face.
TEST_F(GprRegionFacesOnRealModels, AHandMadeWorkbookOfTightHeadsBindsEveryName) {
  const GroupPhoto& g = kGroupPhotos[4];
  const QString photo = kRealModels + QStringLiteral("/photos/") + QString::fromLatin1(g.file);
  const QString folder = tempPath(QStringLiteral("tight_roster"));
  QDir().mkpath(folder);
  const qint64 project = addProject(QStringLiteral("tight"), folder);
  exec("INSERT INTO gpr_group_image (project_id, stored_path, width, height, created_at) VALUES (?, ?, ?, ?, 1)",
       {project, photo, g.size.width(), g.size.height()});
  GprDetailServices services;
  services.database = &db();
  services.enginesReady = [] { return true; };
  services.dialogSettleMs = 0;
  GprProjectDetailController c(GprProject{project, "p", {}, folder}, services);
  QList<GprNotice> notices;
  QObject::connect(&c, &GprProjectDetailController::notice, [&](const GprNotice& n) { notices.push_back(n); });
  ASSERT_TRUE(awaitFuture(c.detectGroupFacesAndPersist(0.93, 0.06), 120000));
  settle(c.refreshAll());
  ASSERT_GE(c.groupFaces().size(), 4);
  const QImage group(photo);
  ASSERT_FALSE(group.isNull());
  QJsonArray rows{QJsonArray{"项目ID", "座次", "头像", "姓名"}}, pictures;
  QHash<qint64, QString> nameOf;
  int row = 2;
  for (const GprGroupFace& f : c.groupFaces()) {
    const QString name = QStringLiteral("人%1").arg(row - 1);
    const QString head = QDir(folder).filePath(QStringLiteral("head_%1.png").arg(row));
    ASSERT_TRUE(group.copy(QRectF(f.x, f.y, f.width, f.height).toRect()).save(head));
    rows.append(QJsonArray{1, "", QJsonValue(), name});
    pictures.append(QJsonObject{{"cell", QStringLiteral("C%1").arg(row)}, {"path", head}});
    nameOf.insert(f.id, name);
    ++row;
  }
  const QString spec = QDir(folder).filePath(QStringLiteral("spec.json"));
  {
    QFile f(spec);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{"sheets", QJsonArray{QJsonObject{{"title", "协助命名"}, {"rows", rows},
                                                                        {"pictures", pictures}}}}})
                .toJson());
  }
  const QString book = QDir(folder).filePath(QStringLiteral("names.xlsx"));
  ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral(ZV_SOURCE_DIR) + "/tests/support/roster/make_assist_workbook.py", spec, book}),
            0);
  ASSERT_TRUE(awaitFuture(c.importNamingExcelFromAssistExport(book), 300000));
  settle(c.refreshAll());
  QString told;
  for (const GprNotice& n : notices) told += n.content + QLatin1Char(' ');
  int bound = 0;
  for (const GprGroupFace& f : c.groupFaces()) {
    if (!f.idImageId) continue;
    ++bound;
    for (const GprIdImage& id : c.idImages())
      if (id.id == *f.idImageId) {
        EXPECT_EQ(id.displayName, nameOf.value(f.id)) << "a name bound to another face";
      }
  }
  // Each face's likeness to its own head, against the bar of kGprIdMatchThreshold.
  for (const QVariantMap& r : this->rows("SELECT f.id AS face, i.display_name AS name, f.feature AS a, i.feature AS b "
                                         "FROM gpr_group_face f, gpr_id_image i WHERE f.project_id = i.project_id")) {
    if (r["name"].toString() != nameOf.value(r["face"].toLongLong())) continue;
    const std::vector<float> a = gprFeatureFromBlob(r["a"].toByteArray()), b = gprFeatureFromBlob(r["b"].toByteArray());
    std::printf("%s: likeness to the own face %.3f\n", r["name"].toString().toUtf8().constData(),
                gprCosineSimF32ToList(a, std::vector<double>(b.begin(), b.end())));
  }
  std::printf("hand-made workbook of tight heads: %d of %lld names bound\n", bound, qlonglong(c.groupFaces().size()));
  EXPECT_EQ(bound, c.groupFaces().size()) << told.toStdString();
}

}  // namespace
}  // namespace zv
