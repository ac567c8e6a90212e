// The matting page's state against an engine the test answers by hand: the
// newest preview wins, bad replies are refused, composites follow the
// preset, the import rules, the debounced save and the batch's summary.
#include "controller/portrait_matting/pm_project_detail_controller.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "data/portrait_matting/pm_edit_store.h"
#include "data/portrait_matting/pm_image_repository.h"
#include "data/portrait_matting/pm_project_repository.h"
#include "bad_photo_folder.h"
#include "user_rights_held.h"
#include "database/pr_db_fixture.h"
#include "packed_rgba_bytes.h"
#include "service/portrait_matting/pm_background_presets.h"
#include "utils/data_errors.h"

#include <QJsonDocument>

namespace zv {
namespace {

using testing_support::awaitResult;
using testing_support::packedRgbaBytes;

// Answers every engine call when the test says so.
struct PmHandEngine {
  struct Preview {
    QString path;
    std::shared_ptr<QPromise<QByteArray>> reply;
  };
  std::deque<Preview> previews;
  QList<MattingBackgroundArgs> composites;
  QList<MattingSubjectArgs> compositeSubjects;
  struct Export {
    QString input, output;
    MattingSubjectArgs subject;
    MattingBackgroundArgs background;
    MattingCropArgs crop;
  };
  struct Sheet {
    QString input, output;
    MattingCropArgs crop;
    MattingSheetArgs sheet;
  };
  QList<Sheet> sheets;
  struct Tile {
    quint32 width, height, tileWidth, tileHeight;
    MattingCropArgs crop;
  };
  QList<Tile> tiles;
  std::optional<IdPhotoSpecsConfig> specs;
  QList<Export> exports;
  bool holdSheets = false;  // each sheet waits for the test's answer
  QList<std::shared_ptr<QPromise<QString>>> sheetReplies;
  int engineReleases = 0;
  QHash<QString, QString> exportFailures;  // input -> error text
  QList<PmNotice> notices;
  QStringList overlays;
  int releases = 0;
  QStringList opened;
  bool modelsPresent = true;
  bool warm = true;
  std::optional<QString> warmupFailure;
  std::shared_ptr<QPromise<void>> warmupReply;  // when set, the warm-up waits for the test
  std::optional<QString> loadFailure;

  PmDetailServices services(AppDatabase& db) {
    PmDetailServices s;
    s.database = &db;
    s.checkModels = [this] { return QtFuture::makeReadyFuture(modelsPresent); };
    s.ensureModelLoaded = [this] {
      if (!loadFailure) return QtFuture::makeReadyFuture();
      return QtFuture::makeExceptionalFuture(std::make_exception_ptr(StateError(*loadFailure)));
    };
    s.warmupEngine = [this] {
      if (warmupReply) return warmupReply->future();
      if (!warmupFailure) return QtFuture::makeReadyFuture();
      return QtFuture::makeExceptionalFuture(std::make_exception_ptr(StateError(*warmupFailure)));
    };
    s.warmedUp = [this] { return warm; };
    s.preview = [this](const QString& path, double) {
      auto p = std::make_shared<QPromise<QByteArray>>();
      p->start();
      previews.push_back({path, p});
      return p->future();
    };
    s.composite = [this](const QByteArray&, quint32 w, quint32 h, const MattingBackgroundArgs& bg,
                         const MattingSubjectArgs& subject) {
      composites << bg;
      compositeSubjects << subject;
      return QtFuture::makeReadyFuture(packedRgbaBytes(w, h, qRgba(255, 255, 255, 255)));
    };
    s.exportImage = [this](const QString& in, const QString& out, double, const MattingSubjectArgs& subject,
                           const MattingCropArgs& crop, const MattingBackgroundArgs& bg) {
      exports << Export{in, out, subject, bg, crop};
      if (exportFailures.contains(in)) {
        return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(StateError(exportFailures.value(in))));
      }
      return QtFuture::makeReadyFuture(QStringLiteral("ok"));
    };
    s.imageSize = [](const QString&) { return QtFuture::makeReadyFuture(QSize(4000, 6000)); };
    s.releaseEngine = [this] {
      ++engineReleases;
      return QtFuture::makeReadyFuture(QString());
    };
    s.loadSpecs = [this] { return QtFuture::makeReadyFuture(specs); };
    s.renderTile = [this](const QByteArray&, quint32 w, quint32 h, const MattingSubjectArgs&, const MattingCropArgs& crop,
                          const MattingBackgroundArgs&, quint32 tw, quint32 th) {
      tiles << Tile{w, h, tw, th, crop};
      return QtFuture::makeReadyFuture(QByteArray("jpeg"));
    };
    s.layoutExport = [this](const QString& in, const QString& out, double, const MattingSubjectArgs&,
                            const MattingCropArgs& crop, const MattingBackgroundArgs&, const MattingSheetArgs& sheet) {
      sheets << Sheet{in, out, crop, sheet};
      if (holdSheets) {
        auto reply = std::make_shared<QPromise<QString>>();
        reply->start();
        sheetReplies << reply;
        return reply->future();
      }
      if (exportFailures.contains(in)) {
        return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(StateError(exportFailures.value(in))));
      }
      return QtFuture::makeReadyFuture(QStringLiteral("Id photo layout export completed"));
    };
    s.notify = [this](const PmNotice& n) { notices << n; };
    s.showLoading = [this](const QString& m, int) { overlays << m; };
    s.releaseLoading = [this] { ++releases; };
    s.openFolder = [this](const QString& f) { opened << f; };
    return s;
  }
  // The cut-out: the left half of w x h opaque.
  static QByteArray halfPerson(quint32 w, quint32 h) {
    QByteArray b = packedRgbaBytes(w, h, qRgba(200, 100, 50, 0));
    for (quint32 y = 0; y < h; ++y) {
      for (quint32 x = 0; x < w / 2; ++x) b[8 + (y * w + x) * 4 + 3] = char(255);
    }
    return b;
  }
};

class PmDetail : public testing_support::PrDbFixture {
 protected:
  void SetUp() override {
    PrDbFixture::SetUp();
    projectId_ = awaitResult(PmProjectRepository(db()).createProject(QStringLiteral("证件照")));
  }
  void TearDown() override {
    page_.reset();
    PrDbFixture::TearDown();
  }
  // A photo file (its content does not matter to the hand engine).
  // A small photo the decoders read; [bytes] given: a file holding them.
  QString photo(const QString& name, std::optional<QByteArray> bytes = std::nullopt) {
    const QString path = tempPath(QStringLiteral("photos/") + name);
    QDir().mkpath(QFileInfo(path).path());
    if (!bytes) {
      QImage image(8, 6, QImage::Format_RGB32);
      image.fill(Qt::gray);
      EXPECT_TRUE(image.save(path, name.endsWith(QStringLiteral(".png")) ? "PNG" : "JPEG"));
      return path;
    }
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(*bytes);
    return path;
  }
  PmProjectDetailController& open(QStringList importPaths = {}) {
    const PmProject project = *awaitResult(PmProjectRepository(db()).getProject(projectId_));
    page_ = std::make_unique<PmProjectDetailController>(project, engine_.services(db()), importPaths, 2.0);
    finish(page_->start());
    return *page_;
  }
  QList<PmImage> rows() { return awaitResult(PmImageRepository(db()).getProjectImages(projectId_)); }
  QStringList noticeTexts() const {
    QStringList out;
    for (const PmNotice& n : engine_.notices) out << n.title + (n.content.isEmpty() ? QString() : "|" + n.content);
    return out;
  }
  void answerPreview(int i, const QByteArray& bytes) {
    engine_.previews[i].reply->addResult(bytes);
    engine_.previews[i].reply->finish();
  }
  void settle() { testing_support::processPendingEvents(20); }
  void awaitPreviews(size_t n) {
    EXPECT_TRUE(QTest::qWaitFor([this, n] { return engine_.previews.size() >= n; }, 5000));
    EXPECT_EQ(engine_.previews.size(), n);
  }
  // Until the newest request has settled (its decode runs on a worker).
  void settlePreview() {
    EXPECT_TRUE(QTest::qWaitFor([this] { return !page_->previewLoading(); }, 5000));
    settle();
  }

  // Sets a photo's ID-photo columns behind the page's back.
  void setCrop(qint64 imageId, bool enabled, const QString& specId) {
    sql([&](SqliteConnection& c) {
      return c.execute("UPDATE pm_images SET id_photo_crop_enabled = ?, id_photo_spec_id = ? WHERE id = ?",
                {enabled ? 1 : 0, specId, imageId});
    });
  }
  static IdPhotoSpecsConfig specsOf(const char* json) {
    return IdPhotoSpecsConfig::parseConfigPayload(QJsonDocument::fromJson(json).array());
  }

  qint64 projectId_ = 0;
  PmHandEngine engine_;
  std::unique_ptr<PmProjectDetailController> page_;
};

TEST_F(PmDetail, ImportKeepsEachPhotoOnceAndSaysWhyNothingCame) {
  const QString a = photo("a.jpg"), b = photo("b.png");
  engine_.modelsPresent = false;
  PmProjectDetailController& page = open();
  finish(page.importPaths({a}));
  EXPECT_EQ(noticeTexts(), QStringList({"请先下载模型后再导入照片"}));
  EXPECT_TRUE(rows().isEmpty());

  engine_.modelsPresent = true;
  engine_.notices.clear();
  PmProjectDetailController& ready = open();
  const QString sameA = QFileInfo(a).path() + "/./a.jpg";
  finish(ready.importPaths({a, sameA, b}));
  EXPECT_EQ(rows().size(), 2);
  finish(ready.importPaths({sameA}));
  finish(ready.importPaths({a, b}));
  EXPECT_EQ(noticeTexts(), QStringList({"成功导入2张照片", "照片重复了，请重新导入", "照片均已存在，无需导入"}));
  EXPECT_EQ(awaitResult(PmProjectRepository(db()).getProject(projectId_))->imageCount, 2);

  // What no decoder takes is named and not counted.
  engine_.notices.clear();
  finish(ready.importPaths({photo("c.jpg"), photo("fake.jpg", "notes"), photo("zero.jpg", QByteArray()),
                            tempPath("photos/gone.jpg")}));
  EXPECT_EQ(noticeTexts(),
            QStringList({"已跳过 3 张：fake.jpg（不是可识别的图片）、zero.jpg（文件为空）、gone.jpg（文件不存在）",
                         "成功导入1张照片"}));
  EXPECT_EQ(rows().size(), 3);
  finish(ready.importPaths({photo("fake2.jpg", "notes")}));
  EXPECT_EQ(noticeTexts().last(), QStringLiteral("已跳过 1 张：fake2.jpg（不是可识别的图片）"));
  EXPECT_EQ(rows().size(), 3);
  EXPECT_TRUE(engine_.overlays.isEmpty());  // fewer than 5: no overlay

  QStringList five;
  for (int i = 0; i < 5; ++i) five << photo(QString("n%1.jpg").arg(i));
  finish(ready.importPaths(five));
  EXPECT_EQ(engine_.overlays, QStringList({"正在导入照片"}));
  EXPECT_EQ(engine_.releases, 1);
  EXPECT_EQ(ready.images().size(), 8);
}

// A folder of 100 files, 40 of them bad in four ways, as a user who may not
// read what the superuser could: only what the decoders take is added,
// counted and exported; every file left out is named, all in the list.
TEST_F(PmDetail, AFolderWithBadFilesAddsCountsAndExportsOnlyWhatItTook) {
  testing_support::BadPhotoFolder folder;
  ASSERT_TRUE(folder.write(tempPath("客片")));
  const testing_support::UserRightsHeld rights;
  const bool binds = rights.binds();
  const QStringList taken = folder.taken(binds);
  const QStringList skipped = folder.skipped(binds);

  PmProjectDetailController& page = open();
  finish(page.importPaths(folder.all()));
  QStringList added;
  for (const PmImage& m : page.images()) added << m.path;
  EXPECT_EQ(added, taken);
  EXPECT_EQ(rows().size(), taken.size());
  EXPECT_EQ(awaitResult(PmProjectRepository(db()).getProject(projectId_))->imageCount, taken.size());
  ASSERT_GE(engine_.notices.size(), 2);
  const PmNotice& told = engine_.notices[engine_.notices.size() - 2];
  EXPECT_EQ(told.title, QStringLiteral("已跳过 %1 张：").arg(skipped.size()) + skipped.mid(0, 5).join(QStringLiteral("、")) +
                            QStringLiteral(" 等"));
  EXPECT_EQ(told.details, skipped);
  EXPECT_EQ(noticeTexts().last(), QStringLiteral("成功导入%1张照片").arg(taken.size()));

  finish(page.startExport(tempPath("out")));
  QStringList exported;
  for (const auto& e : engine_.exports) exported << e.input;
  EXPECT_EQ(exported, taken);
}

TEST_F(PmDetail, AnInitialImportWaitsForTheModelsAndRemovalsKeepThePhotoFiles) {
  const QString a = photo("a.jpg"), b = photo("b.jpg"), c = photo("c.jpg");
  engine_.modelsPresent = false;
  PmProjectDetailController& page = open({a, b, c});
  EXPECT_FALSE(page.modelsReady());
  EXPECT_TRUE(page.images().isEmpty());
  EXPECT_TRUE(rows().isEmpty());

  // The download ends: the engine warms up under its overlay, whose failure
  // is named, and the photos handed over at creation come in once.
  engine_.modelsPresent = true;
  engine_.warm = false;
  engine_.warmupFailure = QStringLiteral("模型文件损坏");
  finish(page.handleModelsDownloadComplete());
  finish(page.handleModelsDownloadComplete());
  EXPECT_EQ(engine_.overlays, QStringList({"正在初始化抠图引擎"}));
  EXPECT_EQ(engine_.releases, 1);
  EXPECT_EQ(noticeTexts(), QStringList({"错误|抠图引擎初始化失败：模型文件损坏", "成功导入3张照片"}));
  ASSERT_EQ(page.images().size(), 3);
  EXPECT_EQ(rows().size(), 3);
  EXPECT_EQ(page.selectedIndex(), 0);

  const QString folder = page.project().path;
  for (const PmImage& m : page.images()) {
    finish(PmEditStore::savePreviewCache(folder, m.id, 2, 2, QByteArray(16, char(255))));
  }
  const qint64 idA = page.images()[0].id, idB = page.images()[1].id, idC = page.images()[2].id;
  const auto cached = [&](qint64 id) { return QFileInfo::exists(PmEditStore::previewCachePath(folder, id)); };

  // Another photo: the selection stays.
  finish(page.removeImage(2));
  EXPECT_EQ(page.selectedIndex(), 0);
  EXPECT_EQ(page.current()->id, idA);
  EXPECT_FALSE(cached(idC));
  EXPECT_TRUE(cached(idA));
  // The current first photo: the next one becomes the first and current.
  finish(page.removeImage(0));
  EXPECT_EQ(page.selectedIndex(), 0);
  ASSERT_NE(page.current(), nullptr);
  EXPECT_EQ(page.current()->id, idB);
  EXPECT_FALSE(cached(idA));
  // The only photo: an empty page without a preview.
  finish(page.removeImage(0));
  EXPECT_TRUE(page.images().isEmpty());
  EXPECT_EQ(page.current(), nullptr);
  EXPECT_EQ(page.currentPreview(), nullptr);
  EXPECT_FALSE(cached(idB));
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_EQ(awaitResult(PmProjectRepository(db()).getProject(projectId_))->imageCount, 0);
  for (const QString& path : {a, b, c}) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

TEST_F(PmDetail, APageClosedWhileTheEngineWarmsUpReleasesItsOverlay) {
  engine_.modelsPresent = false;
  PmProjectDetailController& page = open({photo("a.jpg")});
  engine_.modelsPresent = true;
  engine_.warm = false;
  engine_.warmupReply = std::make_shared<QPromise<void>>();
  engine_.warmupReply->start();
  const QFuture<void> run = page.handleModelsDownloadComplete();
  settle();
  EXPECT_EQ(engine_.overlays, QStringList({"正在初始化抠图引擎"}));
  EXPECT_EQ(engine_.releases, 0);
  page_.reset();
  engine_.warmupReply->finish();
  settle();
  EXPECT_EQ(engine_.releases, 1);
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_TRUE(run.isFinished());
}

TEST_F(PmDetail, TheNewestPreviewWinsAndBadRepliesAreRefused) {
  PmProjectDetailController& page = open({photo("a.jpg"), photo("b.jpg"), photo("c.jpg")});
  ASSERT_EQ(page.images().size(), 3);
  ASSERT_TRUE(page.claimPreviewRequest());
  page.loadMattingPreview(true);  // A
  awaitPreviews(1);
  page.selectImage(1);  // B, while A is still running
  awaitPreviews(2);
  ASSERT_EQ(engine_.previews.size(), 2u);
  answerPreview(0, PmHandEngine::halfPerson(40, 20));  // A arrives late
  settle();
  EXPECT_EQ(page.currentPreview(), nullptr);
  EXPECT_TRUE(page.previewLoading());
  answerPreview(1, PmHandEngine::halfPerson(60, 30));
  settlePreview();
  ASSERT_NE(page.currentPreview(), nullptr);
  EXPECT_EQ(page.currentPreview()->width, 60);
  EXPECT_EQ(page.currentPreview()->logicalSize, QSizeF(30, 15));  // pixel ratio 2
  EXPECT_EQ(page.currentPreview()->opaqueBoundsNorm, QRectF(0, 0, 0.5, 1));
  EXPECT_FALSE(page.previewLoading());
  EXPECT_FALSE(rows()[0].hasPreview);  // A's late result was not kept
  EXPECT_TRUE(rows()[1].hasPreview);

  // C: a reply of 8 bytes, then one a byte short.
  page.selectImage(2);
  awaitPreviews(3);
  answerPreview(2, packedRgbaBytes(4, 4, 0xFFFFFFFF).left(8));
  settlePreview();
  EXPECT_EQ(page.currentPreview(), nullptr);
  EXPECT_FALSE(page.previewLoading());
  page.loadMattingPreview(true);
  awaitPreviews(4);
  answerPreview(3, packedRgbaBytes(4, 4, 0xFFFFFFFF).chopped(1));
  settlePreview();
  EXPECT_EQ(page.currentPreview(), nullptr);
  EXPECT_FALSE(rows()[2].hasPreview);

  // Back to B: the memory cache serves it, no engine call.
  finish(page.selectImage(1));
  EXPECT_EQ(engine_.previews.size(), 4u);
  ASSERT_NE(page.currentPreview(), nullptr);
  EXPECT_EQ(page.currentPreview()->width, 60);
}

TEST_F(PmDetail, CompositesFollowThePresetAndEditsAreSavedAfterTheDelay) {
  PmProjectDetailController& page = open({photo("a.jpg")});
  ASSERT_TRUE(page.claimPreviewRequest());
  page.loadMattingPreview(true);
  awaitPreviews(1);
  answerPreview(0, PmHandEngine::halfPerson(40, 20));
  settlePreview();
  ASSERT_NE(page.currentPreview(), nullptr);
  EXPECT_TRUE(engine_.composites.isEmpty());  // transparent: no composite
  EXPECT_TRUE(page.compositeImage().isNull());

  page.setBackgroundIndex(3);  // 白色
  EXPECT_TRUE(QTest::qWaitFor([&] { return !page.compositeImage().isNull(); }, 5000));
  ASSERT_EQ(engine_.composites.size(), 1);
  EXPECT_EQ(engine_.composites[0].r, quint8(255));
  EXPECT_FALSE(engine_.composites[0].r2.has_value());
  EXPECT_FALSE(engine_.compositeSubjects[0].scale.has_value());  // default layout
  EXPECT_FALSE(page.compositeImage().isNull());
  EXPECT_EQ(rows()[0].backgroundIndex, 0);  // not yet written
  QTest::qWait(PmProjectDetailController::kSaveDelayMs + 150);
  EXPECT_EQ(rows()[0].backgroundIndex, 3);

  // A drag moves the subject by content units; the composite gets pixels.
  page.setSubjectLayout({{5, -2}, 9});
  page.setSubjectDragActive(true);
  finish(page.finishSubjectDrag());
  ASSERT_EQ(engine_.compositeSubjects.size(), 2);
  EXPECT_EQ(engine_.compositeSubjects[1].offsetX, 10.0);
  EXPECT_EQ(engine_.compositeSubjects[1].offsetY, -4.0);
  EXPECT_EQ(engine_.compositeSubjects[1].scale, 4.0);  // clamped when stored
  EXPECT_FALSE(page.subjectDragActive());

  page.setBackgroundIndex(0);
  settle();
  EXPECT_TRUE(page.compositeImage().isNull());

  // A new edge value makes the cached preview stale: the engine is asked.
  page.setEdgeAdjust(0.4);
  page.applyEdgeAdjust();
  awaitPreviews(2);
  finish(page.flushSaveCurrent());
  EXPECT_FALSE(rows()[0].hasPreview);
  EXPECT_DOUBLE_EQ(rows()[0].edgeAdjust, 0.4);
}

TEST_F(PmDetail, TheBatchNamesItsFilesAndSummarisesItsFailures) {
  const QString a = photo("a.png"), b = photo("sub/a.jpg"), c = photo("c.JPEG");
  PmProjectDetailController& page = open({a, b, c});
  const QString out = tempPath("chosen/抠图结果");
  engine_.exportFailures.insert(b, QStringLiteral("PORTRAIT_MATTING_INSUFFICIENT_MEMORY: size=1"));
  engine_.notices.clear();
  finish(page.startExport(out));
  ASSERT_EQ(engine_.exports.size(), 3);
  EXPECT_TRUE(QFileInfo(out).isDir());
  EXPECT_EQ(QFileInfo(engine_.exports[0].output).fileName(), QStringLiteral("a.png"));  // transparent
  EXPECT_EQ(QFileInfo(engine_.exports[1].output).fileName(), QStringLiteral("%1_a.png").arg(page.images()[1].id));
  EXPECT_EQ(QFileInfo(engine_.exports[2].output).fileName(), QStringLiteral("c.png"));
  EXPECT_FALSE(engine_.exports[0].background.r.has_value());
  EXPECT_EQ(noticeTexts(), QStringList({"完成|成功 2 张，1 张抠图失败：可用内存不足\n失败的照片：a.jpg（可用内存不足）"}));
  EXPECT_TRUE(engine_.notices.last().stays);
  EXPECT_EQ(engine_.opened, QStringList({out}));
  EXPECT_EQ(page.taskStatus(), PmProjectDetailController::kFinished);
  EXPECT_EQ(engine_.overlays.last(), QStringLiteral("已导出"));
  EXPECT_EQ(engine_.releases, 1);

  // A colour preset writes JPEGs; a word that merely contains "oom" is no
  // memory failure; with every photo failing no folder opens.
  for (const PmImage& m : page.images()) {
    engine_.exportFailures.insert(m.path, m.path == c ? QStringLiteral("Failed to zoom") : QStringLiteral("坏了"));
  }
  page.setBackgroundIndex(3);
  finish(page.flushSaveCurrent());
  engine_.exports.clear();
  engine_.notices.clear();
  engine_.opened.clear();
  finish(page.startExport(out));
  EXPECT_EQ(QFileInfo(engine_.exports[0].output).fileName(), QStringLiteral("a.jpg"));
  EXPECT_EQ(noticeTexts(),
            QStringList({"完成|成功 0 张，3 张抠图失败\n失败的照片：a.png（坏了）、a.jpg（坏了）、c.JPEG（处理失败）"}));
  EXPECT_TRUE(engine_.opened.isEmpty());
}

// A batch that fails before any photo (the model does not load, the output
// folder cannot be made) names the failure, writes nothing, releases its
// overlay and leaves the page idle for another try.
TEST_F(PmDetail, ABatchThatFailsBeforeItsFirstPhotoSaysWhyAndReleasesItsOverlay) {
  PmProjectDetailController& page = open({photo("a.jpg"), photo("b.png")});
  const QString blocked = photo("blocked");
  const struct {
    std::optional<QString> loadFailure;
    QString folder, notice;
  } cases[] = {{QStringLiteral("模型文件损坏"), tempPath("out"), QStringLiteral("错误|抠图失败: 模型文件损坏")},
               {std::nullopt, QDir(blocked).filePath("抠图结果"),
                QStringLiteral("错误|抠图失败: 无法创建文件夹: ") + QDir(blocked).filePath("抠图结果")}};
  for (const auto& c : cases) {
    engine_.loadFailure = c.loadFailure;
    engine_.notices.clear();
    engine_.releases = 0;
    finish(page.startExport(c.folder));
    EXPECT_EQ(noticeTexts(), QStringList{c.notice});
    EXPECT_TRUE(engine_.exports.isEmpty());
    EXPECT_EQ(engine_.releases, 1);
    EXPECT_EQ(page.taskStatus(), PmProjectDetailController::kIdle);
    EXPECT_TRUE(engine_.opened.isEmpty());
  }
}

// A stored row the page cannot read: the load ends with "加载失败" and the
// reader's own text, and the page is left empty rather than half filled.
TEST_F(PmDetail, APhotoRowThatCannotBeReadFailsTheLoadWithItsText) {
  open({photo("a.jpg"), photo("b.jpg")});
  page_.reset();
  exec(QStringLiteral("UPDATE pm_images SET file_size = 'big'"));
  QString reason;
  try {
    awaitResult(PmImageRepository(db()).getProjectImages(projectId_));
  } catch (const StateError& e) {
    reason = e.message();
  }
  ASSERT_FALSE(reason.isEmpty()) << "the reader took the broken row";
  engine_.notices.clear();
  PmProjectDetailController& page = open();
  EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("加载失败|") + reason});
  EXPECT_FALSE(page.loading());
  EXPECT_TRUE(page.images().isEmpty());
  EXPECT_EQ(page.current(), nullptr);
}

constexpr const char* kPmTwoSpecs = R"([{"id":"two","name":"二寸","category":"standard","widthPx":413,"heightPx":579,
  "widthMm":35,"heightMm":49},
  {"id":"square","name":"签证","category":"visa","widthPx":600,"heightPx":600},
  {"id":"poster","name":"海报","widthPx":2000,"heightPx":2500}])";

TEST_F(PmDetail, TheIdPhotoCropFollowsTheResolvedSpecInPreviewTilesAndTheBatch) {
  PmProjectDetailController& first = open({photo("a.jpg"), photo("b.jpg"), photo("c.jpg")});
  const QList<PmImage> imported = first.images();
  setCrop(imported[0].id, true, "gone");  // stored spec no longer offered
  setCrop(imported[1].id, true, "square");
  setCrop(imported[2].id, true, "square");
  // Without a configuration no crop applies anywhere.
  PmProjectDetailController& offline = open();
  EXPECT_FALSE(offline.idPhotoSpecsConfig().has_value());
  EXPECT_FALSE(offline.idPhotoCropRectFor(offline.images()[1], 3000, 4000).has_value());
  EXPECT_TRUE(offline.layoutExportableItems().isEmpty());
  EXPECT_FALSE(awaitResult(offline.prepareLayoutExport()));
  EXPECT_EQ(noticeTexts().last(), QStringLiteral("没有可拼版导出的照片，请开启证件照裁切并选择规格"));

  engine_.specs = specsOf(kPmTwoSpecs);
  PmProjectDetailController& page = open();
  // The stale id became the default when the photos were loaded.
  EXPECT_EQ(page.images()[0].idPhotoSpecId, QStringLiteral("two"));
  const std::optional<QRectF> square = page.idPhotoCropRectFor(page.images()[1], 3000, 4000);
  ASSERT_TRUE(square.has_value());
  EXPECT_EQ(*square, QRectF(0, 500, 3000, 3000));
  QStringList items;
  for (const IdPhotoLayoutPreviewItem& i : page.layoutExportableItems()) items << i.spec.id;
  EXPECT_EQ(items, QStringList({"two", "square", "square"}));

  // Turning the crop off keeps the choice; on again restores it.
  page.setIdPhotoCropEnabled(false);
  EXPECT_FALSE(page.idPhotoCropRectFor(*page.current(), 100, 100).has_value());
  page.setIdPhotoSpecId(QStringLiteral("square"));
  page.setIdPhotoCropEnabled(true);
  EXPECT_EQ(page.current()->idPhotoSpecId, QStringLiteral("square"));
  finish(page.flushSaveCurrent());
  EXPECT_EQ(rows()[0].idPhotoSpecId, QStringLiteral("square"));
  EXPECT_TRUE(rows()[0].idPhotoCropEnabled);

  // The tile is cut in preview pixels at the photo size.
  QFuture<QByteArray> tile = page.renderIdPhotoTileJpegForLayout(page.images()[2].id, *engine_.specs->specById("two"));
  awaitPreviews(1);
  answerPreview(0, PmHandEngine::halfPerson(40, 60));
  EXPECT_EQ(awaitResult(tile), QByteArray("jpeg"));
  ASSERT_EQ(engine_.tiles.size(), 1);
  EXPECT_EQ(engine_.tiles[0].tileWidth, 413u);
  EXPECT_EQ(engine_.tiles[0].crop.y, 10.0);  // 40 x 60 to a square
  EXPECT_EQ(engine_.tiles[0].crop.height, 40.0);
  EXPECT_TRUE(rows()[2].hasPreview);  // the fetched cut-out is cached for the page

  // The batch cuts 4000 x 6000 sources to 413 x 579 (and the squares).
  page.setIdPhotoSpecId(QStringLiteral("two"));
  finish(page.flushSaveCurrent());
  finish(page.startExport(tempPath("out/抠图结果")));
  ASSERT_EQ(engine_.exports.size(), 3);
  const MattingCropArgs crop = engine_.exports[0].crop;
  EXPECT_EQ(crop.x, 0.0);
  EXPECT_EQ(crop.width, 4000.0);
  EXPECT_NEAR(*crop.height, 4000 * 579 / 413.0, 1e-9);
  EXPECT_NEAR(*crop.y, (6000 - 4000 * 579 / 413.0) / 2, 1e-9);
  EXPECT_EQ(engine_.exports[1].crop.y, 1000.0);
  // The printed size travels with the crop, so the single photo prints at it.
  EXPECT_EQ(crop.printWidthMm, 35.0);
  EXPECT_EQ(crop.printHeightMm, 49.0);
  EXPECT_FALSE(engine_.exports[1].crop.printWidthMm.has_value());  // the square has no millimetres
}

TEST_F(PmDetail, ASyncWritesEveryOtherPhotoInOneGoOrLeavesDatabaseAndPageAsTheyWere) {
  PmProjectDetailController& first = open({photo("a.jpg"), photo("b.jpg"), photo("c.jpg")});
  const QList<PmImage> imported = first.images();
  page_.reset();
  sql([&](SqliteConnection& c) {
    c.execute("UPDATE pm_images SET background_index = 5, edge_adjust = 0.3, subject_scale = 6, subject_offset_x = 7,"
              " id_photo_crop_enabled = 1, id_photo_spec_id = 'square' WHERE id = ?", {imported[0].id});
    return c.execute("UPDATE pm_images SET has_preview = 1, preview_edge_adjust = 0.3 WHERE id <> ?", {imported[0].id});
  });
  engine_.specs = specsOf(kPmTwoSpecs);
  PmProjectDetailController& page = open();
  for (const PmImage& m : page.images()) {
    finish(PmEditStore::savePreviewCache(page.project().path, m.id, 2, 2, QByteArray(16, char(255))));
  }
  const auto cacheExists = [&](int i) {
    return QFileInfo::exists(PmEditStore::previewCachePath(page.project().path, page.images()[i].id));
  };

  // A failing write of the second other photo: nothing is stored, nothing changes on the page.
  exec(QStringLiteral("CREATE TRIGGER pm_sync_fails BEFORE UPDATE ON pm_images WHEN NEW.id = %1 "
                      "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")
           .arg(imported[2].id));
  const QList<PmImage> before = page.images(), storedBefore = rows();
  engine_.notices.clear();
  finish(page.syncSettingsToAllPhotos({}));
  EXPECT_EQ(rows(), storedBefore);
  EXPECT_EQ(page.images(), before);
  ASSERT_EQ(engine_.notices.size(), 1);
  EXPECT_EQ(engine_.notices[0].level, PmNoticeLevel::error);
  EXPECT_EQ(engine_.notices[0].title, QStringLiteral("同步失败"));
  EXPECT_FALSE(engine_.notices[0].content.isEmpty());
  EXPECT_TRUE(cacheExists(1));

  // The background alone keeps the other photos' cut-outs.
  exec("DROP TRIGGER pm_sync_fails");
  engine_.notices.clear();
  finish(page.syncSettingsToAllPhotos({.background = true, .subjectLayout = false, .edgeAdjust = false, .idPhotoCrop = false}));
  EXPECT_EQ(noticeTexts(), QStringList({"已将设置同步到 2 张照片"}));
  EXPECT_EQ(rows()[1].backgroundIndex, 5);
  EXPECT_DOUBLE_EQ(rows()[1].edgeAdjust, 0);
  EXPECT_TRUE(rows()[1].hasPreview);
  EXPECT_TRUE(cacheExists(1));

  // Everything: the scale of 6 arrives as 4, the edge invalidates the cut-outs on disk too.
  finish(page.syncSettingsToAllPhotos({}));
  for (int i : {1, 2}) {
    SCOPED_TRACE(i);
    const PmImage stored = rows()[i];
    EXPECT_EQ(stored, page.images()[i]);
    EXPECT_DOUBLE_EQ(stored.subjectScale, 4.0);
    EXPECT_DOUBLE_EQ(stored.subjectOffsetX, 7.0);
    EXPECT_DOUBLE_EQ(stored.edgeAdjust, 0.3);
    EXPECT_FALSE(stored.hasPreview);
    EXPECT_TRUE(stored.idPhotoCropEnabled);
    EXPECT_EQ(stored.idPhotoSpecId, QStringLiteral("square"));
    EXPECT_FALSE(cacheExists(i));
  }
  EXPECT_TRUE(cacheExists(0));  // the source itself is not touched
  EXPECT_DOUBLE_EQ(rows()[0].subjectScale, 6.0);
}

TEST_F(PmDetail, SheetsAreLaidOutNamedCountedAndSummarised) {
  const QString a = photo("a.jpg"), aPng = photo("a.png"), off = photo("off.jpg"), poster = photo("poster.jpg"),
                broken = photo("broken.jpg");
  PmProjectDetailController& first = open({a, aPng, off, poster, broken});
  const QList<PmImage> imported = first.images();
  page_.reset();
  setCrop(imported[0].id, true, "two");
  setCrop(imported[1].id, true, "two");
  setCrop(imported[3].id, true, "poster");  // no tile fits on the sheet
  setCrop(imported[4].id, true, "two");
  engine_.specs = specsOf(kPmTwoSpecs);
  engine_.exportFailures.insert(broken, QStringLiteral("Failed to zoom"));  // no memory failure
  PmProjectDetailController& page = open();
  engine_.notices.clear();
  engine_.releases = 0;
  EXPECT_TRUE(awaitResult(page.prepareLayoutExport()));
  engine_.modelsPresent = false;
  EXPECT_FALSE(awaitResult(page.prepareLayoutExport()));
  EXPECT_EQ(noticeTexts(), QStringList({"提示|请先下载人像抠图模型"}));
  engine_.modelsPresent = true;
  engine_.notices.clear();

  // A folder that cannot be made: the export ends, and says so.
  const QString blocked = photo("blocked");
  finish(page.exportAllLayoutSheets({}, blocked));
  EXPECT_EQ(noticeTexts(), QStringList({"导出失败|无法创建文件夹: " + QDir(blocked).filePath("证件照拼版")}));
  EXPECT_FALSE(page.layoutExporting());
  EXPECT_TRUE(engine_.sheets.isEmpty());

  engine_.notices.clear();
  const QString chosen = tempPath("print");
  finish(page.exportAllLayoutSheets({}, chosen));
  EXPECT_FALSE(page.layoutExporting());
  EXPECT_EQ(engine_.releases, 1);
  EXPECT_EQ(engine_.overlays.last(), QStringLiteral("拼版导出"));
  ASSERT_EQ(engine_.sheets.size(), 3);  // the poster never reaches the engine
  const QString folder = QDir(chosen).filePath("证件照拼版");
  EXPECT_EQ(engine_.sheets[0].output, QDir(folder).filePath("a_拼版.jpg"));
  EXPECT_EQ(engine_.sheets[1].output, QDir(folder).filePath(QString("%1_a_拼版.jpg").arg(imported[1].id)));
  const MattingSheetArgs& sheet = engine_.sheets[0].sheet;
  EXPECT_EQ(QSize(int(sheet.paperWidth), int(sheet.paperHeight)), QSize(1205, 1795));
  EXPECT_EQ(QSize(int(sheet.targetWidth), int(sheet.targetHeight)), QSize(413, 579));
  EXPECT_EQ(sheet.tileXs, (QVector<qint32>{174, 617, 174, 617}));
  EXPECT_EQ(sheet.tileYs, (QVector<qint32>{303, 303, 912, 912}));
  EXPECT_TRUE(sheet.cropLines);
  EXPECT_FALSE(sheet.photoRotated);
  EXPECT_EQ(engine_.sheets[0].crop.width, 4000.0);  // cut in source pixels
  EXPECT_EQ(noticeTexts(),
            QStringList({"拼版导出完成|成功导出 2 张拼版，跳过 1 张（未开启裁切或无规格），1 张布局无效，1 张失败"}));
  EXPECT_EQ(engine_.notices[0].level, PmNoticeLevel::warning);
  EXPECT_EQ(engine_.opened, QStringList({folder}));

  // Nothing written: the infeasible one is named as a mismatch, the skipped ones not at all.
  engine_.exportFailures.insert(a, QStringLiteral("PORTRAIT_MATTING_INSUFFICIENT_MEMORY: size=1"));
  engine_.exportFailures.insert(aPng, QStringLiteral("坏了"));
  engine_.notices.clear();
  engine_.opened.clear();
  IdPhotoLayoutSettings landscape;
  landscape.orientation = IdPhotoLayoutOrientation::landscape;
  finish(page.exportAllLayoutSheets(landscape, chosen));
  EXPECT_TRUE(engine_.sheets.last().sheet.photoRotated);
  EXPECT_EQ(noticeTexts(), QStringList({"导出失败|没有成功导出的拼版文件，1 张规格与相纸/间距不匹配，1 张内存不足，2 张导出失败"}));
  EXPECT_TRUE(engine_.opened.isEmpty());
}

// The page closes while its sheets are written: every sheet is still
// written, the engine is released once, after the last sheet, and the
// controller that left the page goes then.
TEST_F(PmDetail, AClosedPageLetsItsSheetsFinishThenReleasesTheEngine) {
  const QString a = photo("a.jpg"), b = photo("b.jpg");
  PmProjectDetailController& first = open({a, b});
  const QList<PmImage> imported = first.images();
  page_.reset();
  setCrop(imported[0].id, true, "two");
  setCrop(imported[1].id, true, "two");
  engine_.specs = specsOf(kPmTwoSpecs);
  engine_.holdSheets = true;
  open();
  engine_.notices.clear();
  engine_.releases = 0;
  auto pageWidget = std::make_unique<QObject>();
  QPointer<PmProjectDetailController> left(page_.release());
  left->setParent(pageWidget.get());
  const QFuture<void> run = left->exportAllLayoutSheets({}, tempPath("print"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine_.sheetReplies.size() == 1; }, 5000));
  const int releasedBefore = engine_.engineReleases;
  left->closeAndRelease();
  pageWidget.reset();
  ASSERT_FALSE(left.isNull());
  EXPECT_EQ(engine_.engineReleases, releasedBefore);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine_.sheetReplies.size() == i + 1; }, 5000)) << i;
    engine_.sheetReplies[i]->addResult(QStringLiteral("Id photo layout export completed"));
    engine_.sheetReplies[i]->finish();
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return run.isFinished() && left.isNull(); }, 5000));
  ASSERT_EQ(engine_.sheets.size(), 2);
  EXPECT_EQ(engine_.sheets[1].input, b);
  EXPECT_EQ(noticeTexts(), QStringList({"拼版导出完成|成功导出 2 张拼版"}));  // the page's hooks drop it
  EXPECT_EQ(engine_.releases, 1);  // the overlay
  EXPECT_EQ(engine_.engineReleases, releasedBefore + 1);
}

}  // namespace
}  // namespace zv
