// Person photos bound to group faces through the controller, with a fake
// face batch that answers per photo: new photos, every eligible photo, and
// the imports that end in them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QPromise>
#include <QSignalSpy>

#include "controller/group_photo_roster/gpr_project_detail_controller.h"
#include "database/gpr_db_fixture.h"
#include "roster/gpr_notice_print.h"
#include "service/native/face_cluster_service.h"
#include "utils/event_bus.h"
#include "utils/spreadsheet/xlsx_archive.h"

namespace zv {

namespace {

using testing_support::awaitResult;
using testing_support::settle;

// Answers each asked path with the faces given for it.
class PerPhotoFaceBatch : public FaceClusterService {
 public:
  QHash<QString, std::vector<std::pair<bridge::FaceDetection, std::vector<float>>>> facesByName;
  // For a file not named above.
  std::vector<std::pair<bridge::FaceDetection, std::vector<float>>> defaultFaces;
  // The engine's error for a file it could not read, by name.
  QHash<QString, std::string> errorByName;
  // When set, asked first, with the file itself.
  std::function<std::vector<std::pair<bridge::FaceDetection, std::vector<float>>>(const QString&)> facesOf;
  QList<QStringList> askedRuns;
  bool succeed = true;
  QList<QStringList> ocrLines;
  bool ocrFails = false;

  QFuture<ClusterProgress> clusterWithProgress(const QStringList& paths, bool, double,
                                               const ClusterOptions&) override {
    askedRuns.push_back(paths);
    last_ = ClusterResult{};
    last_.success = succeed;
    for (const QString& p : paths) {
      ImageFaceResult r;
      r.path = p.toStdString();
      const QString name = QFileInfo(p).fileName();
      if (facesOf) {
        const QSize size = QImageReader(p).size();
        r.imageWidth = uint32_t(size.width());
        r.imageHeight = uint32_t(size.height());
      }
      const auto found = facesOf                   ? facesOf(p)
                         : facesByName.contains(name) ? facesByName.value(name)
                                                      : defaultFaces;
      for (const auto& [d, e] : found) {
        r.faces.push_back(d);
        r.embeddings.push_back(e);
      }
      if (errorByName.contains(name)) {
        r.faces.clear();
        r.embeddings.clear();
        r.error = errorByName.value(name);
      }
      last_.imageResults.push_back(r);
    }
    QPromise<ClusterProgress> promise;
    promise.start();
    ClusterProgress item;
    item.stage = "detecting";
    item.current = 1;
    item.fraction = 50;
    promise.addResult(item);
    promise.finish();
    return promise.future();
  }
  QFuture<ClusterResult> getLastClusterResult() override { return QtFuture::makeReadyFuture(last_); }
  QFuture<qint64> cancelAllFaceTasks() override { return QtFuture::makeReadyFuture(qint64(0)); }
  QFuture<QList<QStringList>> ocrDetectBatch(bool, const QStringList& paths,
                                             std::function<void(const OcrBatchProgress&)> onProgress) override {
    if (onProgress) onProgress(OcrBatchProgress{0, 0});
    if (ocrFails) return QtFuture::makeExceptionalFuture<QList<QStringList>>(std::make_exception_ptr(QException()));
    if (onProgress) onProgress(OcrBatchProgress{std::uint32_t(paths.size()), std::uint32_t(paths.size())});
    return QtFuture::makeReadyFuture(ocrLines.mid(0, paths.size()));
  }

 private:
  ClusterResult last_;
};

bridge::FaceDetection detectionOf(float side, float score) {
  bridge::FaceDetection d;
  d.box = bridge::FaceBox{10, 20, side, side};
  d.score = score;
  return d;
}

// Unit vectors unitAlong one axis of eight.
std::vector<float> unitAlong(int axis, float other = 0) {
  std::vector<float> v(8, 0.0f);
  v[std::size_t(axis)] = 1.0f;
  if (other != 0) v[std::size_t((axis + 1) % 8)] = other;
  return v;
}

class GprIdMatchFlowTest : public testing_support::GprDbFixture {
 protected:
  void SetUp() override {
    GprDbFixture::SetUp();
    folder_ = tempPath(QStringLiteral("roster"));
    QDir().mkpath(folder_);
    project_id_ = addProject(QStringLiteral("班"), folder_);
    group_photo_ = QDir(folder_).filePath(QStringLiteral("group_photo.jpg"));
    exec("INSERT INTO gpr_group_image (project_id, stored_path, width, height, created_at) VALUES (?, ?, 800, 600, 1)",
         {project_id_, group_photo_});
    // Three seated faces unitAlong axes 0, 1 and 2.
    for (int i = 0; i < 3; ++i) {
      exec("INSERT INTO gpr_group_face (project_id, x, y, width, height, feature, grid_row, grid_col, updated_at) "
           "VALUES (?, ?, 100, 50, 50, ?, 1, ?, 1)",
           {project_id_, 100 * (i + 1), gprFeatureBlob(unitAlong(i)), i + 1});
    }
    fake_ = std::make_shared<PerPhotoFaceBatch>();
    progress_handle_ = bus().on(QString::fromLatin1(events::kGprProgress), [this](const std::any& payload) {
      const auto e = std::any_cast<GprProgressEvent>(payload);
      progress_.push_back(e);
      if (cancelOn_ == e.message && c_) c_->cancelPipeline();
    });
  }
  void TearDown() override {
    bus().off(QString::fromLatin1(events::kGprProgress), progress_handle_);
    c_.reset();
    GprDbFixture::TearDown();
  }

  GprProjectDetailController& c() {
    if (!c_) {
      GprDetailServices s;
      s.database = &db();
      s.faces = fake_;
      s.enginesReady = [this] { return ready_; };
      s.dialogSettleMs = 0;
      s.openProgressDialog = [this] { ++dialogs_; };
      s.imageDimensions = [](const QString&) { return QtFuture::makeReadyFuture(bridge::ImageDimensions{40, 50}); };
      s.track = [this](const QString& event, const QString& module, const TrackOptions& o) {
        tracked_.push_back(event + "/" + module + "/" + QString::number(o.result.value_or(-1)));
        if (o.errorMsg) trackedErrors_.push_back(*o.errorMsg);
      };
      s.ensurePack = [this](const QString& pack) {
        packs_.push_back("+" + pack);
        if (packFails_) {
          return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(DataError("模型包缺失")));
        }
        return QtFuture::makeReadyFuture();
      };
      s.releasePack = [this](const QString& pack) {
        packs_.push_back("-" + pack);
        return QtFuture::makeReadyFuture();
      };
      s.initNameExtractor = [] {};
      s.extractPersonName = [](const QStringList& lines) {
        ExtractedName n;
        if (!lines.isEmpty() && lines[0].startsWith(QStringLiteral("姓名："))) {
          n.name = lines[0].mid(3);
          n.level = 3;
        }
        return QtFuture::makeReadyFuture(n);
      };
      c_ = std::make_unique<GprProjectDetailController>(GprProject{project_id_, "班", {}, folder_}, std::move(s));
      QObject::connect(c_.get(), &GprProjectDetailController::notice,
                       [this](const GprNotice& n) { notices_.push_back(n); });
      settle(c_->refreshAll());
    }
    return *c_;
  }

  qint64 addPhoto(const QString& name, const QString& file) {
    return awaitResult(GprStoreRepository(db()).insertIdImage(project_id_, name, QDir(folder_).filePath(file), {}, {},
                                                             gprFeaturePlaceholder()));
  }
  void photoFaces(const QString& file, std::vector<std::pair<bridge::FaceDetection, std::vector<float>>> faces) {
    fake_->facesByName.insert(file, std::move(faces));
  }
  // face id -> (person photo name) for bound faces, by face order.
  QStringList bindings() {
    QStringList out;
    for (const QVariantMap& r : rows("SELECT f.id, i.display_name FROM gpr_group_face f LEFT JOIN gpr_id_image i "
                                     "ON i.id = f.id_image_id ORDER BY f.id")) {
      out << (r["display_name"].isNull() ? QStringLiteral("-") : r["display_name"].toString());
    }
    return out;
  }
  QString lastProgress() const { return progress_.isEmpty() ? QString() : progress_.last().message; }
  int finals() const {
    return int(std::count_if(progress_.begin(), progress_.end(), [](const GprProgressEvent& e) { return !e.isRunning; }));
  }

  QString folder_;
  qint64 project_id_ = 0;
  QString group_photo_;
  std::shared_ptr<PerPhotoFaceBatch> fake_;
  std::unique_ptr<GprProjectDetailController> c_;
  bool ready_ = true;
  bool packFails_ = false;
  int dialogs_ = 0;
  QString cancelOn_;
  QList<GprNotice> notices_;
  QList<GprProgressEvent> progress_;
  QStringList tracked_, trackedErrors_, packs_;
  EventBus::Handle progress_handle_ = 0;
};

TEST_F(GprIdMatchFlowTest, NewPhotosBindOneToOneAndKeepTheirFaceAndBox) {
  // 甲 resembles face 1 most; 乙 resembles face 1 too but less, and face 2
  // enough; 丙 resembles nothing.
  const qint64 a = addPhoto("甲", "a.jpg");
  const qint64 b = addPhoto("乙", "b.jpg");
  const qint64 d = addPhoto("丙", "d.jpg");
  photoFaces("a.jpg", {{detectionOf(30, 0.9f), unitAlong(0)}});
  photoFaces("b.jpg", {{detectionOf(30, 0.9f), {0.8f, 0.7f, 0, 0, 0, 0, 0, 0}}});
  photoFaces("d.jpg", {{detectionOf(30, 0.9f), unitAlong(5)}});
  settle(c().runAppendIdMatchToExistingGroupFaces({a, b, d, 999}, 0.975, 0.97, 0.88, 0.992));
  EXPECT_EQ(bindings(), (QStringList{"甲", "乙", "-"}));
  EXPECT_EQ(fake_->askedRuns.value(0).size(), 3);
  const QVariantMap photoA = rows("SELECT feature, avatar_x, avatar_w FROM gpr_id_image WHERE id = ?", {a})[0];
  EXPECT_EQ(gprFeatureFromBlob(photoA["feature"].toByteArray()), unitAlong(0));
  EXPECT_EQ(photoA["avatar_x"].toDouble(), 10);
  EXPECT_EQ(photoA["avatar_w"].toDouble(), 30);
  // The unbound one got its feature all the same.
  EXPECT_EQ(gprFeatureFromBlob(value("SELECT feature FROM gpr_id_image WHERE id = ?", {d}).toByteArray()), unitAlong(5));
  EXPECT_EQ(value("SELECT matched_name FROM gpr_group_face WHERE id_image_id = ?", {b}).toString(), "乙");
  EXPECT_EQ(lastProgress(), "完成");
  EXPECT_EQ(finals(), 1);
  // 丙 is left: the run says so, and why, instead of "匹配完成".
  EXPECT_EQ(notices_.value(0), (GprNotice{GprNotice::Severity::Warning, "提示",
                                          "已绑定 2/3 个姓名，1 张头像未找到匹配的人脸（1 张与合影中未绑定的人脸都不够相似）"}));
  EXPECT_EQ(tracked_, (QStringList{"group_photo_roster_task_start/group_photo_roster/-1",
                                   "group_photo_roster_task_finish/group_photo_roster/1"}));
  // Detection progress: fraction 50 read as a half of the span.
  const auto detecting = std::find_if(progress_.begin(), progress_.end(),
                                      [](const GprProgressEvent& e) { return e.message.startsWith("正在匹配人脸"); });
  ASSERT_NE(detecting, progress_.end());
  EXPECT_EQ(detecting->message, "正在匹配人脸 1/3");
  EXPECT_NEAR(detecting->progress, 0.925, 1e-9);
}

TEST_F(GprIdMatchFlowTest, APhotoWithoutAFaceIsNamedAndTheOthersStillBind) {
  const qint64 a = addPhoto("甲", "a.jpg");
  const qint64 b = addPhoto("乙", "b.jpg");
  photoFaces("b.jpg", {{detectionOf(30, 0.9f), unitAlong(1)}});
  settle(c().runAppendIdMatchToExistingGroupFaces({a, b}, 0.975, 0.97, 0.88, 0.992));
  EXPECT_EQ(notices_.value(0), (GprNotice{GprNotice::Severity::Warning, "提示", "人物照未检测到人脸：甲"}));
  EXPECT_EQ(notices_.value(1), (GprNotice{GprNotice::Severity::Warning, "提示",
                                          "已绑定 1/2 个姓名，1 张头像未找到匹配的人脸（1 张未检测到人脸）"}));
  EXPECT_EQ(bindings(), (QStringList{"-", "乙", "-"}));
  EXPECT_EQ(value("SELECT feature FROM gpr_id_image WHERE id = ?", {a}).toByteArray(), gprFeaturePlaceholder());
  EXPECT_EQ(lastProgress(), "完成");

  // A photo cut short, which the engine could not decode, is named as
  // damaged, not as one without a face, and without the engine's English.
  notices_.clear();
  fake_->errorByName.insert("a.jpg", "加载图片失败: Premature end of JPEG file");
  settle(c().runAppendIdMatchToExistingGroupFaces({a}, 0.975, 0.97, 0.88, 0.992));
  EXPECT_EQ(notices_.value(0).content, QStringLiteral("无法读取人物照：甲（图片已损坏或格式不受支持）"));
  // The run's summary counts it apart from the photos without a face.
  EXPECT_EQ(notices_.value(1).content,
            QStringLiteral("已绑定 0/1 个姓名，1 张头像未找到匹配的人脸（1 张图片已损坏或格式不受支持）"));
}

TEST_F(GprIdMatchFlowTest, CancelOrFailureBindsNothing) {
  const qint64 a = addPhoto("甲", "a.jpg");
  photoFaces("a.jpg", {{detectionOf(30, 0.9f), unitAlong(0)}});
  // Cancelled while the photos are searched.
  cancelOn_ = "正在匹配人脸 1/1";
  settle(c().runAppendIdMatchToExistingGroupFaces({a}, 0.975, 0.97, 0.88, 0.992));
  EXPECT_EQ(bindings(), (QStringList{"-", "-", "-"}));
  EXPECT_EQ(lastProgress(), "已取消");
  EXPECT_TRUE(notices_.isEmpty());

  // The engine reports a failure: a warning, "完成", nothing written. (A
  // stop holds until the next entry flow; a new page starts afresh.)
  cancelOn_.clear();
  c_.reset();
  fake_->succeed = false;
  progress_.clear();
  settle(c().runAppendIdMatchToExistingGroupFaces({a}, 0.975, 0.97, 0.88, 0.992));
  EXPECT_EQ(notices_.value(0), (GprNotice{GprNotice::Severity::Warning, "提示", "人物照处理失败"}));
  EXPECT_EQ(lastProgress(), "完成");
  EXPECT_EQ(bindings(), (QStringList{"-", "-", "-"}));

  // Models not ready: the warning and nothing else.
  ready_ = false;
  notices_.clear();
  progress_.clear();
  settle(c().runAppendIdMatchToExistingGroupFaces({a}, 0.975, 0.97, 0.88, 0.992));
  EXPECT_EQ(notices_, (QList<GprNotice>{{GprNotice::Severity::Warning, "提示", "模型尚未初始化，请稍后再试"}}));
  EXPECT_TRUE(progress_.isEmpty());
}

TEST_F(GprIdMatchFlowTest, FullScanSkipsBoundAndCutPhotosAndAStopWhileSavingIsNoSuccess) {
  const qint64 bound = addPhoto("甲", "a.jpg");
  exec("UPDATE gpr_group_face SET id_image_id = ?, matched_name = '甲' WHERE grid_col = 1", {bound});
  addPhoto("剪", "from_group_face_3.jpg");
  addPhoto("乙", "b.jpg");
  photoFaces("b.jpg", {{detectionOf(30, 0.9f), unitAlong(2)}});
  photoFaces("a.jpg", {{detectionOf(30, 0.9f), unitAlong(1)}});
  settle(c().matchAllIdImagesToUnmatchedGroupFacesInner(c().idImages(), 0.992, 0.99, 0.95, 0.998));
  // Only 乙 was offered.
  ASSERT_EQ(fake_->askedRuns.size(), 1);
  EXPECT_EQ(fake_->askedRuns[0], (QStringList{QDir(folder_).filePath("b.jpg")}));
  EXPECT_EQ(bindings(), (QStringList{"甲", "-", "乙"}));
  EXPECT_EQ(lastProgress(), "完成");
  EXPECT_EQ(notices_.value(0), (GprNotice{GprNotice::Severity::Success, "成功", "匹配完成"}));

  // A new photo, stopped while the photos are being saved: it ends with
  // "已取消" and shows no success.
  exec("UPDATE gpr_group_face SET id_image_id = NULL, matched_name = NULL WHERE grid_col = 3");
  settle(c().refreshAll());
  notices_.clear();
  progress_.clear();
  cancelOn_ = "正在保存人物…";
  settle(c().matchAllIdImagesToUnmatchedGroupFacesInner(c().idImages(), 0.992, 0.99, 0.95, 0.998));
  EXPECT_EQ(lastProgress(), "已取消");
  EXPECT_EQ(finals(), 1);
  EXPECT_TRUE(notices_.isEmpty());

  // Nothing left to offer, and then no unbound face.
  cancelOn_.clear();
  c_.reset();
  exec("UPDATE gpr_group_face SET id_image_id = (SELECT id FROM gpr_id_image WHERE display_name = '乙') "
       "WHERE grid_col = 3");
  notices_.clear();
  settle(c().refreshAll());
  settle(c().matchAllIdImagesToUnmatchedGroupFacesInner(c().idImages(), 0.992, 0.99, 0.95, 0.998));
  EXPECT_EQ(notices_.value(0).content, "没有可供匹配的人物照片（均已绑定合影脸或仅合影裁剪人物）");
  exec("UPDATE gpr_group_face SET id_image_id = ? WHERE grid_col = 2", {bound});
  notices_.clear();
  settle(c().matchAllIdImagesToUnmatchedGroupFacesInner(c().idImages(), 0.992, 0.99, 0.95, 0.998));
  EXPECT_EQ(notices_.value(0).content, "合影中暂无可绑定的人脸框");
  EXPECT_EQ(lastProgress(), "完成");
}

TEST_F(GprIdMatchFlowTest, PersonPhotosNamedByRecognisedTextOrByFileNameAfterAFailedPack) {
  const QString src = tempPath("src");
  QDir().mkpath(src);
  for (const QString& name : {QStringLiteral("x1.jpg"), QStringLiteral("x2.png")}) {
    QImage(8, 8, QImage::Format_RGB32).save(QDir(src).filePath(name));
  }
  const QStringList paths{QDir(src).filePath("x1.jpg"), QDir(src).filePath("x2.png")};
  fake_->ocrLines = {{QStringLiteral("姓名：王五")}, {QStringLiteral("无关文字")}};
  settle(c().importIdPhotoPaths(paths, GprIdImportNamingMode::ocr, true));
  EXPECT_EQ(value("SELECT group_concat(display_name, '|') FROM (SELECT display_name FROM gpr_id_image ORDER BY id)")
                .toString(),
            "王五|");
  EXPECT_EQ(packs_, (QStringList{"+ocr", "-ocr"}));
  // The recognition's first report, 0/0, sits at the start of its span.
  const auto ocr = std::find_if(progress_.begin(), progress_.end(),
                                [](const GprProgressEvent& e) { return e.message == "OCR 识别 0/0"; });
  ASSERT_NE(ocr, progress_.end());
  EXPECT_NEAR(ocr->progress, 0.05, 1e-9);
  EXPECT_FALSE(c().isBusy());

  exec("DELETE FROM gpr_id_image");
  packFails_ = true;
  notices_.clear();
  packs_.clear();
  settle(c().refreshAll());
  settle(c().importIdPhotoPaths(paths, GprIdImportNamingMode::ocr, false));
  EXPECT_EQ(notices_.value(0),
            (GprNotice{GprNotice::Severity::Warning, "提示", "OCR 初始化失败，已改为按文件名命名：模型包缺失"}));
  EXPECT_EQ(value("SELECT group_concat(display_name, '|') FROM (SELECT display_name FROM gpr_id_image ORDER BY id)")
                .toString(),
            "x1|x2");
  EXPECT_EQ(packs_, (QStringList{"+ocr"}));
}

TEST_F(GprIdMatchFlowTest, ImportsRefuseWhatTheyCannotTake) {
  // Person photos before any group photo.
  exec("DELETE FROM gpr_group_image");
  settle(c().refreshAll());
  settle(c().importIdPhotoPaths({tempPath("a.jpg")}, GprIdImportNamingMode::fileName, false));
  EXPECT_EQ(notices_.value(0), (GprNotice{GprNotice::Severity::Warning, "提示", "请先导入合影"}));
  settle(c().importNamingExcelFromAssistExport(tempPath("names.xlsx")));
  EXPECT_EQ(notices_.value(1), (GprNotice{GprNotice::Severity::Warning, "提示", "请先导入合影"}));
  // A group photo that is no JPEG or PNG.
  settle(c().importGroupPhotoWithIdPhotos(tempPath("class.bmp")));
  EXPECT_EQ(notices_.value(2), (GprNotice{GprNotice::Severity::Warning, "提示", "不支持的图片格式"}));
  EXPECT_EQ(dialogs_, 0);
  EXPECT_TRUE(progress_.isEmpty());
}

TEST_F(GprIdMatchFlowTest, AGroupPhotoWithOnlyGifPersonPhotosImportsAsWithoutThem) {
  const QString src = tempPath("Class.JPG");
  QImage(16, 16, QImage::Format_RGB32).save(src, "JPEG");
  settle(c().importGroupPhotoWithIdPhotos(src, {tempPath("a.gif"), tempPath("b.GIF")}));
  // Copied under the lower-case name, searched, no face: "完成", no person photos.
  const QString copy = QDir(c().project().path).filePath("group_photo.jpg");
  EXPECT_TRUE(QFileInfo::exists(copy));
  EXPECT_EQ(value("SELECT stored_path FROM gpr_group_image WHERE project_id = ?", {project_id_}).toString(), copy);
  EXPECT_EQ(value("SELECT width FROM gpr_group_image WHERE project_id = ?", {project_id_}).toInt(), 40);
  EXPECT_EQ(fake_->askedRuns.size(), 1);
  EXPECT_EQ(notices_.value(0), (GprNotice{GprNotice::Severity::Warning, "提示", "合影上未检测到人脸"}));
  EXPECT_EQ(lastProgress(), "完成");
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_id_image").toInt(), 0);
  // Its old faces went with the old photo.
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_group_face").toInt(), 0);
  EXPECT_TRUE(c().pendingRowConnectPrompt());
  EXPECT_FALSE(c().isBusy());
}

TEST_F(GprIdMatchFlowTest, FirstLoadFillsAMissingSizeAndRemovalWhenIdleChangesNothing) {
  exec("UPDATE gpr_group_image SET width = NULL");
  GprDetailServices s;
  s.database = &db();
  s.faces = fake_;
  s.initialLoadDelayMs = 0;
  s.imageDimensions = [](const QString&) { return QtFuture::makeReadyFuture(bridge::ImageDimensions{640, 480}); };
  GprProjectDetailController fresh(GprProject{project_id_, "旧名", {}, folder_}, s);
  QSignalSpy loaded(&fresh, &GprProjectDetailController::changed);
  fresh.onInit();
  EXPECT_TRUE(fresh.isLoading());
  ASSERT_TRUE(loaded.wait(5000));
  EXPECT_FALSE(fresh.isLoading());
  EXPECT_EQ(fresh.project().name, "班");
  ASSERT_TRUE(fresh.groupImage());
  EXPECT_EQ(fresh.groupImage()->width, 640);
  EXPECT_EQ(fresh.groupFaces().size(), 3);
  EXPECT_EQ(fresh.groupUnnamedFaceCount(), 3);
  // Not busy: removal leaves the flags alone.
  fresh.onClose();
  EXPECT_FALSE(fresh.isCancelled());
}

TEST_F(GprIdMatchFlowTest, RemovalWhileAnImportRunsStopsIt) {
  const QString src = tempPath("x1.jpg");
  QImage(8, 8, QImage::Format_RGB32).save(src);
  GprProjectDetailController& controller = c();
  QFuture<void> run = controller.importIdPhotoPaths({src}, GprIdImportNamingMode::fileName, false);
  // Busy from the start; the removal hook asks the run to stop.
  ASSERT_TRUE(controller.isBusy());
  controller.onClose();
  EXPECT_TRUE(controller.isCancelled());
  settle(run);
  EXPECT_EQ(lastProgress(), "已取消");
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_id_image").toInt(), 0);
  EXPECT_FALSE(controller.isBusy());
}

TEST_F(GprIdMatchFlowTest, UnnamedFacesCountMatchedNamesAndBoundPhotoNames) {
  const qint64 a = addPhoto("甲", "a.jpg");
  const qint64 gone = 9999;
  exec("UPDATE gpr_group_face SET matched_name = '  ' , id_image_id = ? WHERE grid_col = 1", {a});
  exec("UPDATE gpr_group_face SET matched_name = ' 乙 ' WHERE grid_col = 2");
  settle(c().refreshAll());
  EXPECT_EQ(c().groupUnnamedFaceCount(), 1);
  EXPECT_EQ(c().assistNamingDisplayName(c().groupFaces()[0]), "甲");
  EXPECT_EQ(c().assistNamingDisplayName(c().groupFaces()[1]), "乙");
  GprGroupFace orphan = c().groupFaces()[2];
  orphan.idImageId = gone;
  EXPECT_EQ(c().assistNamingDisplayName(orphan), "");
}

// Writes a workbook with python3-openpyxl: one naming sheet of the rows.
QString assistWorkbook(const QString& folder, const QJsonArray& rows, const QJsonArray& pictures = {}) {
  const QString spec = QDir(folder).filePath("spec.json");
  QFile f(spec);
  f.open(QIODevice::WriteOnly);
  f.write(QJsonDocument(QJsonObject{{"sheets", QJsonArray{QJsonObject{{"title", "协助命名"}, {"rows", rows}, {"pictures", pictures}}}}})
              .toJson());
  f.close();
  const QString out = QDir(folder).filePath(QStringLiteral("book_%1.xlsx").arg(rows.size()));
  QFile::remove(out);
  const int rc = QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                   {QStringLiteral(ZV_SOURCE_DIR) + "/tests/support/roster/make_assist_workbook.py", spec, out});
  return rc == 0 ? out : QString();
}

TEST_F(GprIdMatchFlowTest, WorkbooksThatNameNobodyAreRefusedWithTheirReason) {
  const QString head = tempPath("head.png");
  QImage(20, 20, QImage::Format_RGB32).save(head);
  const QJsonArray header{"项目ID", "座次", "头像", "姓名"};
  struct Case {
    const char* what;
    QString path;
    GprNotice notice;
  };
  // A workbook without a sheet is written by hand.
  const QString noSheet = tempPath("no_sheet.xlsx");
  {
    QFile f(noSheet);
    f.open(QIODevice::WriteOnly);
    f.write(writeXlsxArchive(
        {{"_rels/.rels",
          R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
         {"xl/workbook.xml", R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheets/></workbook>)"}}));
  }
  const QString broken = tempPath("broken.xlsx");
  {
    QFile f(broken);
    f.open(QIODevice::WriteOnly);
    f.write("not a workbook");
  }
  const Case cases[] = {
      {"xls", tempPath("names.xls"), {GprNotice::Severity::Warning, "提示", "请使用 .xlsx 格式的协助命名表格"}},
      {"no sheet", noSheet, {GprNotice::Severity::Error, "错误", "Excel 无工作表"}},
      {"header only", assistWorkbook(tempPath(""), QJsonArray{header}), {GprNotice::Severity::Error, "错误", "表格无数据行"}},
      {"no name column",
       assistWorkbook(tempPath(""), QJsonArray{QJsonArray{"项目ID", "名字"}, QJsonArray{1, "甲"}}),
       {GprNotice::Severity::Error, "错误", "缺少「姓名」列（表头须含姓名，且每行有嵌入头像）"}},
      {"names without pictures",
       assistWorkbook(tempPath(""), QJsonArray{header, QJsonArray{1, "", QJsonValue(), "甲"}, QJsonArray{1, "", QJsonValue(), "乙"},
                                               QJsonArray{1, "", QJsonValue(), QJsonValue()}},
                      QJsonArray{QJsonObject{{"cell", "C4"}, {"path", head}}}),
       // Two names without a head and a head without a name.
       {GprNotice::Severity::Warning, "提示", "未解析到有效行：请确认姓名列已填、行内有嵌入头像且可识别人脸（跳过 3 行）"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_FALSE(k.path.isEmpty());
    notices_.clear();
    progress_.clear();
    settle(c().importNamingExcelFromAssistExport(k.path));
    EXPECT_EQ(notices_.value(0), k.notice);
    if (k.notice.severity == GprNotice::Severity::Error) {
      EXPECT_EQ(lastProgress(), "失败");
    }
    EXPECT_FALSE(c().isBusy());
  }
  // A file that is no workbook at all: an error naming the format, never
  // the reader's own words.
  notices_.clear();
  settle(c().importNamingExcelFromAssistExport(broken));
  EXPECT_EQ(notices_.value(0).severity, GprNotice::Severity::Error);
  EXPECT_TRUE(notices_.value(0).content.startsWith(QStringLiteral("导入协助命名表格失败: 不是有效的 xlsx 文件")))
      << notices_.value(0).content.toStdString();
  EXPECT_EQ(lastProgress(), "失败");
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_id_image").toInt(), 0);
  EXPECT_TRUE(fake_->askedRuns.isEmpty());
}

TEST_F(GprIdMatchFlowTest, AWorkbookStoppedBetweenRowsKeepsTheRowsReadSoFarUnbound) {
  const QString head = tempPath("head.png");
  QImage(20, 20, QImage::Format_RGB32).save(head);
  fake_->defaultFaces = {{detectionOf(20, 0.9f), unitAlong(0)}};
  const QJsonArray header{"项目ID", "座次", "头像", "姓名"};
  const QString book = assistWorkbook(
      tempPath(""), QJsonArray{header, QJsonArray{1, "", QJsonValue(), "甲"}, QJsonArray{1, "", QJsonValue(), "乙"}},
      QJsonArray{QJsonObject{{"cell", "C2"}, {"path", head}}, QJsonObject{{"cell", "C3"}, {"path", head}}});
  cancelOn_ = "识别人脸 3/3";
  settle(c().importNamingExcelFromAssistExport(book));
  const auto first = std::find_if(progress_.begin(), progress_.end(),
                                  [](const GprProgressEvent& e) { return e.message == "识别人脸 2/3"; });
  ASSERT_NE(first, progress_.end());
  EXPECT_NEAR(first->progress, 0.05 + 0.38 / 2, 1e-9);
  EXPECT_EQ(lastProgress(), "已取消");
  EXPECT_EQ(value("SELECT group_concat(display_name) FROM gpr_id_image").toString(), "甲");
  EXPECT_TRUE(value("SELECT stored_path FROM gpr_id_image").toString().contains(
      QRegularExpression(QStringLiteral("/assist_excel_\\d+_1\\.png$"))));
  EXPECT_EQ(bindings(), (QStringList{"-", "-", "-"}));
  EXPECT_FALSE(c().isBusy());
}

// Hand-made workbooks crop each head tight to the face, where the detector
// finds nothing (the whole picture is taken for a face) or a face filling the
// picture. Such a picture is framed and read again, and its name binds; a
// picture whose face is found at once with room around it, or not even
// framed, is stored as it came.
TEST_F(GprIdMatchFlowTest, AWorkbookOfTightHeadCropsBindsItsNames) {
  const auto head = [&](const char* file, QColor colour) {
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(colour);
    const QString path = tempPath(file);
    picture.save(path);
    return path;
  };
  // Heads by colour: red found only framed, green found at once filling its
  // picture, blue found at once with room around it, white never.
  const QString red = head("red.png", Qt::red), green = head("green.png", Qt::green), blue = head("blue.png", Qt::blue),
                white = head("white.png", Qt::white);
  fake_->facesOf = [](const QString& path) {
    const QImage picture(path);
    const QRgb centre = picture.pixel(picture.width() / 2, picture.height() / 2);
    const bool never = qRed(centre) > 200 && qGreen(centre) > 200;
    const int axis = never ? 5 : qRed(centre) > 200 ? 0 : qGreen(centre) > 200 ? 1 : 2;
    bridge::FaceDetection d = detectionOf(float(picture.width()), 1.0f);
    d.box = bridge::FaceBox{0, 0, float(picture.width()), float(picture.height())};
    if (!never && (picture.width() > 40 || axis >= 1)) {
      // Unframed, green's face fills 36 of 40 pixels; framed, 36 of 60.
      d = detectionOf(picture.width() > 40 || axis == 1 ? 36 : 16, 0.9f);
      d.landmarks = bridge::FaceLandmark{};
    }
    return std::vector<std::pair<bridge::FaceDetection, std::vector<float>>>{
        {d, d.landmarks ? unitAlong(axis) : unitAlong(7)}};
  };
  const QJsonArray header{"项目ID", "座次", "头像", "姓名"};
  const QString book = assistWorkbook(
      tempPath(""),
      QJsonArray{header, QJsonArray{1, "", QJsonValue(), "甲"}, QJsonArray{1, "", QJsonValue(), "乙"},
                 QJsonArray{1, "", QJsonValue(), "丙"}, QJsonArray{1, "", QJsonValue(), "丁"}},
      QJsonArray{QJsonObject{{"cell", "C2"}, {"path", red}}, QJsonObject{{"cell", "C3"}, {"path", green}},
                 QJsonObject{{"cell", "C4"}, {"path", blue}}, QJsonObject{{"cell", "C5"}, {"path", white}}});
  ASSERT_FALSE(book.isEmpty());
  settle(c().importNamingExcelFromAssistExport(book));
  EXPECT_EQ(bindings(), (QStringList{"甲", "乙", "丙"}));
  for (const QVariantMap& r : rows("SELECT display_name, stored_path FROM gpr_id_image ORDER BY id")) {
    const QString name = r["display_name"].toString();
    SCOPED_TRACE(name.toStdString());
    const QImage stored(r["stored_path"].toString());
    if (name == QStringLiteral("丙") || name == QStringLiteral("丁")) {
      EXPECT_EQ(stored.size(), QSize(40, 40)) << "stored as it came";
    } else {
      EXPECT_EQ(stored.size(), QSize(60, 60)) << "framed";
    }
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM gpr_id_image").toInt(), 4);
  // 丁, never found, is the one name left, and the run says so.
  ASSERT_FALSE(notices_.isEmpty());
  EXPECT_TRUE(notices_.last().content.startsWith(QStringLiteral("已绑定 3/4 个姓名"))) << notices_.last().content.toStdString();
  EXPECT_EQ(lastProgress(), "完成");
  EXPECT_FALSE(c().isBusy());
}

}  // namespace
}  // namespace zv
