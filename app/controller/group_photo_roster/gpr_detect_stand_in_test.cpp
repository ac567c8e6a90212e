// Detection of a generated group photo with the real engine and the small
// stand-in models (a saturated red square is a face).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "database/gpr_db_fixture.h"
#include "roster/gpr_stand_in_engine.h"
#include "service/native/face_cluster_service.h"

namespace zv {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;
using testing_support::settle;

class GprDetectOnStandInModels : public testing_support::GprDbFixture {
 protected:
  static void SetUpTestSuite() { testing_support::loadGprStandInEngine(); }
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
  // The two faces left out of the seating are named, with their cause.
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].content, QStringLiteral("检测到 20 张人脸，2 张未排入座次：2 张单独成排（如前排只有一人）；"
                                               "已移入回收站，可在预览工具栏的回收站中还原"));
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

// A dark-red square of one detector cell scores about 0.35: below the
// photo search's 0.4, within the framed search's 0.28. The frame is chosen
// so that its cut is 640 pixels wide: the square fills one cell there.
TEST_F(GprDetectOnStandInModels, AFramedDarkFaceIsAddedOnceThenReportedAsADuplicate) {
  QImage img(3200, 3200, QImage::Format_RGB32);
  img.fill(QColor(20, 20, 20));
  QPainter p(&img);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 6; ++col) p.fillRect((2 + 2 * col) * 160, (1 + 4 * row) * 160, 160, 160, QColor(255, 0, 0));
  }
  const int origin = 2240;
  p.fillRect(origin + 320, origin + 320, 32, 32, QColor(90, 0, 0));
  p.end();
  const QString photo = tempPath(QStringLiteral("group_photo.png"));
  ASSERT_TRUE(img.save(photo, "PNG"));
  const qint64 project = addProject();
  exec("INSERT INTO gpr_group_image (project_id, stored_path, width, height, created_at) VALUES (?, ?, 3200, 3200, 1)",
       {project, photo});
  GprDetailServices services;
  services.database = &db();
  services.enginesReady = [] { return true; };
  services.dialogSettleMs = 0;
  GprProjectDetailController c(GprProject{project, "p", {}, "/nowhere"}, services);
  QList<GprNotice> notices;
  QObject::connect(&c, &GprProjectDetailController::notice, [&](const GprNotice& n) { notices.push_back(n); });
  const QFuture<std::pair<bool, int>> run = c.detectGroupFacesAndPersist(0.93, 0.06);
  ASSERT_TRUE(awaitFuture(run, 120000));
  ASSERT_EQ(run.result(), (std::pair{true, 0}));
  settle(c.refreshAll());
  ASSERT_EQ(c.groupFaces().size(), 18);

  const double side = 640 / 1.24;
  const QRectF frame(origin + side * 0.12, origin + side * 0.12, side, side);
  ASSERT_TRUE(awaitFuture(c.addFacesInSelectedRegion(frame), 120000));
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].content.toStdString(), "已添加 1 个人脸");
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_group_face").toInt(), 19);
  const QVariantMap added = rows("SELECT x, y, confidence, grid_row FROM gpr_group_face ORDER BY id DESC LIMIT 1")[0];
  EXPECT_NEAR(added["x"].toDouble(), origin + 288, 8);
  EXPECT_NEAR(added["y"].toDouble(), origin + 288, 8);
  EXPECT_GT(added["confidence"].toDouble(), 0.28);
  EXPECT_LT(added["confidence"].toDouble(), 0.4);
  EXPECT_FALSE(added["grid_row"].isNull());

  notices.clear();
  ASSERT_TRUE(awaitFuture(c.addFacesInSelectedRegion(frame), 120000));
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].content.toStdString(), "检测到的人脸均与已有记录重复");
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_group_face").toInt(), 19);
}

}  // namespace
}  // namespace zv
