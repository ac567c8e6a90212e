// The matting page's state against an engine the test answers by hand: the
// newest preview wins, bad replies are refused, composites follow the
// preset, the import rules, the debounced save and the batch's summary.
#include "controller/portrait_matting/pm_project_detail_controller.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "data/portrait_matting/pm_image_repository.h"
#include "data/portrait_matting/pm_project_repository.h"
#include "database/pr_db_fixture.h"
#include "packed_rgba_bytes.h"
#include "service/portrait_matting/pm_background_presets.h"
#include "utils/data_errors.h"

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
  };
  QList<Export> exports;
  QHash<QString, QString> exportFailures;  // input -> error text
  QList<PmNotice> notices;
  QStringList overlays;
  int releases = 0;
  QStringList opened;
  bool modelsPresent = true;

  PmDetailServices services(AppDatabase& db) {
    PmDetailServices s;
    s.database = &db;
    s.checkModels = [this] { return QtFuture::makeReadyFuture(modelsPresent); };
    s.ensureModelLoaded = [] { return QtFuture::makeReadyFuture(); };
    s.warmupEngine = [] { return QtFuture::makeReadyFuture(); };
    s.warmedUp = [] { return true; };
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
                           const MattingCropArgs&, const MattingBackgroundArgs& bg) {
      exports << Export{in, out, subject, bg};
      if (exportFailures.contains(in)) {
        return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(StateError(exportFailures.value(in))));
      }
      return QtFuture::makeReadyFuture(QStringLiteral("ok"));
    };
    s.imageSize = [](const QString&) { return QtFuture::makeReadyFuture(QSize(4000, 6000)); };
    s.releaseEngine = [] { return QtFuture::makeReadyFuture(QString()); };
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
  QString photo(const QString& name) {
    const QString path = tempPath(QStringLiteral("photos/") + name);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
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
  EXPECT_TRUE(engine_.overlays.isEmpty());  // fewer than 5: no overlay

  QStringList five;
  for (int i = 0; i < 5; ++i) five << photo(QString("n%1.jpg").arg(i));
  finish(ready.importPaths(five));
  EXPECT_EQ(engine_.overlays, QStringList({"正在导入照片"}));
  EXPECT_EQ(engine_.releases, 1);
  EXPECT_EQ(ready.images().size(), 7);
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
  EXPECT_EQ(noticeTexts(), QStringList({"完成|成功 2 张，1 张抠图失败：可用内存不足"}));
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
  EXPECT_EQ(noticeTexts(), QStringList({"完成|成功 0 张，3 张抠图失败"}));
  EXPECT_TRUE(engine_.opened.isEmpty());
}

}  // namespace
}  // namespace zv
