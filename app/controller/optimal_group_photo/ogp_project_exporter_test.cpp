// The export of a group-photo project through its detail controller against
// the real engine with the stand-in models: what a scope covers, the proposed
// folder, JPEG outputs checked with exiftool and identify, byte copies of
// untouched photos, a layered PSD read back with psd-tools, names that
// would collide, and a batch ended by a failing photo.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtTest/QTest>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "controller/optimal_group_photo/ogp_project_exporter.h"
#include "data/database.h"
#include "data/optimal_group_photo/ogp_replacement_repository.h"
#include "data/sqlite/sqlite_connection.h"
#include "future_wait.h"
#include "ogp_fusion_photos.h"
#include "ogp_import_engine.h"
#include "service/errors/error_format.h"
#include "service/export/running_exports.h"
#include "service/native/engine_errors.h"
#include "service/native/optimal_group_photo_service.h"
#include "tool_output.h"
#include "utils/data_errors.h"

namespace zv::ogp {
namespace {

using testing_support::awaitFuture;
using testing_support::toolOutput;

// The user text of a finished future's failure; empty when it succeeded.
template <typename T>
QString exporterFailure(QFuture<T> f) {
  // waitForFinished() rethrows the exception kept in the future, and formatUserError turns it into
  // the text a user would see. The call blocks this thread without running its event loop, so the
  // callers first poll isFinished() through qWaitFor.
  try {
    f.waitForFinished();
  } catch (...) {
    return formatUserError(std::current_exception());
  }
  return QString();
}

// A test first adds its rows with addPhoto and the helpers beside it, then calls open(), which
// loads them into a detail controller and builds the exporter on top of that. Rows changed by
// plain SQL after open() reach the controller only through another initData().
class OgpExporterTest : public testing_engine::OgpImportProjectFixture {
 protected:
  // The donor photo is only written to disk here. Its row in the project comes from
  // addReplacement, so a test without a replacement has no donor among its images.
  void SetUp() override {
    OgpImportProjectFixture::SetUp();
    createProject(false);
    donor_ = testing_support::writeFusionPhoto(photos_.filePath(QStringLiteral("供体.jpg")), 2400, 1600,
                                               QColor(60, 90, 160), 2.4f, true);
  }

  // A face photo of 2400 × 1600 with the camera's make in its EXIF.
  QString facePhoto(const QString& name, QColor tint) {
    const QString path =
        testing_support::writeFusionPhoto(photos_.filePath(name), 2400, 1600, tint, 2.4f);
    // The make serves as a marker that later shows whether an export carried the EXIF over.
    // Without -overwrite_original, exiftool would leave a second "_original" file in the photos
    // folder.
    EXPECT_EQ(QProcess::execute(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                             QStringLiteral("-Make=ZorvikTestCam"), path}),
              0);
    return path;
  }
  qint64 addPhoto(const QString& path) { return addImage(project_.id, path); }
  // A stored replacement of a face on the photo, under a named person.
  void addReplacement(qint64 imageId, const QString& personName, qint64 seq) {
    // Target and source face share one new cluster, so they count as the same person. The name is
    // set on the cluster, and it is this name that the tests expect as the PSD group and in the
    // file names of a material pack.
    const qint64 cluster = addCluster(project_.id);
    exec(QStringLiteral("UPDATE ogp_clusters SET name = ? WHERE id = ?"), {personName, cluster});
    const qint64 target = addFace(imageId, cluster);
    const qint64 donorImage = addPhoto(donor_);
    const qint64 source = addFace(donorImage, cluster);
    sql([&](SqliteConnection& c) {
      OgpUpsertArgs a;
      a.projectId = project_.id;
      a.targetFaceId = target;
      a.sourceFaceId = source;
      a.weights.fusionMode = kOgpFusionDirect;
      a.blendSeq = seq;
      OgpReplacementRepository::upsert(c, a);
      return 0;
    });
  }
  // An AI edit whose patch file is not there.
  void addAiEditWithoutPatch(qint64 imageId) {
    // Only the row is written, and nothing creates a file at patch_relpath. The two bound values
    // are the project and the image; the rest describes a 50 × 50 selection at (10, 10) inside a
    // 100 × 100 crop.
    exec(QStringLiteral("INSERT INTO ogp_ai_inpaint_edits (project_id, image_id, blend_seq, selection_left, "
                        "selection_top, selection_width, selection_height, crop_left, crop_top, crop_width, "
                        "crop_height, upload_scale, upload_patch_width, upload_patch_height, api_output_width, "
                        "api_output_height, prompt, patch_relpath, updated_at) VALUES (?, ?, 1, 10, 10, 50, 50, 0, "
                        "0, 100, 100, 1, 100, 100, 100, 100, '', '.ogp_preview/patches/ai_inpaint_99.jpg', 1)"),
         {project_.id, imageId});
  }

  // The controller's warm-up resumes on it: it goes once that has ended.
  void TearDown() override {
    // Tests that never call open() leave detail_ null and have no idle work to wait for.
    if (detail_) {
      EXPECT_TRUE(awaitFuture(detail_->whenIdle(), 60000));
      EXPECT_TRUE(awaitFuture(detail_->previewWarmup(), 60000));
    }
    // The exporter was built on the raw pointer from detail_.get(), and the controller was given a
    // pointer to the fixture's database. Hence the order: exporter, controller, then the base
    // fixture.
    exporter_.reset();
    detail_.reset();
    OgpImportProjectFixture::TearDown();
  }
  void open() {
    OgpDetailServices s;
    s.database = &db();
    s.groupPhoto = engine_;
    detail_ = std::make_unique<OgpProjectDetailController>(project_, s);
    ASSERT_TRUE(awaitFuture(detail_->initData()));
    OgpExportServices e;
    e.engine = engine_;
    // A future that is already finished, so no export is held up at this step.
    e.waitLivePortraitPack = [] { return QtFuture::makeReadyFuture(); };
    // The photo's one face, as the fusion tests place it; the donor's face.
    e.buildReplaceOps = [this](qint64, QList<OgpReplacementPair> pairs) {
      // The flag is read at each call, not when the lambda is made, so a test can set it after
      // open(). The throw also passes through buildComposeSteps, which calls this function.
      if (failReplaceOps_) throw StateError(QStringLiteral("人脸数据缺失"));
      std::vector<bridge::OgpReplaceOp> ops;
      // One op per pair, but the pair's own content is not read: each op names the same donor file
      // and the same two faces. That fits tests that put at most one replacement on a photo.
      for (int k = 0; k < pairs.size(); ++k) {
        bridge::OgpReplaceOp op;
        op.donorImagePath = donor_.toStdString();
        // (1200, 800) is the centre of the 2400 × 1600 photos, and 2.4 is the scale that both
        // facePhoto and SetUp pass to writeFusionPhoto, so the face described here lies where the
        // picture has it.
        op.targetFace = testing_support::fusionFace(1200, 800, 2.4f);
        op.donorFace = testing_support::fusionFace(1200, 800, 2.4f);
        op.fusionMode = 1;
        op.faceSharpenAmount = 0.2f;
        op.replaceRange = 2.3f;
        ops.push_back(op);
      }
      return QtFuture::makeReadyFuture(ops);
    };
    e.buildComposeSteps = [this](qint64 id, QList<OgpReplacementPair> pairs, QList<OgpAiInpaintEdit>) {
      std::vector<bridge::OgpFusionComposeStep> steps;
      // The list of AI edits is unnamed and ignored. A photo with AI edits but no replacements
      // therefore gets no steps at all, which matches an edit whose patch cannot be found.
      if (pairs.isEmpty()) return QtFuture::makeReadyFuture(steps);
      bridge::OgpFusionComposeStep step;
      // The call goes through the member, which open() fills in before any export can start.
      // result() does not wait here, since buildReplaceOps returns a finished future or throws.
      step.replaceOps = exporterServices_.buildReplaceOps(id, pairs).result();
      steps.push_back(step);
      return QtFuture::makeReadyFuture(steps);
    };
    exporterServices_ = e;
    exporter_ = std::make_unique<OgpProjectExporter>(detail_.get(), e);
  }
  std::optional<QString> exportAll(const QString& folder, OgpExportFormat format, int maxSide,
                                   QList<QPair<double, QString>>* progress = nullptr) {
    // Quality is fixed at 95, and a maxSide of 0 means no size limit. The callback does nothing
    // when the caller passes no progress list.
    auto job = exporter_->runExportJob(folder, PrExportScope::all, format, 95, maxSide, {},
                                       [progress](double f, const QString& t) {
                                         if (progress) progress->append({f, t});
                                       });
    // qWaitFor keeps processing events while it polls, so work posted to this thread can go on.
    // result() below rethrows if the job failed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return job.isFinished(); }, 180000));
    return job.result().first;
  }
  // cmp exits with 0 only for equal files. A difference and a file that cannot be opened both give
  // false, so a test that expects false should also check that the output exists.
  static bool sameBytes(const QString& a, const QString& b) {
    return QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}) == 0;
  }

  QString donor_;
  bool failReplaceOps_ = false;
  // One engine serves both the detail controller and the exporter; open() hands the same pointer
  // to each.
  std::shared_ptr<OptimalGroupPhotoService> engine_ = std::make_shared<OptimalGroupPhotoService>();
  std::unique_ptr<OgpProjectDetailController> detail_;
  OgpExportServices exporterServices_;
  std::unique_ptr<OgpProjectExporter> exporter_;
};

TEST_F(OgpExporterTest, ScopesSelectionAndTheProposedFolder) {
  // A second folder below the first, so that the photos are spread over two directories when the
  // export folder is proposed.
  QDir(photos_.path()).mkpath(QStringLiteral("b"));
  const qint64 a1 = addPhoto(testing_engine::writeGroupPhoto(photos_.path(), QStringLiteral("a1.jpg"), 0));
  const qint64 b1 = addPhoto(testing_engine::writeGroupPhoto(photos_.path() + QStringLiteral("/b"), QStringLiteral("b1.jpg"), 1));
  const qint64 a2 = addPhoto(testing_engine::writeGroupPhoto(photos_.path(), QStringLiteral("a2.jpg"), 2));
  addReplacement(b1, QStringLiteral("小王"), 1);
  open();
  // The donor photo is a fourth photo of the project.
  ASSERT_EQ(detail_->images().size(), 4);
  // Scopes come back as positions in the controller's list. Turning them into ids and comparing
  // sets keeps the checks free of the order inside a scope.
  QList<qint64> order;
  for (const OgpImageModel& i : detail_->images()) order << i.id;
  const auto idsOf = [&](const QList<int>& indices) {
    QList<qint64> out;
    for (int i : indices) out << order[i];
    return out;
  };
  // The current photo is b1 and the multi-selection holds a2 plus 99, which is out of range for
  // four images. The selection must join the two and drop the 99.
  detail_->setSelectedIndex(int(order.indexOf(b1)));
  detail_->setMultiSelectedIndices({int(order.indexOf(a2)), 99});
  const QList<qint64> selection = exporter_->exportSelectedImageIds();
  EXPECT_EQ(selection, (QList<qint64>{b1, a2}));
  EXPECT_EQ(exporter_->editedImageCount(), 1);
  // order[3] is taken to be the donor's row, which addReplacement added last. "edited" and
  // "unedited" split the four photos into 1 and 3, and the selection passed along matters only to
  // the "selected" scope.
  struct Case {
    PrExportScope scope;
    QSet<qint64> ids;
  } cases[] = {{PrExportScope::all, {a1, a2, b1, order[3]}},
               {PrExportScope::selected, {b1, a2}},
               {PrExportScope::edited, {b1}},
               {PrExportScope::unedited, {a1, a2, order[3]}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.scope));
    const QList<qint64> ids = idsOf(exporter_->indicesForExportScope(c.scope, selection));
    EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()), c.ids);
  }
  // The list passed in decides, not the controller's state: b1 and a2 are still selected there,
  // yet the scope is empty.
  EXPECT_TRUE(exporter_->exportScopeIsEmpty(PrExportScope::selected, {}));

  // Two of three photos lie in the photos folder; a tie goes to the first met.
  EXPECT_EQ(exporter_->defaultExportDirectoryForImageIds({a1, b1, a2}), QDir(photos_.path()).absolutePath());
  EXPECT_EQ(exporter_->defaultExportDirectoryForImageIds({b1}), QDir(photos_.path() + QStringLiteral("/b")).absolutePath());
  EXPECT_EQ(exporter_->defaultExportDirectoryForImageIds({}), std::nullopt);
  // The row of b1 is still in the project, but a folder that no longer exists on disk must not be
  // proposed.
  ASSERT_TRUE(QDir(photos_.path() + QStringLiteral("/b")).removeRecursively());
  EXPECT_EQ(exporter_->defaultExportDirectoryForImageIds({b1}), std::nullopt);
}

TEST_F(OgpExporterTest, ReplacedFaceCountAndProgressText) {
  // The expected counts agree with rounding m × p to the nearest whole: 3 × 0.3 = 0.9 gives 1, 3 ×
  // 0.5 = 1.5 gives 2, and 3 × 0.02 = 0.06 gives 0. Without faces the count stays 0 at any
  // progress.
  struct Case {
    int m;
    double p;
    int k;
  } cases[] = {{3, 0.3, 1}, {3, 0.5, 2}, {3, 0.9, 3}, {3, 0.93, 3}, {3, 0.02, 0}, {0, 0.5, 0}, {2, 1.0, 2}};
  for (const Case& c : cases) EXPECT_EQ(OgpProjectExporter::replacedFaceCount(c.m, c.p), c.k) << c.m << " " << c.p;
  EXPECT_EQ(OgpProjectExporter::progressSubtitle(2, 5, 1, 3), QStringLiteral("正在导出第2/5张：已替换1/3个人脸"));
}

TEST_F(OgpExporterTest, JpegBatchComposesCopiesUntouchedPhotosAndKeepsNamesApart) {
  const QString edited = facePhoto(QStringLiteral("IMG_1.jpg"), QColor(120, 160, 90));
  // The two names differ only in their extension. Since both are exported as .jpg, they compete
  // for IMG_1.jpg and one has to take the suffix _2.
  const QString twin = facePhoto(QStringLiteral("IMG_1.jpeg"), QColor(160, 120, 90));
  const QString aiOnly = facePhoto(QStringLiteral("IMG_3.jpg"), QColor(90, 120, 160));
  const qint64 editedId = addPhoto(edited);
  addPhoto(twin);
  const qint64 aiId = addPhoto(aiOnly);
  addReplacement(editedId, QStringLiteral("小王"), 1);
  addAiEditWithoutPatch(aiId);
  open();
  // Only the three photos: the donor's row goes, its file stays.
  exec(QStringLiteral("UPDATE ogp_images SET is_deleted = 1 WHERE path = ?"), {donor_});
  // The UPDATE went past the controller, so it has to load the list again. The replacement itself
  // stays in force, because only the donor image's row was flagged.
  ASSERT_TRUE(awaitFuture(detail_->initData()));
  ASSERT_EQ(detail_->images().size(), 3);

  // Neither of the two folder levels exists yet, so the export has to create the whole path.
  const QString folder = photos_.filePath(QStringLiteral("出/最佳合照结果"));
  QList<QPair<double, QString>> progress;
  const std::optional<QString> first = exportAll(folder, OgpExportFormat::jpg, 0, &progress);
  ASSERT_TRUE(first);
  QStringList written = QDir(folder).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(written, (QStringList{QStringLiteral("IMG_1.jpg"), QStringLiteral("IMG_1_2.jpg"), QStringLiteral("IMG_3.jpg")}));
  // Which photo got the plain name depends on the list order; each output
  // belongs to one photo.
  const QString editedOut = sameBytes(twin, folder + QStringLiteral("/IMG_1.jpg")) ? folder + QStringLiteral("/IMG_1_2.jpg")
                                                                                  : folder + QStringLiteral("/IMG_1.jpg");
  const QString twinOut = editedOut.endsWith(QStringLiteral("_2.jpg")) ? folder + QStringLiteral("/IMG_1.jpg")
                                                                       : folder + QStringLiteral("/IMG_1_2.jpg");
  EXPECT_TRUE(sameBytes(twin, twinOut)) << "an untouched photo without a limit is a byte copy";
  EXPECT_TRUE(sameBytes(aiOnly, folder + QStringLiteral("/IMG_3.jpg"))) << "AI edits without patches leave the base";
  EXPECT_FALSE(sameBytes(edited, editedOut));
  // A composed photo keeps its full size when there is no limit, and its JPEG quality is the 95
  // that was asked for.
  EXPECT_EQ(toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q %w %h"), editedOut}),
            QStringLiteral("95 2400 1600"));
  EXPECT_EQ(toolOutput(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-Make"), editedOut}),
            QStringLiteral("ZorvikTestCam"));
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_NEAR(progress.last().first, 1.0, 1e-9);
  // 0/0 faces at 3/3 means the list must end on a photo without replacements. That is IMG_3.jpg,
  // whose AI edit does not count as a replaced face.
  EXPECT_EQ(progress.last().second, QStringLiteral("正在导出第3/3张：已替换0/0个人脸"));
  QStringList texts;
  // The fraction may stay the same but must not fall, also where one photo ends and the next
  // begins. The 1e-9 only allows for floating-point noise.
  for (int i = 0; i < progress.size(); ++i) {
    texts << progress[i].second;
    if (i > 0) {
      EXPECT_GE(progress[i].first, progress[i - 1].first - 1e-9);
    }
  }
  // The edited photo counts its one face from 0 to 1; the others have none.
  const int editedAt = editedOut.endsWith(QStringLiteral("_2.jpg")) ? 2 : 1;
  EXPECT_TRUE(texts.contains(QStringLiteral("正在导出第%1/3张：已替换0/1个人脸").arg(editedAt)));
  EXPECT_TRUE(texts.contains(QStringLiteral("正在导出第%1/3张：已替换1/1个人脸").arg(editedAt)));

  // Again into the same folder: nothing there is overwritten.
  ASSERT_TRUE(exportAll(folder, OgpExportFormat::jpg, 0));
  // Three files from the first run plus three new ones under other names.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 6);

  // With a limit every output is re-encoded at that long side, EXIF kept.
  const QString small = photos_.filePath(QStringLiteral("小"));
  // The long side shrinks from 2400 to 1000, so the short side becomes 1600 × 1000 / 2400. The two
  // photos that were byte copies before now pass through an encoder too, which is why the make is
  // checked on all three.
  ASSERT_TRUE(exportAll(small, OgpExportFormat::jpg, 1000));
  for (const QString& name : QDir(small).entryList(QDir::Files)) {
    SCOPED_TRACE(name.toStdString());
    const QString out = small + QLatin1Char('/') + name;
    // The composing and the resizing operations round 666.67 apart.
    const QString size = toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), out});
    EXPECT_TRUE(size == QStringLiteral("1000 666") || size == QStringLiteral("1000 667")) << size.toStdString();
    EXPECT_EQ(toolOutput(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-Make"), out}),
              QStringLiteral("ZorvikTestCam"));
  }
}

// Deleting the photo a replaced face came from drops that replacement: the
// target exports as imported instead of failing on the missing donor.
TEST_F(OgpExporterTest, APhotoWhoseDonorWasDeletedExportsAsImported) {
  const QString photo = facePhoto(QStringLiteral("IMG_5.jpg"), QColor(120, 160, 90));
  const qint64 id = addPhoto(photo);
  addReplacement(id, QStringLiteral("小李"), 1);
  open();
  ASSERT_TRUE(exporter_->imageIsEdited(id));
  // addReplacement does not return the donor's id, so it is looked up by path. 0 stands for "not
  // found".
  qint64 donorId = 0;
  for (const OgpImageModel& image : detail_->images()) {
    if (image.path == donor_) donorId = image.id;
  }
  ASSERT_NE(donorId, 0);
  // This deletion must go through the controller. Setting is_deleted by SQL, as other tests do,
  // hides the donor but leaves the replacement active, and the photo would still count as edited.
  ASSERT_TRUE(awaitFuture(detail_->deleteImageIds({donorId}), 60000));
  ASSERT_TRUE(awaitFuture(detail_->initData()));
  ASSERT_EQ(detail_->images().size(), 1);
  EXPECT_FALSE(exporter_->imageIsEdited(id));
  const QString folder = photos_.filePath(QStringLiteral("删后导出"));
  ASSERT_TRUE(exportAll(folder, OgpExportFormat::jpg, 0));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("IMG_5.jpg")});
  EXPECT_TRUE(sameBytes(photo, folder + QStringLiteral("/IMG_5.jpg")));
  EXPECT_TRUE(QFile::exists(donor_)) << "the photographer's own file stays";
}

TEST_F(OgpExporterTest, StrokesAreDrawnOntoTheJpeg) {
  const QString photo = facePhoto(QStringLiteral("笔刷.jpg"), QColor(120, 160, 90));
  const qint64 id = addPhoto(photo);
  open();
  OgpCloneStampStroke blur;
  blur.kind = 0;
  // The points are a flat list of x and y values: a horizontal line from (100, 100) to (400, 100).
  blur.points = {100, 100, 400, 100};
  blur.brushRadius = 40;
  blur.sourceX = 1100;  // clone the face's cheek onto the corner
  blur.sourceY = 700;
  blur.opacity = 1;
  blur.hardness = 1;
  blur.commitSeq = 1;
  ASSERT_TRUE(awaitFuture(detail_->ensureCloneStampStrokesLoaded(id)));
  // Nothing is awaited after this call. The export that starts right behind it must already
  // include the stroke.
  detail_->replaceCloneStampStrokes(id, {blur});
  const QString folder = photos_.filePath(QStringLiteral("笔刷出"));
  ASSERT_TRUE(exportAll(folder, OgpExportFormat::jpg, 0));
  const QImage src(photo), out(folder + QStringLiteral("/笔刷.jpg"));
  ASSERT_EQ(out.size(), src.size());
  // Preview space is full size here (2400 ≤ 3000): the stroke's path changed.
  const QRgb a = src.pixel(250, 100), b = out.pixel(250, 100);
  // (250, 100) is the middle of the stroke. The three channel differences are added up, and a sum
  // above 40 is more than the encoding alone is expected to cause.
  EXPECT_GT(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)), 40);
  // A point in the opposite corner, far from the stroke. Its colour may shift a little because the
  // JPEG is encoded anew, but the sum must stay below 15.
  const QRgb c = src.pixel(2300, 1500), d = out.pixel(2300, 1500);
  EXPECT_LT(std::abs(qRed(c) - qRed(d)) + std::abs(qGreen(c) - qGreen(d)) + std::abs(qBlue(c) - qBlue(d)), 15);
}

TEST_F(OgpExporterTest, LayeredPsdHasOneGroupPerReplacement) {
  const qint64 id = addPhoto(facePhoto(QStringLiteral("分层.jpg"), QColor(120, 160, 90)));
  addReplacement(id, QStringLiteral("小王"), 1);
  open();
  const QString out = photos_.filePath(QStringLiteral("psd/分层.psd"));
  // The psd folder does not exist beforehand, so a single export has to create the parent of its
  // output as well.
  auto job = exporter_->exportSingleImage(OgpExportFormat::psd, id, 0, {}, out, 95);
  ASSERT_TRUE(awaitFuture(job));
  // The loop visits only the top level of the layer tree and keeps the groups, so other layers
  // beside them do not matter. Python prints the names as a list, which explains the brackets and
  // quotes in the expected text.
  const QString script = QStringLiteral(
      "import sys\nfrom psd_tools import PSDImage\np = PSDImage.open(sys.argv[1])\n"
      "print(p.width, p.height, [l.name for l in p if l.is_group()])");
  // The full path picks the system's Python, whatever other interpreter comes first in PATH.
  EXPECT_EQ(toolOutput(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, out}),
            QStringLiteral("2400 1600 ['小王']"));
}

TEST_F(OgpExporterTest, MaterialPackHoldsBasePersonAndDonorFaceWithStrokesOnTheBase) {
  const QString photo = facePhoto(QStringLiteral("素材.jpg"), QColor(120, 160, 90));
  const qint64 id = addPhoto(photo);
  addReplacement(id, QStringLiteral("小王"), 1);
  open();
  // The same line and source point as in the JPEG stroke test, but kind and opacity keep their
  // defaults. Its sequence number 2 is higher than the replacement's 1, and the stroke is still
  // expected in the base picture.
  OgpCloneStampStroke stroke;
  stroke.points = {100, 100, 400, 100};
  stroke.brushRadius = 40;
  stroke.sourceX = 1100;
  stroke.sourceY = 700;
  stroke.hardness = 1;
  stroke.commitSeq = 2;
  ASSERT_TRUE(awaitFuture(detail_->ensureCloneStampStrokesLoaded(id)));
  detail_->replaceCloneStampStrokes(id, {stroke});
  const QString pack = photos_.filePath(QStringLiteral("包/素材"));
  // For this format the output path names a folder that receives several files, not a single file.
  ASSERT_TRUE(awaitFuture(exporter_->exportSingleImage(OgpExportFormat::materialPack, id, 0, {}, pack, 95), 120000));
  // Sorting by QDir::Name compares character codes: 小 (U+5C0F) comes before 底 (U+5E95), and "."
  // before "_".
  EXPECT_EQ(QDir(pack).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("小王.png"), QStringLiteral("小王_来源人脸.jpg"), QStringLiteral("底图.jpg")}));
  const QImage src(photo), base(pack + QStringLiteral("/底图.jpg"));
  ASSERT_EQ(base.size(), src.size());
  // The same point in the middle of the stroke as in the JPEG test, read from the base picture
  // without the replaced person.
  const QRgb a = src.pixel(250, 100), b = base.pixel(250, 100);
  EXPECT_GT(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)), 40);
}

TEST_F(OgpExporterTest, AFailingPhotoEndsTheBatchAndKeepsEarlierOutputs) {
  addPhoto(facePhoto(QStringLiteral("a.jpg"), QColor(120, 160, 90)));
  const qint64 b = addPhoto(facePhoto(QStringLiteral("b.jpg"), QColor(90, 160, 120)));
  // Only b.jpg has a replacement, so only b.jpg needs the ops that will fail; a.jpg is exported
  // before it without asking for them.
  addReplacement(b, QStringLiteral("小李"), 1);
  open();
  exec(QStringLiteral("UPDATE ogp_images SET is_deleted = 1 WHERE path = ?"), {donor_});
  ASSERT_TRUE(awaitFuture(detail_->initData()));
  failReplaceOps_ = true;
  const QString folder = photos_.filePath(QStringLiteral("失败"));
  auto job = exporter_->runExportJob(folder, PrExportScope::all, OgpExportFormat::jpg, 95, 0, {}, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return job.isFinished(); }, 60000));
  // The job puts the photo's name in front of the reason, and the reason is the text of the
  // StateError thrown in open()'s lambda.
  EXPECT_EQ(exporterFailure(job), QStringLiteral("导出 b.jpg 时失败：人脸数据缺失"));
  // Hidden files are listed too, so a leftover working file with a leading dot would make this
  // fail. b.jpg itself must leave nothing behind.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.jpg")});

  // No image has this id. A single export reports that as a failed future, without the batch's
  // prefix with a file name.
  auto missing = exporter_->exportSingleImage(OgpExportFormat::jpg, 987654, 0, {}, folder + QStringLiteral("/x.jpg"), 95);
  ASSERT_TRUE(QTest::qWaitFor([&] { return missing.isFinished(); }, 10000));
  EXPECT_EQ(exporterFailure(missing), QStringLiteral("图片不存在"));
}

TEST_F(OgpExporterTest, UnreadablePhotosStayOutAndARawPhotoExportsUnderItsOwnNameWithItsExif) {
  const QString good = facePhoto(QStringLiteral("好.jpg"), QColor(120, 160, 90));
  addPhoto(good);
  // A text file named as a photo, as a burst folder may hold.
  const QString text = photos_.filePath(QStringLiteral("说明.jpg"));
  {
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a photo\n");
  }
  addPhoto(text);
  // A camera RAW file whose working JPEG is in the project's cache; the RAW
  // file carries the camera's EXIF, the working JPEG none.
  const QString raw = photos_.filePath(QStringLiteral("IMG_5952.CR2"));
  // A JPEG under a RAW name, with the make in its EXIF. raw_source.jpg itself is never added to
  // the project, so it must not turn up in the export.
  ASSERT_TRUE(QFile::copy(facePhoto(QStringLiteral("raw_source.jpg"), QColor(90, 120, 160)), raw));
  const QString working = project_.path + QStringLiteral("/cache/raw_0123456789abcdef.jpg");
  QDir().mkpath(QFileInfo(working).path());
  // The format is given by name because the extension says CR2 while the content is JPEG. Saving
  // the decoded pixels again leaves the EXIF behind.
  ASSERT_TRUE(QImage(raw, "JPEG").save(working, "JPEG", 95));
  // The later check rests on this: if the working JPEG has no make, the make in the export can
  // only have come from the RAW file.
  ASSERT_TRUE(toolOutput(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-Make"), working}).isEmpty());
  const qint64 rawId = addPhoto(working);
  // source_path links the working JPEG to its RAW file. The output takes its name from there,
  // IMG_5952.jpg, and not from the cache file.
  exec(QStringLiteral("UPDATE ogp_images SET source_path = ? WHERE id = ?"), {raw, rawId});
  // A RAW file that never decoded: no working JPEG at all.
  const qint64 brokenId = addPhoto(project_.path + QStringLiteral("/cache/raw_fedcba9876543210.jpg"));
  // Neither the working JPEG nor this RAW file exists on disk, so the row has nothing to export.
  exec(QStringLiteral("UPDATE ogp_images SET source_path = ? WHERE id = ?"),
       {photos_.filePath(QStringLiteral("IMG_0007.CR2")), brokenId});
  open();
  exec(QStringLiteral("UPDATE ogp_images SET is_deleted = 1 WHERE path = ?"), {donor_});
  ASSERT_TRUE(awaitFuture(detail_->initData()));
  ASSERT_EQ(detail_->images().size(), 4);

  const QString folder = photos_.filePath(QStringLiteral("全部"));
  // 0 takes the path without resizing and 1000 the one that encodes anew; both must leave out the
  // same two photos. The limit is added to the folder name, so the runs write to 全部0 and 全部1000
  // and cannot affect each other's names.
  for (int maxSide : {0, 1000}) {
    SCOPED_TRACE(maxSide);
    const QString out = folder + QString::number(maxSide);
    auto job = exporter_->runExportJob(out, PrExportScope::all, OgpExportFormat::jpg, 95, maxSide, {}, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return job.isFinished(); }, 120000));
    // Unlike a photo that fails while it is composed, an unreadable one does not end the job. It
    // is listed in the result instead.
    ASSERT_EQ(exporterFailure(job), QString());
    const OgpExportJobResult result = job.result();
    // 2 written and 2 unreadable account for all 4 images. An unreadable RAW photo is reported by
    // its RAW name, not by that of the cache file.
    EXPECT_EQ(result.written, 2);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(QSet<QString>(result.unreadable.begin(), result.unreadable.end()),
              (QSet<QString>{QStringLiteral("说明.jpg"), QStringLiteral("IMG_0007.CR2")}));
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("IMG_5952.jpg"), QStringLiteral("好.jpg")}));
    EXPECT_EQ(toolOutput(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-Make"), out + QStringLiteral("/IMG_5952.jpg")}),
              QStringLiteral("ZorvikTestCam"));
  }
}

TEST_F(OgpExporterTest, AStopEndsTheJobAfterThePhotoBeingWrittenWhichStaysWhole) {
  for (int i = 1; i <= 3; ++i) addPhoto(facePhoto(QStringLiteral("连拍%1.jpg").arg(i), QColor(100 + 20 * i, 160, 90)));
  open();
  exec(QStringLiteral("UPDATE ogp_images SET is_deleted = 1 WHERE path = ?"), {donor_});
  ASSERT_TRUE(awaitFuture(detail_->initData()));
  const QString folder = photos_.filePath(QStringLiteral("停"));
  QString askedAbout;
  // The quit guard stops every running export once the second photo starts.
  auto job = exporter_->runExportJob(folder, PrExportScope::all, OgpExportFormat::jpg, 95, 1000, {},
                                     [&](double, const QString& text) {
                                       // Progress arrives several times per photo. The test on
                                       // askedAbout lets only the first call for photo 2 through,
                                       // so the stop is requested once, and describe() is read
                                       // before that changes anything.
                                       if (!text.startsWith(QStringLiteral("正在导出第2/3张")) || !askedAbout.isEmpty()) return;
                                       askedAbout = RunningExports::instance().describe();
                                       RunningExports::instance().stopAll();
                                     });
  // The export counts as running as soon as runExportJob returns, before this thread has processed
  // any events.
  EXPECT_TRUE(exporter_->exportRunning());
  ASSERT_TRUE(QTest::qWaitFor([&] { return job.isFinished(); }, 120000));
  // A stop is not a failure: the future finishes normally and the result carries the flag.
  ASSERT_EQ(exporterFailure(job), QString());
  EXPECT_EQ(askedAbout, QStringLiteral("最佳合照导出（已完成 1/3 张）"));
  const OgpExportJobResult result = job.result();
  EXPECT_TRUE(result.stopped);
  // Photo 1 was done and photo 2 had just begun when the stop came. Photo 2 is still finished and
  // photo 3 never starts, which makes 2.
  EXPECT_EQ(result.written, 2);
  EXPECT_FALSE(RunningExports::instance().isRunning());
  EXPECT_FALSE(exporter_->exportRunning());
  const QStringList written = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  ASSERT_EQ(written, (QStringList{QStringLiteral("连拍1.jpg"), QStringLiteral("连拍2.jpg")}));
  for (const QString& name : written) {
    EXPECT_EQ(toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w"), folder + QLatin1Char('/') + name}),
              QStringLiteral("1000"));
  }

  // The page's own cancel does the same.
  const QString again = photos_.filePath(QStringLiteral("再停"));
  auto second = exporter_->runExportJob(again, PrExportScope::all, OgpExportFormat::jpg, 95, 0, {}, {});
  // The stop follows the start directly, with no events processed between them. Whether the first
  // photo had already begun is left open, so 0 or 1 written files are both accepted.
  exporter_->stopExport();
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.isFinished(); }, 120000));
  EXPECT_TRUE(second.result().stopped);
  EXPECT_LE(second.result().written, 1);
}

// This test calls the engine service directly and never opens the project, so no controller or
// exporter takes part.
TEST_F(OgpExporterTest, TwoLayeredExportsEachGetTheirOwnOutcome) {
  const QString photo = facePhoto(QStringLiteral("并发.jpg"), QColor(120, 160, 90));
  bridge::OgpReplaceOp op;
  op.donorImagePath = donor_.toStdString();
  op.targetFace = testing_support::fusionFace(1200, 800, 2.4f);
  op.donorFace = testing_support::fusionFace(1200, 800, 2.4f);
  op.fusionMode = 1;
  op.replaceRange = 2.3f;
  OptimalGroupPhotoService one, two;
  // The first fails at once (its base is missing), the second succeeds; the
  // first's take would otherwise find the second's "ok" or the reverse.
  QFuture<QString> failing = one.exportLayeredPsd(photos_.filePath(QStringLiteral("无.jpg")), {op}, {QStringLiteral("a")},
                                                  photos_.filePath(QStringLiteral("无.psd")), 0, {}, 2400, 1600, {}, {});
  QFuture<QString> working = two.exportLayeredPsd(photo, {op}, {QStringLiteral("b")}, photos_.filePath(QStringLiteral("有.psd")),
                                                  0, {}, 2400, 1600, {}, {});
  // Both jobs run at the same time and are awaited together, as the point is that neither picks up
  // the other's result.
  ASSERT_TRUE(QTest::qWaitFor([&] { return failing.isFinished() && working.isFinished(); }, 120000));
  // Any failure text will do here; what matters is that the missing base is reported on this
  // future and not on the other.
  EXPECT_NE(exporterFailure(failing), QString());
  EXPECT_EQ(working.result(), QStringLiteral("ok"));
  EXPECT_TRUE(QFile::exists(photos_.filePath(QStringLiteral("有.psd"))));
}

}  // namespace
}  // namespace zv::ogp
