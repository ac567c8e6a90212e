// The roster detail controller on a temporary database with a fake face
// batch: detection and storing, the recycle bin, re-gridding and row moves.
#include "controller/group_photo_roster/gpr_project_detail_controller.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPromise>

#include "database/gpr_db_fixture.h"
#include "roster/gpr_notice_print.h"
#include "service/native/face_cluster_service.h"
#include "utils/event_bus.h"

namespace zv {

namespace {

using testing_support::awaitResult;
using testing_support::settle;

// A face batch that reports the given items and hands over the given result.
class FakeFaceBatch : public FaceClusterService {
 public:
  // Reported in this order through the progress future. An empty list gives a finished future
  // without items, so the controller then goes straight on to the result.
  QList<ClusterProgress> items;
  ClusterResult result;
  // The three asked fields hold the arguments of the latest call. A test that runs several
  // detections must check them before the next one overwrites them.
  QStringList askedPaths;
  ClusterOptions askedOptions;
  double askedThreshold = 0;
  int cancels = 0;

  // The promise is started, filled and finished before its future is handed out, so the caller
  // gets a future that is already complete with its items inside. No thread or timer is involved,
  // which keeps the order of progress events the same on each run.
  QFuture<ClusterProgress> clusterWithProgress(const QStringList& paths, bool, double threshold,
                                               const ClusterOptions& options) override {
    askedPaths = paths;
    askedOptions = options;
    askedThreshold = threshold;
    QPromise<ClusterProgress> p;
    p.start();
    for (const ClusterProgress& item : items) p.addResult(item);
    p.finish();
    return p.future();
  }
  QFuture<ClusterResult> getLastClusterResult() override {
    // Works on a copy, so putting another path into the first image does not change the stored
    // result. The same result can then answer several searches, each under the path asked for
    // last.
    ClusterResult r = result;
    // The region search's cut has a name of its own each time.
    if (answerForAskedPath && !r.imageResults.empty()) r.imageResults[0].path = askedPaths.value(0).toStdString();
    return QtFuture::makeReadyFuture(r);
  }
  // Off for whole photo detection, where the result carries photo_ itself. The region tests turn
  // it on, because the cut's file name is not known until the controller has asked for it.
  bool answerForAskedPath = false;
  QFuture<qint64> cancelAllFaceTasks() override {
    ++cancels;
    return QtFuture::makeReadyFuture(qint64(0));
  }
};

// Builds a square box with x and y as its top left corner. The default score of 0.9 lies well
// above the 0.4 that whole photo detection asks for.
bridge::FaceDetection face(float x, float y, float side = 60, float score = 0.9f) {
  bridge::FaceDetection d;
  d.box = bridge::FaceBox{x, y, side, side};
  d.score = score;
  return d;
}

// 18 faces in three rows of six, one far off to the right and one alone in a
// fourth row below.
std::vector<bridge::FaceDetection> classPhotoFaces() {
  std::vector<bridge::FaceDetection> out;
  for (int row = 0; row < 3; ++row) {
    // Columns stand at x 300, 420 and so on to 900, rows at y 300, 480 and 660. With boxes 60 wide
    // and high, neighbours are 60 apart across and 120 apart down, so the three rows are clearly
    // separate.
    for (int col = 0; col < 6; ++col) out.push_back(face(300.0f + col * 120.0f, 300.0f + row * 180.0f));
  }
  out.push_back(face(3700, 200));  // far off
  out.push_back(face(600, 1000));  // alone in a fourth row
  return out;
}

// Runs the controller against a real temporary database, while face detection, image size and
// cropping are answered by fakes. What the controller tells the outside is collected in progress_
// and notices_, so a test that runs several operations clears them in between.
class GprProjectDetailControllerTest : public testing_support::GprDbFixture {
 protected:
  void SetUp() override {
    GprDbFixture::SetUp();
    project_id_ = addProject();
    photo_ = tempPath(QStringLiteral("group_photo.jpg"));
    // The stored size equals the default pixelSize_, so a framed region needs no rescaling unless
    // a test changes one of the two.
    exec("INSERT INTO gpr_group_image (project_id, stored_path, width, height, created_at) VALUES (?, ?, 4000, 1300, 1)",
         {project_id_, photo_});
    fake_ = std::make_shared<FakeFaceBatch>();
    setFaces(classPhotoFaces());
    // The handler captures this and writes into progress_, so it has to be taken off the bus in
    // TearDown, before the fixture goes away.
    progress_handle_ = bus().on(QString::fromLatin1(events::kGprProgress), [this](const std::any& payload) {
      progress_.push_back(std::any_cast<GprProgressEvent>(payload));
    });
  }
  void TearDown() override {
    bus().off(QString::fromLatin1(events::kGprProgress), progress_handle_);
    GprDbFixture::TearDown();
  }

  // Replaces the whole fake result, so failure flags and messages left by an earlier case are
  // gone. A test that wants a failing result must therefore change it after this call.
  void setFaces(std::vector<bridge::FaceDetection> faces) {
    ImageFaceResult image;
    image.path = photo_.toStdString();
    image.faces = std::move(faces);
    // Gives one embedding for each face, in the same order. Face i has a single non-zero value:
    // face 0 gets 1 at index 0, face 7 gets 8 at index 7, and face 8 gets 9 at index 0 again. No
    // two vectors are equal, but faces eight apart point the same way.
    for (std::size_t i = 0; i < image.faces.size(); ++i) {
      std::vector<float> e(8, 0.0f);
      e[i % 8] = float(i + 1);
      image.embeddings.push_back(e);
    }
    fake_->result = ClusterResult{};
    fake_->result.success = true;
    fake_->result.imageResults = {image};
  }

  // Builds a fresh controller on the shared database and fake. The service lambdas and the notice
  // connection capture this, so the controller must not outlive the fixture; the tests hold it in
  // a local variable that ends before TearDown.
  std::unique_ptr<GprProjectDetailController> controller() {
    GprDetailServices services;
    services.dialogSettleMs = 0;
    // pixelSize_ is read when the controller asks, so a test may change it after the controller
    // has been built.
    services.imageDimensions = [this](const QString&) { return QtFuture::makeReadyFuture(pixelSize_); };
    // A JPEG at half the size of the region asked for.
    services.cropRegionToJpeg = [this](const QString&, double x, double y, double w, double h, const QString& out) {
      cutPaths_.push_back(out);
      // The fake writes no image. If the path exists at this moment, the controller had created
      // the file before asking for the cut.
      cutPathExisted_ = QFileInfo::exists(out);
      // The origin and size are in photo pixels, the last two values are the pixels of the cut. A
      // region 248 wide gives a cut 124 wide, so a position found in the cut must be doubled and
      // moved by the origin to get back to the photo.
      bridge::GprCropRegionJpegResult r{x, y, w, h, std::uint32_t(w / 2), std::uint32_t(h / 2)};
      cuts_.push_back(r);
      return QtFuture::makeReadyFuture(r);
    };
    services.database = &db();
    services.faces = fake_;
    services.enginesReady = [] { return true; };
    auto c = std::make_unique<GprProjectDetailController>(GprProject{project_id_, "p", {}, "/nowhere"},
                                                          std::move(services));
    QObject::connect(c.get(), &GprProjectDetailController::notice,
                     [this](const GprNotice& n) { notices_.push_back(n); });
    return c;
  }

  int count(const QString& table) {
    // A table name cannot be bound as an SQL parameter, so it is put into the text; the project id
    // is bound as usual.
    return value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE project_id = ?").arg(table), {project_id_}).toInt();
  }

  // The size the fake reads from the photo, as opposed to the size stored in gpr_group_image.
  bridge::ImageDimensions pixelSize_{4000, 1300};
  QStringList cutPaths_;
  bool cutPathExisted_ = false;
  QList<bridge::GprCropRegionJpegResult> cuts_;
  qint64 project_id_ = 0;
  QString photo_;
  std::shared_ptr<FakeFaceBatch> fake_;
  QList<GprProgressEvent> progress_;
  QList<GprNotice> notices_;
  EventBus::Handle progress_handle_ = 0;
};

TEST_F(GprProjectDetailControllerTest, StraysGoToTheBinAndTheRestAreSeatedInThreeRows) {
  auto c = controller();
  // The first argument is the end of the progress span and the second its start. The result holds
  // whether faces were stored and how many the seating moved to the bin, here the far one and the
  // lone one.
  const auto [stored, moved] = awaitResult(c->detectGroupFacesAndPersist(0.93, 0.06));
  EXPECT_TRUE(stored);
  EXPECT_EQ(moved, 2);
  // The two faces left out of the seating are named with their causes.
  EXPECT_EQ(notices_, (QList<GprNotice>{{GprNotice::Severity::Warning, "提示",
                                         "检测到 20 张人脸，2 张未排入座次：1 张单独成排（如前排只有一人），1 张远离其他人脸；"
                                         "已移入回收站，可在预览工具栏的回收站中还原"}}));
  EXPECT_EQ(fake_->askedPaths, QStringList{photo_});
  // The threshold and options belong to detection on the whole photo. The search in a framed
  // region asks for lower ones, see the test of the missed face.
  EXPECT_EQ(fake_->askedThreshold, 0.45);
  EXPECT_EQ(fake_->askedOptions.faceQualityThreshold, 0.4);
  EXPECT_EQ(fake_->askedOptions.faceDetectScoreThreshold, 0.4);
  EXPECT_EQ(fake_->askedOptions.enableSaliencyDetection, false);
  EXPECT_EQ(fake_->askedOptions.skipClustering, true);

  EXPECT_EQ(count("gpr_group_face"), 18);
  EXPECT_EQ(count("gpr_group_face_recycle"), 2);
  // Three rows of six, every seat taken once.
  EXPECT_EQ(value("SELECT COUNT(DISTINCT grid_row) FROM gpr_group_face WHERE project_id = ?", {project_id_}).toInt(),
            3);
  // There are 18 stored faces, so 18 distinct pairs of row and column mean that no two of them
  // share a seat.
  EXPECT_EQ(value("SELECT COUNT(*) FROM (SELECT DISTINCT grid_row, grid_col FROM gpr_group_face WHERE project_id = ?)",
                  {project_id_})
                .toInt(),
            18);
  // Three rows with at most six faces hold 18 only when each of them is full.
  EXPECT_EQ(value("SELECT MAX(n) FROM (SELECT COUNT(*) AS n FROM gpr_group_face WHERE project_id = ? GROUP BY grid_row)",
                  {project_id_})
                .toInt(),
            6);
  // The binned ones are the stray and the lone face, with their boxes.
  const QList<QVariantMap> binned =
      rows("SELECT x, y FROM gpr_group_face_recycle WHERE project_id = ? ORDER BY x", {project_id_});
  // An assertion rather than an expectation, because the lines below index into the list. Sorting
  // by x puts the lone face at 600 before the far one at 3700.
  ASSERT_EQ(binned.size(), 2);
  EXPECT_EQ(binned[0]["x"].toDouble(), 600);
  EXPECT_EQ(binned[0]["y"].toDouble(), 1000);
  EXPECT_EQ(binned[1]["x"].toDouble(), 3700);

  // The steps after the batch, for a span ending at 0.93.
  QList<std::pair<QString, double>> steps;
  for (const GprProgressEvent& e : progress_) {
    // Detection leaves the run open: none of its events has isRunning false, so closing the
    // progress is up to whoever called it.
    EXPECT_TRUE(e.isRunning);
    EXPECT_EQ(e.projectId, project_id_);
    steps.push_back({e.message, e.progress});
  }
  // The steps land 0.02, 0.03 and 0.04 past the end of the span, and the last one stays at 0.97.
  const QList<std::pair<QString, double>> expected = {{QStringLiteral("正在计算座次排布…"), 0.95},
                                                      {QStringLiteral("正在移出孤排人脸…"), 0.96},
                                                      {QStringLiteral("正在写入座次数据…"), 0.97},
                                                      {QStringLiteral("正在移出离群人脸…"), 0.97}};
  // Other events may come before these four, so just the tail is compared. The size check keeps
  // the start index passed to mid from going negative.
  ASSERT_GE(steps.size(), expected.size());
  const auto tail = steps.mid(steps.size() - expected.size());
  for (qsizetype i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(tail[i].first, expected[i].first);
    EXPECT_NEAR(tail[i].second, expected[i].second, 1e-9);
  }
}

// Each case sends a single batch item and looks at the first progress event. The position is start
// + (end - start) * fraction, and the text is the item's own message, trimmed, or a default for
// its stage when the message is blank.
TEST_F(GprProjectDetailControllerTest, BatchItemsAreMappedOntoTheSpan) {
  struct Case {
    std::string stage;
    std::string message;
    // A value above 1 is read as a percentage: 45 becomes 0.45 and 1.5 becomes 0.015. Exactly 1.0
    // is still a fraction and means the end of the span, so with 0.06 to 0.52 it lands on 0.52.
    double fraction;
    double start;
    double end;
    QString text;
    // The expected position on the whole progress bar. In the last case the end 0.5 lies below the
    // start 0.6, so the default span is used and half of it gives 0.06 + 0.435 = 0.495.
    double at;
  };
  const std::vector<Case> cases = {
      {"detecting", "", 45, 0.0, 1.0, QStringLiteral("正在检测合影人脸…"), 0.45},
      {"detecting", "  正在处理 1 / 1 张 ", 1.5, 0.0, 1.0, QStringLiteral("正在处理 1 / 1 张"), 0.015},
      {"clustering", "", 0.95, 0.0, 1.0, QStringLiteral("正在汇总检测结果…"), 0.95},
      {"clustering", "", 0.5, 0.0, 1.0, QStringLiteral("正在整理人脸分组…"), 0.5},
      {"completed", "", 1.0, 0.06, 0.52, QStringLiteral("处理检测数据…"), 0.52},
      // An end not above the start falls back to 0.06..0.93.
      {"detecting", "", 0.5, 0.6, 0.5, QStringLiteral("正在检测合影人脸…"), 0.06 + 0.87 * 0.5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text.toStdString());
    progress_.clear();
    // Each detection bins two faces, and binned faces are held back from the next one. Emptying
    // both tables lets the cases start alike.
    exec("DELETE FROM gpr_group_face");
    exec("DELETE FROM gpr_group_face_recycle");
    ClusterProgress item;
    item.stage = k.stage;
    item.message = k.message;
    item.fraction = k.fraction;
    fake_->items = {item};
    auto c = controller();
    awaitResult(c->detectGroupFacesAndPersist(k.end, k.start));
    ASSERT_FALSE(progress_.isEmpty());
    EXPECT_EQ(progress_[0].message, k.text);
    EXPECT_NEAR(progress_[0].progress, k.at, 1e-9);
  }
}

TEST_F(GprProjectDetailControllerTest, RefusalsLeaveTheStoredFacesAsTheyWere) {
  // This one face stands for an earlier detection. If a refusal came after the old faces had been
  // cleared, the count at the end of a case would be 0 instead of 1.
  exec("INSERT INTO gpr_group_face (project_id, x, y, width, height, feature, updated_at) VALUES (?, 1, 1, 9, 9, x'00', 1)",
       {project_id_});
  struct Case {
    const char* name;
    // Runs after setFaces, so that its change is applied on top of a good result and is the one
    // reason for the refusal.
    std::function<void()> arrange;
    GprNotice notice;
  };
  const std::vector<Case> cases = {
      {"engine failure",
       [this] {
         fake_->result.success = false;
         fake_->result.message = "模型崩溃";
       },
       {GprNotice::Severity::Error, "错误", "模型崩溃"}},
      {"failure without message",
       [this] {
         fake_->result.success = false;
         fake_->result.message.reset();
       },
       {GprNotice::Severity::Error, "错误", "处理失败"}},
      {"no faces", [this] { setFaces({}); },
       {GprNotice::Severity::Warning, "提示", "合影上未检测到人脸"}},
      {"result of another photo",
       [this] { fake_->result.imageResults[0].path = "/elsewhere.jpg"; },
       {GprNotice::Severity::Warning, "提示", "合影上未检测到人脸"}},
      {"all in the bin",
       [this] {
         // The binned box and the detected face cover the same 60 px square at 100,100, so nothing
         // is left to store. This case stands last because its bin row stays in the database.
         setFaces({face(100, 100)});
         exec("INSERT INTO gpr_group_face_recycle (project_id, x, y, width, height, feature, updated_at, deleted_at) "
                "VALUES (?, 100, 100, 60, 60, x'00', 1, 1)",
                {project_id_});
       },
       {GprNotice::Severity::Warning, "提示",
        "合影检测人脸均在回收站记录区域内，请先在预览工具栏回收站中还原部分人脸后再重新匹配。"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Puts the good result back, since the case before has changed it.
    setFaces(classPhotoFaces());
    notices_.clear();
    k.arrange();
    auto c = controller();
    const auto [stored, moved] = awaitResult(c->detectGroupFacesAndPersist(0.93, 0.06));
    EXPECT_FALSE(stored);
    EXPECT_EQ(moved, 0);
    // Exactly one notice: a refused detection must neither stay silent nor report its failure
    // twice.
    ASSERT_EQ(notices_.size(), 1);
    EXPECT_EQ(notices_[0], k.notice);
    EXPECT_EQ(count("gpr_group_face"), 1);
  }
}

TEST_F(GprProjectDetailControllerTest, ARecycledFaceIsNotAddedAgainAndItsRestoreReseats) {
  auto c = controller();
  awaitResult(c->detectGroupFacesAndPersist(0.93, 0.06));
  settle(c->refreshAll());
  ASSERT_EQ(c->groupFaces().size(), 18);
  // A copy, because the face is about to leave the controller's list while its position is needed
  // to the end of the test.
  const GprGroupFace first = c->groupFaces().first();
  settle(c->deleteGroupFace(first.id));
  // Deleting moves the face to the bin: 18 seated faces become 17, and the two binned by the
  // seating become three. The count kept on the project row follows.
  EXPECT_EQ(c->groupFaces().size(), 17);
  EXPECT_EQ(c->recycledFaces().size(), 3);
  EXPECT_EQ(value("SELECT group_face_count FROM gpr_projects WHERE id = ?", {project_id_}).toInt(), 17);

  // A new detection finds the same 20 faces; the binned three stay away.
  const auto [stored, moved] = awaitResult(c->detectGroupFacesAndPersist(0.93, 0.06));
  EXPECT_TRUE(stored);
  // The stray and the lone face are already in the bin and are dropped before seating, so the
  // seating finds nothing more to move: 20 found less 3 binned leaves 17 stored.
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(count("gpr_group_face"), 17);
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_group_face WHERE x = ? AND y = ?", {first.x, first.y}).toInt(), 0);

  settle(c->refreshAll());
  // The bin record is looked up by position and restored by its own id, which is not the id the
  // face had before.
  const qint64 recycleId = std::find_if(c->recycledFaces().begin(), c->recycledFaces().end(), [&](const auto& r) {
                             return r.x == first.x && r.y == first.y;
                           })->id;
  settle(c->restoreRecycledGroupFace(recycleId));
  EXPECT_EQ(c->groupFaces().size(), 18);
  // The restored face needs a seat too, so no face may be left without a row.
  for (const GprGroupFace& f : c->groupFaces()) EXPECT_TRUE(f.gridRow.has_value());
  EXPECT_FALSE(c->isBusy());
}

TEST_F(GprProjectDetailControllerTest, RegridClampsTheRowCountAndAMoveClampsToTheRowsInUse) {
  auto c = controller();
  awaitResult(c->detectGroupFacesAndPersist(0.93, 0.06));
  settle(c->refreshAll());
  // A name and binding survive every re-grid.
  const qint64 named = c->groupFaces()[3].id;
  // Written past the controller, so the refresh below is needed before its own list shows the
  // name.
  exec("UPDATE gpr_group_face SET matched_name = '甲', match_score = 0.8 WHERE id = ?", {named});
  settle(c->refreshAll());

  // The 18 faces lie on just three heights, so asking for 50 gives three rows although there are
  // faces enough for more. Zero and negative counts become one row. The last pair brings back the
  // three rows that the moves below rely on.
  const std::vector<std::pair<int, int>> counts = {{2, 2}, {50, 3}, {0, 1}, {-3, 1}, {3, 3}};
  for (const auto& [asked, rows] : counts) {
    SCOPED_TRACE(asked);
    settle(c->reapplyGroupGridWithClusterCount(asked));
    EXPECT_EQ(c->distinctPlacedGridRowCount(), rows);
    EXPECT_FALSE(c->isBusy());
  }
  EXPECT_EQ(value("SELECT matched_name FROM gpr_group_face WHERE id = ?", {named}).toString(), "甲");
  EXPECT_EQ(value("SELECT match_score FROM gpr_group_face WHERE id = ?", {named}).toDouble(), 0.8);

  ASSERT_EQ(c->gridRowBounds(), (std::pair{1, 3}));
  // Copied, since the move replaces the row number in the controller's data and the id is used
  // again afterwards.
  const GprGroupFace mover = *std::find_if(c->groupFaces().begin(), c->groupFaces().end(),
                                           [](const GprGroupFace& f) { return f.gridRow == 1; });
  int updates = 0;
  // The handler refers to a local counter, so it must be taken off the bus before the test
  // returns.
  const auto handle = bus().on(QString::fromLatin1(events::kGprProjectUpdated), [&](const std::any&) { ++updates; });
  // Row 9 does not exist. The highest row in use is 3, so the face goes there and no empty rows
  // come up in between.
  settle(c->applyGroupFaceGridRow(mover.id, 9));
  EXPECT_EQ(value("SELECT grid_row FROM gpr_group_face WHERE id = ?", {mover.id}).toInt(), 3);
  EXPECT_EQ(updates, 1);
  // Seven in the last row now, numbered 1 to 7 without gaps.
  EXPECT_EQ(rows("SELECT DISTINCT grid_col FROM gpr_group_face WHERE project_id = ? AND grid_row = 3",
                 {project_id_})
                .size(),
            7);
  EXPECT_EQ(value("SELECT MAX(grid_col) FROM gpr_group_face WHERE project_id = ? AND grid_row = 3", {project_id_})
                .toInt(),
            7);
  // Moving to its own row stores nothing.
  settle(c->applyGroupFaceGridRow(mover.id, 3));
  EXPECT_EQ(updates, 1);
  bus().off(QString::fromLatin1(events::kGprProjectUpdated), handle);
}

TEST_F(GprProjectDetailControllerTest, ARowCountAboveTheFacesGivesOneRowPerFace) {
  // Seven faces on seven well separated heights.
  for (int i = 0; i < 7; ++i) {
    // The heights run from 100 to 1060 in steps of 160, far more than the 60 px of a face. The
    // faces are stored without a row, so the re-grid has to place them from their boxes alone.
    exec("INSERT INTO gpr_group_face (project_id, x, y, width, height, feature, updated_at) VALUES (?, ?, ?, 60, 60, "
         "x'00', 1)",
         {project_id_, 200 + 90 * i, 100 + 160 * i});
  }
  auto c = controller();
  settle(c->refreshAll());
  // The row count is limited by the number of faces, so 10 and 50 both give 7, while 2 is within
  // reach and is kept.
  for (const auto& [asked, rows] : std::vector<std::pair<int, int>>{{10, 7}, {50, 7}, {2, 2}}) {
    SCOPED_TRACE(asked);
    settle(c->reapplyGroupGridWithClusterCount(asked));
    EXPECT_EQ(c->distinctPlacedGridRowCount(), rows);
  }
}

TEST_F(GprProjectDetailControllerTest, AFramedMissedFaceIsAddedOnceAndSeatedWithTheOthers) {
  auto c = controller();
  awaitResult(c->detectGroupFacesAndPersist(0.93, 0.06));
  settle(c->refreshAll());
  const qint64 named = c->groupFaces()[0].id;
  exec("UPDATE gpr_group_face SET matched_name = '甲' WHERE id = ?", {named});
  settle(c->refreshAll());
  notices_.clear();  // the faces the detection left out of the seating

  // Too small as framed: refused before any work.
  settle(c->addFacesInSelectedRegion(QRectF(1950, 250, 47.9, 200)));
  EXPECT_EQ(notices_.value(0), (GprNotice{GprNotice::Severity::Warning, "提示", "框选区域过小，请拖大后再试"}));
  EXPECT_TRUE(cuts_.isEmpty());

  // The region 1950,250 200x200 widened by 12 % is cut at half size; the
  // missed face is at 2000,300 (60 px), a second one sits in the margin.
  fake_->answerForAskedPath = true;
  // The left edge is 1950 - 24 = 1926 and the top is 250 - 24 = 226.
  const double left = 1950 - 200 * 0.12;
  const double top = 250 - 200 * 0.12;
  // In the cut the missed face stands at (2000 - 1926) / 2 = 37 with side 30, which maps back to
  // 1926 + 2 * 37 = 2000 and 60 px. The other maps back to x 1920 with side 40, mostly left of the
  // frame's edge at 1950, and must not be added. The score of 0.33 lies between the 0.28 asked for
  // here and the 0.4 used on the whole photo.
  setFaces({face(float((2000 - left) / 2), float((300 - top) / 2), 30, 0.33f),
            face(float((1920 - left) / 2), float((300 - top) / 2), 20, 0.5f)});
  notices_.clear();
  settle(c->addFacesInSelectedRegion(QRectF(1950, 250, 200, 200)));
  // One cut is enough when the first search finds a face; wider and narrower cuts are for a search
  // that finds none.
  ASSERT_EQ(cuts_.size(), 1);
  EXPECT_NEAR(cuts_[0].originX, left, 1e-9);
  EXPECT_NEAR(cuts_[0].regionWidth, 200 * 1.24, 1e-9);
  EXPECT_EQ(fake_->askedOptions.faceDetectScoreThreshold, 0.28);
  EXPECT_EQ(fake_->askedOptions.faceQualityThreshold, 0.28);
  EXPECT_EQ(notices_.value(0), (GprNotice{GprNotice::Severity::Success, "成功", "已添加 1 个人脸"}));
  EXPECT_EQ(count("gpr_group_face"), 19);
  // The highest id is the row added last.
  const QVariantMap added = rows("SELECT x, y, width, confidence FROM gpr_group_face ORDER BY id DESC LIMIT 1")[0];
  EXPECT_NEAR(added["x"].toDouble(), 2000, 1e-3);
  EXPECT_NEAR(added["y"].toDouble(), 300, 1e-3);
  EXPECT_NEAR(added["width"].toDouble(), 60, 1e-3);
  // Adding a face seats it among the others, and the name given earlier has to survive that.
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_group_face WHERE grid_row IS NULL").toInt(), 0);
  EXPECT_EQ(value("SELECT matched_name FROM gpr_group_face WHERE id = ?", {named}).toString(), "甲");
  EXPECT_EQ(value("SELECT group_face_count FROM gpr_projects WHERE id = ?", {project_id_}).toInt(), 19);
  // The cut lived in a folder of its own that is gone afterwards.
  EXPECT_TRUE(cutPathExisted_);
  EXPECT_FALSE(QFileInfo::exists(cutPaths_[0]));
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(cutPaths_[0]).path()));
  EXPECT_TRUE(QFileInfo(cutPaths_[0]).fileName().startsWith(QStringLiteral("gpr_add_face_%1_").arg(project_id_)));
  EXPECT_EQ(progress_.last().message, "完成");
  // An add closes its own progress run, unlike detection, which leaves it open.
  EXPECT_FALSE(progress_.last().isRunning);
  EXPECT_FALSE(c->isBusy());

  // The same frame again finds only the face now known.
  notices_.clear();
  settle(c->addFacesInSelectedRegion(QRectF(1950, 250, 200, 200)));
  EXPECT_EQ(notices_.value(0), (GprNotice{GprNotice::Severity::Warning, "提示", "检测到的人脸均与已有记录重复"}));
  EXPECT_EQ(count("gpr_group_face"), 19);
  // The first add made a single cut, so index 1 is the first cut of this second add. Its file must
  // be gone even though the add ended in a warning.
  EXPECT_FALSE(QFileInfo::exists(cutPaths_[1]));
}

TEST_F(GprProjectDetailControllerTest, AWrongStoredSizeIsCorrectedAndTheFrameRescaled) {
  // The stored size has width and height swapped against the real 3000 x 4000. The frame below is
  // given in the stored size and has to be converted before cutting.
  exec("UPDATE gpr_group_image SET width = 4000, height = 3000");
  pixelSize_ = {3000, 4000};
  fake_->answerForAskedPath = true;
  // Without faces no search succeeds, so the controller goes through its whole series of cuts.
  setFaces({});
  auto c = controller();
  settle(c->refreshAll());
  settle(c->addFacesInSelectedRegion(QRectF(400, 300, 400, 300)));
  // No face in the close cut: a wider one, then the box alone, are searched.
  ASSERT_EQ(cuts_.size(), 3);
  // 0.75 across, 4/3 down, then widened by 12 %, by half, and not at all.
  const QRectF framed(300, 400, 300, 400);
  EXPECT_NEAR(cuts_[0].originX, framed.left() - 36, 1e-9);
  EXPECT_NEAR(cuts_[0].originY, framed.top() - 48, 1e-9);
  EXPECT_NEAR(cuts_[0].regionHeight, 400 * 1.24, 1e-9);
  // Widening by half adds 150 on the left and right and 200 above and below, so the height becomes
  // 800.
  EXPECT_NEAR(cuts_[1].originX, framed.left() - 150, 1e-9);
  EXPECT_NEAR(cuts_[1].regionHeight, 400 * 2, 1e-9);
  EXPECT_NEAR(cuts_[2].originY, framed.top(), 1e-9);
  EXPECT_NEAR(cuts_[2].regionHeight, 400, 1e-9);
  EXPECT_EQ(value("SELECT width FROM gpr_group_image").toInt(), 3000);
  EXPECT_EQ(value("SELECT height FROM gpr_group_image").toInt(), 4000);
  EXPECT_EQ(notices_.value(0), (GprNotice{GprNotice::Severity::Warning, "提示", "框选区域内未检测到人脸"}));
}

TEST_F(GprProjectDetailControllerTest, AFramedFaceIsOfferedToPersonPhotosStillWithoutOne) {
  auto c = controller();
  awaitResult(c->detectGroupFacesAndPersist(0.93, 0.06));
  // Only a photo cut from a group face: nothing to match after the add.
  const qint64 cut = awaitResult(GprStoreRepository(db()).insertIdImage(project_id_, "剪", "", {}, {}, {}));
  settle(c->refreshAll());
  fake_->answerForAskedPath = true;
  const double left = 1950 - 200 * 0.12;
  const double top = 250 - 200 * 0.12;
  setFaces({face(float((2000 - left) / 2), float((300 - top) / 2), 30, 0.33f)});
  progress_.clear();
  settle(c->addFacesInSelectedRegion(QRectF(1950, 250, 200, 200)));
  EXPECT_EQ(count("gpr_group_face"), 19);
  EXPECT_TRUE(std::none_of(progress_.begin(), progress_.end(),
                           [](const GprProgressEvent& e) { return e.message == "正在与人物库匹配…"; }));

  // A person photo of its own that no face holds: the new face is offered
  // to it, the run ends once.
  settle(GprStoreRepository(db()).deleteIdImage(cut, project_id_));
  awaitResult(GprStoreRepository(db()).insertIdImage(project_id_, "甲", tempPath("甲.jpg"), {}, {},
                                                     gprFeaturePlaceholder()));
  settle(c->refreshAll());
  // A new place in the photo, since the face added at 2000,300 would now count as a duplicate. The
  // left edge is 2550 - 24 = 2526, so the face lies at 37 in the cut again and maps back to 2600.
  const double left2 = 2550 - 200 * 0.12;
  setFaces({face(float((2600 - left2) / 2), float((300 - top) / 2), 30, 0.33f)});
  progress_.clear();
  notices_.clear();
  settle(c->addFacesInSelectedRegion(QRectF(2550, 250, 200, 200)));
  EXPECT_EQ(count("gpr_group_face"), 20);
  const auto matching = std::find_if(progress_.begin(), progress_.end(),
                                     [](const GprProgressEvent& e) { return e.message == "正在与人物库匹配…"; });
  ASSERT_NE(matching, progress_.end());
  EXPECT_DOUBLE_EQ(matching->progress, 0.95);
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_group_face WHERE matched_name = '甲'").toInt(), 1);
  EXPECT_EQ(notices_.last(), (GprNotice{GprNotice::Severity::Success, "成功", "匹配完成"}));
  // Two events with isRunning false are counted since progress_ was cleared, for an add that goes
  // on into matching.
  EXPECT_EQ(std::count_if(progress_.begin(), progress_.end(), [](const GprProgressEvent& e) { return !e.isRunning; }),
            2);
  EXPECT_FALSE(c->isBusy());
}

TEST_F(GprProjectDetailControllerTest, RowPromptStartsFromTheFoundRowsWithinTheFaces) {
  exec("INSERT INTO gpr_group_face (project_id, x, y, width, height, feature, updated_at) VALUES "
       "(?, 1, 1, 9, 9, x'00', 1), (?, 40, 1, 9, 9, x'00', 1), (?, 80, 1, 9, 9, x'00', 1)",
       {project_id_, project_id_, project_id_});
  auto c = controller();
  settle(c->refreshAll());
  // No face placed: the prompt starts at one row.
  const auto start = c->rowConnectPromptStart();
  EXPECT_EQ(start.found, 0);
  EXPECT_EQ(start.chosen, 1);
  // The prompt offers at most as many rows as there are faces. None has a row yet, so found is 0,
  // while the proposed choice is raised to 1.
  EXPECT_EQ(start.maxRows, 3);
  EXPECT_FALSE(c->canExportRoster());
  // One row differs from the zero rows found, so the choice also seats the faces, and with that
  // the export becomes available.
  settle(c->applyRowConnectPromptChoice(start.chosen, true));
  EXPECT_EQ(c->distinctPlacedGridRowCount(), 1);
  EXPECT_TRUE(c->showRowConnectLines());
  EXPECT_TRUE(c->canExportRoster());
  // Unticking the lines with the same count turns them off without a re-grid.
  settle(c->applyRowConnectPromptChoice(1, false));
  EXPECT_FALSE(c->showRowConnectLines());
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

using testing_support::settle;

// Covers the person photos around three faces already seated side by side. The controller is built
// on the first call of c(), so a test can first arrange rows and settings that the controller then
// loads; rows changed later need a refresh.
class GprPersonPhotoTest : public testing_support::GprDbFixture {
 protected:
  void SetUp() override {
    GprDbFixture::SetUp();
    project_id_ = addProject();
    exec("INSERT INTO gpr_group_image (project_id, stored_path, width, height, created_at) VALUES (?, '/g.jpg', 900, "
         "600, 1)",
         {project_id_});
    for (int i = 0; i < 3; ++i) {
      // The faces stand at x 100, 250 and 400 in row 1, columns 1 to 3. Each has a feature of its
      // own, eight times 'a', 'b' or 'c', so a copied feature shows which face it came from.
      exec("INSERT INTO gpr_group_face (project_id, x, y, width, height, feature, grid_row, grid_col, match_score, "
           "updated_at) VALUES (?, ?, 100, 60, 60, ?, 1, ?, 0.6, 1)",
           {project_id_, 100 + 150 * i, QByteArray(8, char('a' + i)), i + 1});
    }
    faces_ = rows("SELECT id FROM gpr_group_face ORDER BY id");
    handle_ = bus().on(QString::fromLatin1(events::kGprProgress), [this](const std::any& payload) {
      const auto e = std::any_cast<GprProgressEvent>(payload);
      progress_.push_back(e.message);
      // Cancels from inside the progress event, so the stop request arrives at an exact step and
      // not at some moment set by a timer.
      if (stopAfter_ && e.message == *stopAfter_) controller_->cancelPipeline();
    });
  }
  void TearDown() override {
    // The order matters: the handler uses controller_, and the controller holds a pointer to the
    // database. So the handler goes first, then the controller, and the database last.
    bus().off(QString::fromLatin1(events::kGprProgress), handle_);
    controller_.reset();
    GprDbFixture::TearDown();
  }
  GprProjectDetailController& c() {
    if (!controller_) {
      GprDetailServices services;
      services.database = &db();
      services.faces = std::make_shared<FaceClusterService>();
      // ready_ is read whenever the controller asks, but settleMs_ is copied here. It has to be
      // set before the first call of c().
      services.enginesReady = [this] { return ready_; };
      services.dialogSettleMs = settleMs_;
      services.openProgressDialog = [this] { ++dialogs_; };
      controller_ = std::make_unique<GprProjectDetailController>(GprProject{project_id_, "p", {}, "/nowhere"},
                                                                 std::move(services));
      QObject::connect(controller_.get(), &GprProjectDetailController::notice,
                       [this](const GprNotice& n) { notices_.push_back(n); });
      settle(controller_->refreshAll());
    }
    return *controller_;
  }
  qint64 face(int i) { return faces_[i]["id"].toLongLong(); }
  // Inserts a person photo directly and returns its id. The controller learns of it when it next
  // loads, so the tests call this before their first c().
  qint64 addIdImage(const QString& name) {
    return sql([&](SqliteConnection& con) {
      return con.insert("gpr_id_image", {{"project_id", project_id_}, {"display_name", name}, {"stored_path", ""},
                                         {"feature", QByteArray(4, 'x')}, {"created_at", 1}});
    });
  }

  qint64 project_id_ = 0;
  int settleMs_ = 0;
  int dialogs_ = 0;
  bool ready_ = true;
  QList<QVariantMap> faces_;
  QStringList progress_;
  // The exact progress text at which to cancel. Without a value nothing is cancelled.
  std::optional<QString> stopAfter_;
  QList<GprNotice> notices_;
  EventBus::Handle handle_ = 0;
  std::unique_ptr<GprProjectDetailController> controller_;
};

TEST_F(GprPersonPhotoTest, NamingAnUnboundFaceMakesItsPersonPhotoAndBlankNamingClearsIt) {
  // The name is stored without its outer spaces. The new person photo has no file of its own: it
  // takes over the feature of the face, and since it comes from that very face the score is set to
  // 1.0.
  settle(c().renameGroupFaceDisplayLabel(face(0), QStringLiteral("  张三 ")));
  const QList<QVariantMap> made = rows("SELECT id, display_name, stored_path, feature FROM gpr_id_image");
  ASSERT_EQ(made.size(), 1);
  EXPECT_EQ(made[0]["display_name"].toString(), QStringLiteral("张三"));
  EXPECT_EQ(made[0]["stored_path"].toString(), QString());
  EXPECT_EQ(made[0]["feature"].toByteArray(), QByteArray(8, 'a'));
  const QVariantMap bound = rows("SELECT id_image_id, match_score, matched_name FROM gpr_group_face WHERE id = ?",
                                 {face(0)})[0];
  EXPECT_EQ(bound["id_image_id"].toLongLong(), made[0]["id"].toLongLong());
  EXPECT_EQ(bound["match_score"].toDouble(), 1.0);
  EXPECT_EQ(bound["matched_name"].toString(), QStringLiteral("张三"));
  EXPECT_EQ(value("SELECT id_photo_count FROM gpr_projects WHERE id = ?", {project_id_}).toInt(), 1);
  EXPECT_EQ(notices_.value(0), (GprNotice{GprNotice::Severity::Success, "成功", "已创建人物并关联到该人脸"}));
  EXPECT_FALSE(c().isBusy());

  // Spaces on an unbound face clear its name and keep its score.
  exec("UPDATE gpr_group_face SET matched_name = '旧' WHERE id = ?", {face(1)});
  settle(c().refreshAll());
  settle(c().renameGroupFaceDisplayLabel(face(1), QStringLiteral("   ")));
  const QVariantMap cleared = rows("SELECT match_score, matched_name FROM gpr_group_face WHERE id = ?", {face(1)})[0];
  // The name becomes NULL, not an empty text, and no person photo is made for it.
  EXPECT_TRUE(cleared["matched_name"].isNull());
  EXPECT_EQ(cleared["match_score"].toDouble(), 0.6);
}

TEST_F(GprPersonPhotoTest, NamingABoundFaceRenamesItsPersonPhotoAndEveryFaceBoundToIt) {
  const qint64 person = addIdImage(QStringLiteral("甲"));
  // Two faces share one person photo. Renaming through the first must reach the third as well, or
  // the roster would show two names for one person.
  exec("UPDATE gpr_group_face SET id_image_id = ?, matched_name = '甲' WHERE id IN (?, ?)", {person, face(0), face(2)});
  settle(c().renameGroupFaceDisplayLabel(face(0), QStringLiteral("乙")));
  EXPECT_EQ(value("SELECT display_name FROM gpr_id_image WHERE id = ?", {person}).toString(), QStringLiteral("乙"));
  EXPECT_EQ(value("SELECT matched_name FROM gpr_group_face WHERE id = ?", {face(2)}).toString(), QStringLiteral("乙"));
  // An empty text stores nothing.
  settle(c().renameGroupFaceDisplayLabel(face(0), QString()));
  EXPECT_EQ(value("SELECT display_name FROM gpr_id_image WHERE id = ?", {person}).toString(), QStringLiteral("乙"));
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_id_image").toInt(), 1);
}

TEST_F(GprPersonPhotoTest, NoPersonPhotoIsMadeBeforeTheModelsAreReady) {
  ready_ = false;
  settle(c().createIdImageFromUnmatchedGroupFace(face(0), QStringLiteral("丙")));
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_id_image").toInt(), 0);
  EXPECT_EQ(notices_.value(0), (GprNotice{GprNotice::Severity::Warning, "提示", "模型尚未初始化，请稍后再试"}));
}

TEST_F(GprPersonPhotoTest, ClearingStopsBetweenDeletionsAndOnlyUnmatchedKeepsBoundOnes) {
  const qint64 bound = addIdImage(QStringLiteral("甲"));
  for (const char* n : {"乙", "丙", "丁"}) addIdImage(QString::fromUtf8(n));
  exec("UPDATE gpr_group_face SET id_image_id = ? WHERE id = ?", {bound, face(0)});

  // Stopped after the second deletion: the rest stay, and the user is told.
  stopAfter_ = QStringLiteral("正在删除 2/3");
  settle(c().clearRosterIdImages(true));
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_id_image").toInt(), 2);
  // The stored count must match what is left even when the run was stopped half way.
  EXPECT_EQ(value("SELECT id_photo_count FROM gpr_projects WHERE id = ?", {project_id_}).toInt(), 2);
  EXPECT_EQ(progress_.last(), QStringLiteral("已停止删除"));
  EXPECT_EQ(notices_.value(0), (GprNotice{GprNotice::Severity::Warning, "提示", "已停止删除，部分人物已删除"}));
  EXPECT_FALSE(c().isBusy());
  // The cancel request is cleared when the run ends, so that the next operation does not start out
  // cancelled.
  EXPECT_FALSE(c().isCancelled());

  // Stopped before the first deletion: cancelled, nothing refreshed or said.
  progress_.clear();
  notices_.clear();
  stopAfter_ = QStringLiteral("准备删除…");
  settle(c().clearRosterIdImages(true));
  EXPECT_EQ(progress_, (QStringList{QStringLiteral("准备删除…"), QStringLiteral("已取消")}));
  EXPECT_TRUE(notices_.isEmpty());

  stopAfter_.reset();
  settle(c().clearRosterIdImages(true));
  // The uncancelled run removes the last unmatched photo and leaves the bound one.
  EXPECT_EQ(value("SELECT id FROM gpr_id_image").toLongLong(), bound);
  EXPECT_EQ(notices_.value(0), (GprNotice{GprNotice::Severity::Success, "完成", "已清空未匹配人物"}));
  EXPECT_EQ(progress_.last(), QStringLiteral("完成"));
}

TEST_F(GprPersonPhotoTest, EveryOperationIsRefusedWhileOneRuns) {
  const qint64 person = addIdImage(QStringLiteral("甲"));
  // The five calls below have to be refused within this time, because afterwards the clear goes on
  // and deletes the photo.
  settleMs_ = 300;  // the clear holds the busy flag while its dialog settles
  QFuture<void> clearing = c().clearRosterIdImages(false);
  // The flag is set before the future is returned, so there is no gap in which a second operation
  // could slip in.
  ASSERT_TRUE(c().isBusy());
  EXPECT_EQ(dialogs_, 1);
  const QList<QVariantMap> seatsBefore = rows("SELECT id, grid_row, grid_col FROM gpr_group_face ORDER BY id");
  settle(c().reapplyGroupGridWithClusterCount(3));
  settle(c().reapplyGroupGridFullyAuto());
  settle(c().deleteIdImageById(person));
  settle(c().clearRosterIdImages(false));
  // The frame is large enough, so a warning about its size would not explain a refusal. The busy
  // check comes first and says nothing.
  settle(c().addFacesInSelectedRegion(QRectF(0, 0, 300, 300)));
  EXPECT_EQ(rows("SELECT id, grid_row, grid_col FROM gpr_group_face ORDER BY id"), seatsBefore);
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_id_image").toInt(), 1);
  // The refused clear has not opened a second dialog.
  EXPECT_EQ(dialogs_, 1);
  EXPECT_TRUE(notices_.isEmpty());
  settle(clearing);
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_id_image").toInt(), 0);
  EXPECT_FALSE(c().isBusy());
}

TEST_F(GprPersonPhotoTest, ClearingOnlyUnmatchedWithoutFacesDoesNothing) {
  addIdImage(QStringLiteral("甲"));
  // Without group faces no photo can be told apart as matched or unmatched. Clearing the unmatched
  // ones then ends before any progress is shown, while clearing all of them does not depend on
  // faces and goes ahead.
  exec("DELETE FROM gpr_group_face");
  settle(c().clearRosterIdImages(true));
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_id_image").toInt(), 1);
  EXPECT_TRUE(progress_.isEmpty());
  settle(c().clearRosterIdImages(false));
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_id_image").toInt(), 0);
  EXPECT_EQ(notices_.value(0), (GprNotice{GprNotice::Severity::Success, "完成", "已清空全部人物"}));
}

}  // namespace
}  // namespace zv
