#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest/QTest>

#include "controller/optimal_group_photo/ogp_project_detail_controller.h"
#include "data/optimal_group_photo/ogp_ai_inpaint_repository.h"
#include "data/optimal_group_photo/ogp_project_repository.h"
#include "database/ogp_db_fixture.h"
#include "service/native/face_cluster_service.h"
#include "service/native/optimal_group_photo_service.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "service/optimal_group_photo/ogp_retouch_strokes_store.h"
#include "utils/data_errors.h"

namespace zv::ogp {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;

// The engine plays no part in these tests, so each call ends at once and leaves no record.
class QuietGroupPhoto : public OptimalGroupPhotoService {
 public:
  QFuture<void> warmupImportModels() override { return QtFuture::makeReadyFuture(); }
  QFuture<void> warmPreviewBase(const QString&) override { return QtFuture::makeReadyFuture(); }
  QFuture<void> clearPreviewBaseCache() override { return QtFuture::makeReadyFuture(); }
};

// The number also picks the kind: 1, 2 and 3 give kinds 1, 2 and 0, so a list of three covers
// three different kinds. The coordinates are small whole numbers that a float holds exactly, which
// keeps comparisons after reading a file reliable.
OgpCloneStampStroke retouchStroke(int seq, float x = 10) {
  OgpCloneStampStroke s;
  s.points = {x, 20, x + 5, 25};
  s.kind = seq % 3;
  s.commitSeq = seq;
  return s;
}

// A missing file and an empty one both give empty bytes, so tests that care about the difference
// ask QFile::exists.
QByteArray strokesFileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class OgpEditHistoryTest : public testing::OgpDbFixture {
 protected:
  void SetUp() override {
    OgpDbFixture::SetUp();
    project_ = createStoredProject();
  }
  // Returns only after the first load has ended, so a stored photo is already selected and undo
  // has something to work on. The edit history is not loaded yet.
  std::unique_ptr<OgpProjectDetailController> open() {
    OgpDetailServices s;
    s.database = &db();
    s.groupPhoto = std::make_shared<QuietGroupPhoto>();
    s.faces = std::make_shared<FaceClusterService>();
    s.imageDimensions = [](const QString&) { return QtFuture::makeReadyFuture(bridge::ImageDimensions{400, 300}); };
    s.showNotice = [this](const OgpNotice& n) { notices_ << n; };
    s.regenerateFusedPreview = [this](qint64 id, std::function<void(const QString&)>) -> QFuture<void> {
      // Noted before the failure check, so a failed attempt counts as well.
      regenerated_ << id;
      if (failRegeneration_) return QtFuture::makeExceptionalFuture(std::make_exception_ptr(StateError(QStringLiteral("合成失败"))));
      return QtFuture::makeReadyFuture();
    };
    // The first function takes progress texts and ignores them; the second counts releases. Equal
    // numbers of overlays and releases mean that none was left showing.
    s.acquireLoadingOverlay = [this] {
      ++overlays_;
      return std::pair<std::function<void(const QString&)>, std::function<void()>>{[](const QString&) {},
                                                                                   [this] { ++released_; }};
    };
    auto c = std::make_unique<OgpProjectDetailController>(project_, s);
    EXPECT_TRUE(awaitFuture(c->initData()));
    return c;
  }
  qint64 addPhoto() {
    const QString path = project_.path + QStringLiteral("/IMG_1.jpg");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return addImage(project_.id, path);
  }
  QString strokesPath(qint64 id) const { return ogpRetouchStrokesPath(project_.path, id); }
  // Commits a stroke as the screen does: list, delayed save, history.
  void commit(OgpProjectDetailController& c, qint64 id, const OgpCloneStampStroke& s) {
    // The history has to be loaded before the list changes. Loaded afterwards, it would already be
    // built with the new stroke, and the push below would add that stroke a second time.
    ASSERT_TRUE(awaitFuture(c.ensureEditHistoryLoaded(id)));
    QList<OgpCloneStampStroke> list = c.cloneStampStrokesFor(id);
    list << s;
    c.replaceCloneStampStrokes(id, list);
    c.pushEditOp(id, OgpStrokeEditOp{s});
  }
  // Reads the table with the sqlite3 command line tool, which must be installed. Comparing whole
  // INSERT lines covers every column, including the id.
  QString dumpAiEdits() {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {dbPath(), QStringLiteral(".dump ogp_ai_inpaint_edits")});
    EXPECT_TRUE(p.waitForFinished());
    QString rows;
    // Only row lines are kept, so an empty result means an empty table even though the dump still
    // contains its definition.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
      if (line.startsWith(QStringLiteral("INSERT"))) rows += line + QLatin1Char('\n');
    return rows;
  }

  OgpProject project_;
  QList<OgpNotice> notices_;
  QList<qint64> regenerated_;
  bool failRegeneration_ = false;
  int overlays_ = 0, released_ = 0;
};

TEST_F(OgpEditHistoryTest, StrokesAreReadOnceSavedAfterTheLastChangeAndClearedWithTheirFiles) {
  const qint64 id = addPhoto();
  const QList<OgpCloneStampStroke> stored{retouchStroke(1), retouchStroke(2)};
  // Written before the controller exists, as if left by an earlier session.
  ogpWriteCloneStampStrokesFile(strokesPath(id), stored);
  auto c = open();
  EXPECT_TRUE(c->hasRetouchEditsFor(id));  // the file answers before the read
  // The second call is made without waiting for the first, and both must end with the same list.
  QFuture<void> first = c->ensureCloneStampStrokesLoaded(id);
  QFuture<void> second = c->ensureCloneStampStrokesLoaded(id);
  ASSERT_TRUE(awaitFuture(first) && awaitFuture(second));
  EXPECT_EQ(c->cloneStampStrokesFor(id), stored);
  // The highest stored number is 2, so the next one is 3.
  EXPECT_EQ(c->nextStrokeCommitSeq(id), 3);
  // Read once: a later change of the file is not picked up.
  ogpWriteCloneStampStrokesFile(strokesPath(id), {retouchStroke(7)});
  ASSERT_TRUE(awaitFuture(c->ensureCloneStampStrokesLoaded(id)));
  EXPECT_EQ(c->cloneStampStrokesFor(id), stored);

  // Two quick changes: nothing written yet, then the last list.
  ogpWriteCloneStampStrokesFile(strokesPath(id), stored);
  const QList<OgpCloneStampStroke> last{retouchStroke(1), retouchStroke(2), retouchStroke(3)};
  c->replaceCloneStampStrokes(id, {retouchStroke(1)});
  c->replaceCloneStampStrokes(id, last);
  EXPECT_TRUE(c->retouchStrokes().hasPendingSave(id));
  // Directly after both changes the file still holds the old list; the delay has not run out.
  EXPECT_EQ(strokesFileBytes(strokesPath(id)), ogpEncodeCloneStampStrokes(stored));
  ASSERT_TRUE(QTest::qWaitFor([&] { return strokesFileBytes(strokesPath(id)) == ogpEncodeCloneStampStrokes(last); }, 5000));
  EXPECT_FALSE(c->retouchStrokes().hasPendingSave(id));

  // Clearing cancels a pending save and deletes the file and the old retouch preview.
  QFile preview(ogpRetouchPreviewPath(project_.path, id));
  ASSERT_TRUE(preview.open(QIODevice::WriteOnly));
  preview.close();
  // Leaves a save pending on purpose, so that the clearing has something to cancel.
  c->replaceCloneStampStrokes(id, {retouchStroke(9)});
  c->clearRetouchStateForImageIds({id});
  EXPECT_FALSE(QFile::exists(strokesPath(id)));
  EXPECT_FALSE(preview.exists());
  EXPECT_FALSE(c->hasRetouchEditsFor(id));
  // Waits past the save delay. A save that had survived the clearing would have created the file
  // again by now.
  QTest::qWait(OgpRetouchStrokesState::kSaveDelayMs + 150);
  EXPECT_FALSE(QFile::exists(strokesPath(id)));
  ASSERT_TRUE(awaitFuture(c->ensureCloneStampStrokesLoaded(id)));
  EXPECT_TRUE(c->cloneStampStrokesFor(id).isEmpty());
  EXPECT_TRUE(notices_.isEmpty());
}

TEST_F(OgpEditHistoryTest, AFailingSaveIsReportedOnceAndTheStrokesStay) {
  const qint64 id = addPhoto();
  auto c = open();
  // A file where the preview folder belongs: no save can succeed.
  QFile blocker(project_.path + QStringLiteral("/.ogp_preview"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  ASSERT_TRUE(awaitFuture(c->ensureCloneStampStrokesLoaded(id)));
  // Sets the list without scheduling a save, so the two explicit saves are the only ones running.
  c->retouchStrokes().setStrokes(id, {retouchStroke(1)});
  QFuture<void> a = c->saveStrokes(id);
  QFuture<void> b = c->saveStrokes(id);
  ASSERT_TRUE(awaitFuture(a) && awaitFuture(b));
  // awaitFuture only waits for the end; waitForFinished rethrows, which shows that the caller
  // receives the error in addition to the notice.
  EXPECT_THROW(b.waitForFinished(), FileSystemError);
  ASSERT_EQ(notices_.size(), 1);
  EXPECT_EQ(notices_[0].severity, OgpNotice::Severity::error);
  EXPECT_TRUE(notices_[0].text.startsWith(QStringLiteral("笔刷记录保存失败")));
  // The failed write does not cost the user the stroke: it stays in memory.
  EXPECT_EQ(c->cloneStampStrokesFor(id).size(), 1);
}

TEST_F(OgpEditHistoryTest, UndoAndRedoOfStrokesRewriteTheFileAtOnce) {
  const qint64 id = addPhoto();
  auto c = open();
  ASSERT_TRUE(c->selectedImage());
  EXPECT_FALSE(c->canUndo());
  const OgpCloneStampStroke s1 = retouchStroke(1), s2 = retouchStroke(2, 40);
  commit(*c, id, s1);
  commit(*c, id, s2);
  EXPECT_TRUE(c->canUndo());

  // The delayed save of the commits may still be pending here. Undo does not wait for it and has
  // written the shorter list by the time its future ends.
  ASSERT_TRUE(awaitFuture(c->undo()));
  EXPECT_EQ(strokesFileBytes(strokesPath(id)), ogpEncodeCloneStampStrokes({s1}));
  EXPECT_EQ(c->cloneStampStrokesFor(id), QList<OgpCloneStampStroke>{s1});
  EXPECT_TRUE(c->canRedo());
  ASSERT_TRUE(awaitFuture(c->undo()));
  // With no strokes left the file is removed instead of being written with an empty list.
  EXPECT_FALSE(QFile::exists(strokesPath(id)));
  ASSERT_TRUE(awaitFuture(c->undo()));  // nothing left: nothing happens
  // Two redos bring the strokes back in the order they were made, first s1 and then s2.
  ASSERT_TRUE(awaitFuture(c->redo()));
  ASSERT_TRUE(awaitFuture(c->redo()));
  EXPECT_EQ(strokesFileBytes(strokesPath(id)), ogpEncodeCloneStampStrokes({s1, s2}));
  // The file the delayed saves write later holds the same list.
  QTest::qWait(OgpRetouchStrokesState::kSaveDelayMs + 150);
  EXPECT_EQ(strokesFileBytes(strokesPath(id)), ogpEncodeCloneStampStrokes({s1, s2}));
  // Strokes are light: no overlay, no recomposition.
  EXPECT_EQ(overlays_, 0);
  EXPECT_TRUE(regenerated_.isEmpty());
  EXPECT_TRUE(notices_.isEmpty());
}

TEST_F(OgpEditHistoryTest, SixtyStoredStrokesBootstrapWithTheLastApplied) {
  const qint64 id = addPhoto();
  QList<OgpCloneStampStroke> stored;
  for (int i = 1; i <= 60; ++i) stored << retouchStroke(i);
  ogpWriteCloneStampStrokesFile(strokesPath(id), stored);
  auto c = open();
  EXPECT_FALSE(c->canUndo());  // nothing has loaded the history yet
  ASSERT_TRUE(awaitFuture(c->ensureEditHistoryLoaded(id)));
  EXPECT_EQ(c->historyFor(id).ops().size(), 60);
  // The cursor is the index of the last applied operation: 59 for 60 operations, and -1 when none
  // is applied.
  EXPECT_EQ(c->historyFor(id).cursor(), 59);
  // The highest stroke number is 60, so the next edit has to get 61 to sort after all of them.
  EXPECT_EQ(awaitResult(c->allocateEditSeqForImage(id)), 61);
}

class OgpAiEditUndoTest : public OgpEditHistoryTest {
 protected:
  // Writes the row past the controller, so it has to run before the history is loaded; a history
  // already built would not contain the edit.
  qint64 addAiEdit(qint64 imageId) {
    return sql([&](SqliteConnection& conn) {
      OgpAiInpaintInsert in;
      in.projectId = project_.id;
      in.imageId = imageId;
      in.blendSeq = 1;
      in.patchBytes = QByteArray("patch");
      in.projectFolder = project_.path;
      in.prompt = QStringLiteral("去掉路人");
      return OgpAiInpaintEditRepository::insert(conn, in);
    });
  }
};

TEST_F(OgpAiEditUndoTest, UndoAndRedoOfAnAiEditRemoveAndRestoreTheSameRow) {
  const qint64 id = addPhoto();
  addAiEdit(id);
  // Taken before the controller opens, as the reference for the row that redo has to restore.
  const QString stored = dumpAiEdits();
  ASSERT_FALSE(stored.isEmpty());
  auto c = open();
  // Nothing has loaded the history yet; undo does that itself before it looks for an operation.
  ASSERT_TRUE(awaitFuture(c->undo()));
  EXPECT_EQ(dumpAiEdits(), QString());
  EXPECT_FALSE(c->imageIdsWithAiEdits().contains(id));
  ASSERT_TRUE(awaitFuture(c->redo()));
  EXPECT_EQ(dumpAiEdits(), stored);
  EXPECT_TRUE(c->imageIdsWithAiEdits().contains(id));
  // One recomposition for the undo and one for the redo, each under its own overlay.
  EXPECT_EQ(regenerated_, (QList<qint64>{id, id}));
  EXPECT_EQ(overlays_, 2);
  EXPECT_EQ(released_, 2);
}

TEST_F(OgpAiEditUndoTest, AFailedUndoLeavesTheHistoryWhereStorageIs) {
  const qint64 id = addPhoto();
  addAiEdit(id);
  auto c = open();
  ASSERT_TRUE(awaitFuture(c->ensureEditHistoryLoaded(id)));
  // From here the recomposition ends with an exception, which makes the undo fail partway.
  failRegeneration_ = true;
  // The future still ends without an error for the caller; the failure shows up in the notice and
  // in the cursor.
  ASSERT_TRUE(awaitFuture(c->undo()));
  ASSERT_EQ(notices_.size(), 1);
  EXPECT_EQ(notices_[0].text, QStringLiteral("合成失败"));
  // The overlay is given back although the operation failed.
  EXPECT_EQ(released_, 1);
  // The operation was not taken back as far as the history knows: an undo
  // that works now takes back the same edit, and nothing can be redone yet.
  EXPECT_EQ(c->historyFor(id).cursor(), 0);
  EXPECT_FALSE(c->canRedo());
  failRegeneration_ = false;
  ASSERT_TRUE(awaitFuture(c->undo()));
  // The edit was the only operation, so taking it back moves the cursor from 0 to -1.
  EXPECT_EQ(c->historyFor(id).cursor(), -1);
  ASSERT_TRUE(awaitFuture(c->redo()));
  // The redo after the failed and the repeated undo puts the row back and the cursor at 0.
  EXPECT_FALSE(dumpAiEdits().isEmpty());
  EXPECT_EQ(c->historyFor(id).cursor(), 0);
}

}  // namespace
}  // namespace zv::ogp
