// Detection of a generated group photo with the real engine and the small
// stand-in models (a saturated red square is a face).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "database/gpr_db_fixture.h"
#include "service/native/engine_lib.h"
#include "service/native/face_cluster_service.h"
#include "service/native/system_operations.h"

namespace zv {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;
using testing_support::settle;

QString standInModels() {
  static const QString dir = [] {
    const QString out = QStringLiteral(ZV_TEST_TMP_DIR) + QStringLiteral("/gpr_stand_in_models");
    QDir().mkpath(out);
    const int rc = QProcess::execute(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(ZV_SOURCE_DIR) + QStringLiteral("/engine/src/common/inference/testing/make_test_models.py"), out});
    return rc == 0 ? out : QString();
  }();
  return dir;
}

class GprDetectOnStandInModels : public testing_support::GprDbFixture {
 protected:
  static void SetUpTestSuite() {
    if (!EngineLib::instance().isBound()) {
      ASSERT_TRUE(awaitFuture(initEngineLib(QStringLiteral(ZV_BIN_DIR)), 60000));
    }
    ASSERT_FALSE(standInModels().isEmpty());
    for (const char* id : {"face_detection", "face_recognition", "face_quality"}) {
      ASSERT_TRUE(awaitFuture(loadModel(QString::fromLatin1(id),
                                        standInModels() + QStringLiteral("/%1.onnx").arg(QLatin1String(id)), QString()),
                              60000));
    }
  }
};

// 3200 x 3200 reaches the detector at a fifth: one 160-pixel cell of the
// photo is one cell of its coarsest level.
TEST_F(GprDetectOnStandInModels, EighteenSeatedAStrayAndALoneFaceBinned) {
  QImage img(3200, 3200, QImage::Format_RGB32);
  img.fill(QColor(20, 20, 20));
  QPainter p(&img);
  const auto square = [&p](int cellX, int cellY) { p.fillRect(cellX * 160, cellY * 160, 160, 160, QColor(255, 0, 0)); };
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 6; ++col) square(2 + 2 * col, 1 + 4 * row);
  }
  square(19, 19);  // far off
  square(7, 13);   // alone in a fourth row
  p.end();
  const QString photo = tempPath(QStringLiteral("group_photo.jpg"));
  ASSERT_TRUE(img.save(photo, "JPEG", 95));
  const qint64 project = addProject();
  exec("INSERT INTO gpr_group_image (project_id, stored_path, width, height, created_at) VALUES (?, ?, 3200, 3200, 1)",
       {project, photo});

  GprDetailServices services;
  services.database = &db();
  services.enginesReady = [] { return true; };
  GprProjectDetailController c(GprProject{project, "p", {}, "/nowhere"}, services);
  QList<GprNotice> notices;
  QObject::connect(&c, &GprProjectDetailController::notice, [&](const GprNotice& n) { notices.push_back(n); });
  const QFuture<std::pair<bool, int>> run = c.detectGroupFacesAndPersist(0.93, 0.06);
  ASSERT_TRUE(awaitFuture(run, 120000));
  const auto [stored, moved] = run.result();
  for (const GprNotice& n : notices) ADD_FAILURE() << n.content.toStdString();
  EXPECT_TRUE(stored);
  EXPECT_EQ(moved, 2);

  // Read back with the sqlite3 tool: 18 faces, every one seated on a seat of
  // its own, the stray and the lone face in the bin (the stand-in's box
  // starts a cell before its square).
  const auto sqlite3 = [this](const QString& query) {
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {tempPath(QStringLiteral("gpr.db")), query});
    EXPECT_TRUE(tool.waitForFinished(30000));
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
  };
  EXPECT_EQ(sqlite3(QStringLiteral("SELECT COUNT(*), COUNT(grid_row), COUNT(DISTINCT grid_row || '-' || grid_col) "
                                   "FROM gpr_group_face")),
            QStringLiteral("18|18|18"));
  EXPECT_EQ(sqlite3(QStringLiteral("SELECT x, y FROM gpr_group_face_recycle ORDER BY x")),
            QStringLiteral("960.0|1920.0\n2880.0|2880.0"));
  // A new detection leaves the binned faces in the bin.
  const QFuture<std::pair<bool, int>> again = c.detectGroupFacesAndPersist(0.93, 0.06);
  ASSERT_TRUE(awaitFuture(again, 120000));
  EXPECT_EQ(again.result(), (std::pair{true, 0}));
  EXPECT_EQ(sqlite3(QStringLiteral("SELECT COUNT(*) FROM gpr_group_face")), QStringLiteral("18"));
  EXPECT_EQ(sqlite3(QStringLiteral("SELECT COUNT(*) FROM gpr_group_face_recycle")), QStringLiteral("2"));

  // Three rows asked for: six faces each.
  settle(c.refreshAll());
  settle(c.reapplyGroupGridWithClusterCount(3));
  EXPECT_EQ(sqlite3(QStringLiteral("SELECT grid_row, COUNT(*) FROM gpr_group_face GROUP BY grid_row")),
            QStringLiteral("1|6\n2|6\n3|6"));
}

}  // namespace
}  // namespace zv
