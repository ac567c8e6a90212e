// The held and saved fused previews of a group photo against an engine whose
// answers the test releases: an older regeneration that ends last is
// dropped, a later save wins, a reload never covers newer pixels, and the
// held pixels stay within their budget.
#include "controller/optimal_group_photo/ogp_fused_preview_state.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>

#include "engine_call_waits.h"
#include "future_error.h"
#include "future_wait.h"
#include "service/native/engine_lib.h"
#include "service/optimal_group_photo/ogp_preview_cache.h"
#include "tool_output.h"
#include "utils/data_errors.h"

namespace zv::ogp {
namespace {

using testing_support::awaitFuture;

// Compositions, saves and reloads wait until the test answers them.
class HeldGroupPhoto : public OptimalGroupPhotoService {
 public:
  // Each call adds a pending promise, so the index in composes is the order in which calls arrived
  // and a test can answer them out of order.
  QFuture<QByteArray> composeFusionTimelinePreviewWithProgress(const QString&, OgpProgressCallback,
                                                               const std::vector<OgpFusionComposeStep>&) override {
    composes.push_back(std::make_shared<QPromise<QByteArray>>());
    composes.back()->start();
    return composes.back()->future();
  }
  QFuture<QString> savePreviewRgbaAsJpeg(const QString& path, const QByteArray& rgba) override {
    // Recorded before the choice to hold, so saved counts the writes begun, including those that
    // are still pending or fail later.
    saved << qMakePair(path, rgba);
    if (!holdSaves) return QtFuture::makeReadyFuture(QStringLiteral("Saved"));
    saves.push_back(std::make_shared<QPromise<QString>>());
    saves.back()->start();
    return saves.back()->future();
  }
  QFuture<QByteArray> loadFusedPreviewJpegToPacked(const QString&, quint32, quint32) override {
    loads.push_back(std::make_shared<QPromise<QByteArray>>());
    loads.back()->start();
    return loads.back()->future();
  }
  // Both steps are needed: the result alone does not complete the future, and the waiting
  // coroutine goes on once it is finished.
  template <typename T>
  static void answer(const std::shared_ptr<QPromise<T>>& p, T value) {
    p->addResult(std::move(value));
    p->finish();
  }
  std::vector<std::shared_ptr<QPromise<QByteArray>>> composes, loads;
  std::vector<std::shared_ptr<QPromise<QString>>> saves;
  QList<QPair<QString, QByteArray>> saved;
  bool holdSaves = false;
};

// The host hooks read timeline_ and imageGone_ through this at the time of each call, so changing
// a field between two calls changes what the next regeneration sees.
class OgpFusedPreviewStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    engine_ = std::make_shared<HeldGroupPhoto>();
  }
  // The hooks answer with ready futures, which leaves the engine's promises as the answers a test
  // has to release. purgeLegacyPreview stays empty, which regenerateTask allows.
  std::unique_ptr<OgpFusedPreviewState> make(qint64 budget = qint64(640) << 20) {
    OgpFusedPreviewHost h;
    h.projectFolder = dir_.path();
    h.compose = std::make_shared<OgpFusionComposeService>(engine_);
    h.timelineFor = [this](qint64) { return QtFuture::makeReadyFuture(timeline_); };
    h.resolveImage = [this](qint64 id) {
      return QtFuture::makeReadyFuture(imageGone_ ? std::nullopt
                                                  : std::optional(OgpImageModel{id, 1, dir_.filePath("a.jpg")}));
    };
    h.logicalSizeForId = [](qint64) { return QtFuture::makeReadyFuture(OgpLogicalSize{300, 400}); };
    h.workBaseAbsPath = [](const OgpImageModel& i) { return i.path; };
    h.buildReplaceOps = [](const QList<OgpReplacementPair>& pairs) {
      return QtFuture::makeReadyFuture(std::vector<bridge::OgpReplaceOp>(std::size_t(pairs.size())));
    };
    h.refreshEditFlags = [this](qint64 id) {
      flagsRefreshed_ << id;
      return QtFuture::makeReadyFuture();
    };
    h.notify = [this] { ++notified_; };
    h.heldBudgetBytes = budget;
    return std::make_unique<OgpFusedPreviewState>(std::move(h));
  }
  // One replacement pair makes the timeline non-empty, which is what sends regenerate on to the
  // composition instead of the deletion.
  void withEdits() {
    OgpReplacementPair p;
    p.targetFaceId = 1;
    p.blendSeq = 1;
    timeline_ = ogpMergeFusionTimeline({}, {p});
  }
  QString fusedPath(qint64 id) const { return ogpFusedPreviewPath(dir_.path(), id); }
  // The content need not be a real JPEG: the fake engine does not open the file, and only its
  // presence matters to the reload and the deletion.
  void writeFusedFile(qint64 id) {
    QDir().mkpath(QFileInfo(fusedPath(id)).path());
    QFile f(fusedPath(id));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("jpeg");
  }

  QTemporaryDir dir_;
  std::shared_ptr<HeldGroupPhoto> engine_;
  QList<OgpFusionTimelineEntry> timeline_;
  bool imageGone_ = false;
  QList<qint64> flagsRefreshed_;
  int notified_ = 0;
};

// Runs the event loop for up to 5000 ms and gives false on timeout. Waiting is needed because the
// tasks advance through later loop turns and worker threads.
bool settleUntil(const std::function<bool()>& ready) { return QTest::qWaitFor(ready, 5000); }

TEST_F(OgpFusedPreviewStateTest, AnOlderRegenerationEndingLastIsDropped) {
  withEdits();
  auto state = make();
  const QFuture<void> older = state->regenerate(7);
  const QFuture<void> newer = state->regenerate(7);
  // Two compositions mean that the older call had passed its earlier checks before the newer one
  // took its number, so the check after the composition is the one under test.
  ASSERT_TRUE(settleUntil([&] { return engine_->composes.size() == 2; }));
  HeldGroupPhoto::answer(engine_->composes[1], QByteArray("newer"));
  ASSERT_TRUE(awaitFuture(newer));
  // Answered last on purpose: the older task now finds number 2 where it holds 1 and returns
  // before it can hold or save.
  HeldGroupPhoto::answer(engine_->composes[0], QByteArray("older"));
  ASSERT_TRUE(awaitFuture(older));
  ASSERT_TRUE(awaitFuture(state->waitJpegWrite(7)));
  EXPECT_EQ(state->rgbaFor(7), QByteArray("newer"));
  ASSERT_EQ(engine_->saved.size(), 1);
  EXPECT_EQ(engine_->saved[0].second, QByteArray("newer"));
  EXPECT_EQ(engine_->saved[0].first, fusedPath(7));
  // The first step comes when the pixels are held, the second when their JPEG has been written.
  EXPECT_EQ(state->epochFor(7), 2) << "shown once, saved once";
}

TEST_F(OgpFusedPreviewStateTest, RegenerationWithoutEditsDeletesFileAndHeldCopy) {
  withEdits();
  auto state = make();
  const QFuture<void> first = state->regenerate(3);
  ASSERT_TRUE(settleUntil([&] { return engine_->composes.size() == 1; }));
  HeldGroupPhoto::answer(engine_->composes[0], QByteArray("px"));
  ASSERT_TRUE(awaitFuture(first));
  ASSERT_TRUE(awaitFuture(state->waitJpegWrite(3)));
  // The fake engine records saves without writing anything, so the file to be deleted has to be
  // put there by hand.
  writeFusedFile(3);
  // Read after the save has ended; otherwise the save's own step could be mistaken for the one the
  // deletion makes.
  const int epoch = state->epochFor(3);

  timeline_.clear();
  ASSERT_TRUE(awaitFuture(state->regenerate(3)));
  EXPECT_FALSE(QFile::exists(fusedPath(3)));
  EXPECT_EQ(state->rgbaFor(3), std::nullopt);
  EXPECT_EQ(state->epochFor(3), epoch + 1);
  EXPECT_EQ(flagsRefreshed_, QList<qint64>{3});
  // Again, with no file: the epoch still moves.
  ASSERT_TRUE(awaitFuture(state->regenerate(3)));
  EXPECT_EQ(state->epochFor(3), epoch + 2);
  // Still the one composition from the start, as an empty timeline returns before the engine is
  // asked.
  EXPECT_EQ(engine_->composes.size(), 1u);
}

TEST_F(OgpFusedPreviewStateTest, RegenerationOfAMissingPhotoOrNothingToComposeChangesNothing) {
  withEdits();
  auto state = make();
  imageGone_ = true;
  // The error comes through the returned future, after the timeline was found non-empty and the
  // photo could not be resolved.
  EXPECT_EQ(testing_support::awaitErrorText(state->regenerate(4)), QStringLiteral("图片不存在"));
  imageGone_ = false;
  // Only AI edits whose patches are missing: nothing to compose, the old file stays.
  writeFusedFile(4);
  OgpAiInpaintEdit e;
  e.blendSeq = 1;
  // No such file is created in the temporary folder, so the timeline has an entry but the
  // composition has no step to run and gives no pixels.
  e.patchRelpath = QStringLiteral(".ogp_preview/patches/ai_inpaint_1.jpg");
  timeline_ = ogpMergeFusionTimeline({e}, {});
  ASSERT_TRUE(awaitFuture(state->regenerate(4)));
  EXPECT_TRUE(QFile::exists(fusedPath(4)));
  // Neither the failed call nor the one without a result reaches the lines that raise the epoch.
  EXPECT_EQ(state->epochFor(4), 0);
  EXPECT_TRUE(engine_->composes.empty());
  EXPECT_TRUE(engine_->saved.isEmpty());
}

TEST_F(OgpFusedPreviewStateTest, ALaterSaveWins) {
  auto state = make();
  EXPECT_TRUE(state->waitJpegWrite(5).isFinished()) << "never saved";
  // Scheduled before the first reaches its write: the first writes nothing.
  const QFuture<void> a = state->scheduleJpegSave(5, "a", fusedPath(5));
  // Scheduled before control returns to the event loop, so the first save is still waiting for its
  // turn when the number moves on.
  const QFuture<void> b = state->scheduleJpegSave(5, "b", fusedPath(5));
  ASSERT_TRUE(awaitFuture(a) && awaitFuture(b));
  ASSERT_EQ(engine_->saved.size(), 1);
  EXPECT_EQ(engine_->saved[0].second, QByteArray("b"));
  // Two saves were scheduled but one was written, hence a single step.
  EXPECT_EQ(state->epochFor(5), 1);

  // A save already writing when a later one comes no longer raises the epoch.
  engine_->holdSaves = true;
  const QFuture<void> c = state->scheduleJpegSave(5, "c", fusedPath(5));
  // Waits until this save is inside the engine, past its first check, so that the next save
  // overtakes it during the write.
  ASSERT_TRUE(settleUntil([&] { return engine_->saves.size() == 1; }));
  const QFuture<void> d = state->scheduleJpegSave(5, "d", fusedPath(5));
  ASSERT_TRUE(settleUntil([&] { return engine_->saves.size() == 2; }));
  HeldGroupPhoto::answer(engine_->saves[0], QStringLiteral("Saved"));
  ASSERT_TRUE(awaitFuture(c));
  // The first of the two writes succeeded, yet its number was no longer current, so the epoch
  // stays at 1.
  EXPECT_EQ(state->epochFor(5), 1);
  // A failed latest save is only logged; the wait still ends.
  engine_->saves[1]->setException(std::make_exception_ptr(StateError(QStringLiteral("磁盘已满"))));
  engine_->saves[1]->finish();
  ASSERT_TRUE(awaitFuture(d));
  EXPECT_EQ(testing_support::awaitErrorText(state->waitJpegWrite(5)), QStringLiteral("<no error>"));
  EXPECT_EQ(state->epochFor(5), 1);
}

TEST_F(OgpFusedPreviewStateTest, AReloadNeverCoversNewerPixels) {
  withEdits();
  auto state = make();
  ASSERT_TRUE(awaitFuture(state->hydrateFromDisk(6)));
  EXPECT_TRUE(engine_->loads.empty()) << "no file, no reload";
  writeFusedFile(6);
  const QFuture<void> reload = state->hydrateFromDisk(6);
  // The reload must have reached the engine before the regeneration starts; it then remembers the
  // lower regeneration number and can see that it changed.
  ASSERT_TRUE(settleUntil([&] { return engine_->loads.size() == 1; }));
  const QFuture<void> regeneration = state->regenerate(6);
  ASSERT_TRUE(settleUntil([&] { return engine_->composes.size() == 1; }));
  HeldGroupPhoto::answer(engine_->composes[0], QByteArray("new"));
  ASSERT_TRUE(awaitFuture(regeneration));
  // Released when the new pixels are already held, so accepting this answer would put the old
  // picture back.
  HeldGroupPhoto::answer(engine_->loads[0], QByteArray("file"));
  ASSERT_TRUE(awaitFuture(reload));
  EXPECT_EQ(state->rgbaFor(6), QByteArray("new"));

  // With nothing held, the file's pixels are held without a new epoch.
  writeFusedFile(8);
  // Photo 8 has no earlier history here, so its epoch starts at 0 and any step would come from the
  // reload.
  const QFuture<void> plain = state->hydrateFromDisk(8);
  ASSERT_TRUE(settleUntil([&] { return engine_->loads.size() == 2; }));
  HeldGroupPhoto::answer(engine_->loads[1], QByteArray("file"));
  ASSERT_TRUE(awaitFuture(plain));
  EXPECT_EQ(state->rgbaFor(8), QByteArray("file"));
  EXPECT_EQ(state->epochFor(8), 0);
}

TEST_F(OgpFusedPreviewStateTest, HeldPixelsStayWithinTheBudgetLeastRecentlyUsedFirst) {
  withEdits();
  // Room for two previews of 40 bytes each; a third makes 120 and forces one out.
  auto state = make(100);
  const auto regenerate = [&](qint64 id) {
    const QFuture<void> f = state->regenerate(id);
    // Compares the number of compositions with the id, so the helper has to be called with 1, 2, 3
    // and so on without gaps.
    ASSERT_TRUE(settleUntil([&] { return engine_->composes.size() == std::size_t(id); }));
    HeldGroupPhoto::answer(engine_->composes.back(), QByteArray(40, char('0' + id)));
    ASSERT_TRUE(awaitFuture(f));
    if (!engine_->holdSaves) {
      // Waiting for the write makes this photo evictable before the next one is held, which keeps
      // the eviction order predictable.
      ASSERT_TRUE(awaitFuture(state->waitJpegWrite(id)));
    }
  };
  regenerate(1);
  regenerate(2);
  regenerate(3);
  EXPECT_EQ(state->rgbaFor(1), std::nullopt);
  // 40 + 40 + 40 = 120 is over 100, so photo 1 goes and 80 is left.
  EXPECT_EQ(state->heldBytes(), 80);
  EXPECT_TRUE(state->rgbaFor(2).has_value());  // 2 is now used after 3
  regenerate(4);
  // Reading 2 had put the order at 3, 2; adding 4 made 120 again and 3 was the oldest.
  EXPECT_EQ(state->rgbaFor(3), std::nullopt);
  EXPECT_TRUE(state->rgbaFor(2).has_value());
  // A photo whose save still runs keeps its pixels until the file is there.
  engine_->holdSaves = true;
  regenerate(5);
  ASSERT_TRUE(settleUntil([&] { return engine_->saves.size() == 1; }));
  // Affects later saves only; the promise for photo 5 stays unanswered, so its save goes on
  // running.
  engine_->holdSaves = false;
  regenerate(6);
  regenerate(7);
  EXPECT_TRUE(state->rgbaFor(5).has_value());
  // With 5, 6 and 7 held, eviction passes over 5 because it is being saved, takes 6 and ends at 80
  // bytes.
  EXPECT_EQ(state->rgbaFor(6), std::nullopt);
  EXPECT_EQ(state->heldCount(), 2);
  // Drops photo 5 although its save still runs, since the exemption for running saves belongs to
  // the budget loop and not to drop.
  state->keepOnly({7});
  EXPECT_EQ(state->heldCount(), 1);
  EXPECT_EQ(state->heldBytes(), 40);
}

// A static list because the Qt message handler is a plain function pointer, so the lambda
// installed below cannot capture a local one.
QStringList& ogpCapturedWarnings() {
  static QStringList lines;
  return lines;
}

// The background save on the real engine, which gets the pixels on a
// worker: its failure still comes back to be logged with the engine's text,
// and a save that works raises the epoch once its file is there.
TEST(OgpFusedPreviewSaveOnEngine, AFailedSaveIsLoggedWithTheEnginesTextAndAWorkingOneShows) {
  if (!EngineLib::instance().isBound()) testing_engine::await(initEngineLib(QStringLiteral(ZV_BIN_DIR)));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  int notified = 0;
  OgpFusedPreviewHost h;
  // The remaining hooks stay empty, as a save on its own uses just compose and notify.
  h.projectFolder = dir.path();
  h.compose = std::make_shared<OgpFusionComposeService>(std::make_shared<OptimalGroupPhotoService>());
  h.notify = [&notified] { ++notified; };
  OgpFusedPreviewState state(std::move(h));
  // Builds a 4 by 3 picture: eight leading bytes with the width at 0 and the height at 4, then 4 *
  // 3 * 4 = 48 bytes of pixels, 56 in all.
  QByteArray packed(8, '\0');
  packed[0] = 4;
  packed[4] = 3;
  packed.append(4 * 3 * 4, char(0x60));
  const QString path = ogpFusedPreviewPath(dir.path(), 9);
  // A folder where the file must go: the engine cannot write it.
  ASSERT_TRUE(QDir().mkpath(path));
  ogpCapturedWarnings().clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
    if (type == QtWarningMsg) ogpCapturedWarnings() << m;
  });
  const bool ended = awaitFuture(state.scheduleJpegSave(9, packed, path));
  // Put back before the first assertion that can leave the test, so a failure does not keep the
  // capturing handler installed.
  qInstallMessageHandler(previous);
  ASSERT_TRUE(ended);
  EXPECT_EQ(testing_support::awaitErrorText(state.waitJpegWrite(9)), QStringLiteral("<no error>"));
  ASSERT_EQ(ogpCapturedWarnings().size(), 1) << ogpCapturedWarnings().join(u'\n').toStdString();
  const QString line = ogpCapturedWarnings()[0];
  EXPECT_TRUE(line.startsWith(QStringLiteral("OGP 预览缓存写入失败(imageId=9, path=%1): ").arg(path))) << line.toStdString();
  EXPECT_TRUE(line.contains(QStringLiteral("无法保存图像 ") + path)) << line.toStdString();
  // The write throws ahead of the bump and the notification, so both counts stay at 0.
  EXPECT_EQ(state.epochFor(9), 0);
  EXPECT_EQ(notified, 0);

  // Clears the folder so that the same path can now become a file.
  ASSERT_TRUE(QDir(path).removeRecursively());
  ASSERT_TRUE(awaitFuture(state.scheduleJpegSave(9, packed, path)));
  EXPECT_EQ(state.epochFor(9), 1);
  EXPECT_EQ(notified, 1);
  // The tool reads the written file itself: quality 95, width 4 and height 3, matching the packed
  // header.
  EXPECT_EQ(testing_support::toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q %w %h"), path}),
            QStringLiteral("95 4 3"));
}

}  // namespace
}  // namespace zv::ogp
