#include "controller/portrait_retouch/pr_project_session.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QScopeGuard>
#include <QThread>
#include <QtTest/QSignalSpy>

#include <atomic>
#include <optional>
#include <gtest/gtest.h>

#include "data/portrait_retouch/pr_image_repository.h"
#include "data/portrait_retouch/pr_project_repository.h"
#include "data/portrait_retouch/pr_retouch_events.h"
#include "data/portrait_retouch/xmp_util.h"
#include "database/pr_db_fixture.h"

namespace zv {
namespace {

using testing_support::awaitFuture;
using testing_support::awaitResult;

// Records the retouch events the page sends.
class BusRecorder {
 public:
  BusRecorder() {
    for (const char* name : {events::kPrPreviewUpdate, events::kPrParamsChangedByUser, events::kPrProjectUpdated,
                             events::kPrShowOriginal}) {
      const QString n = QString::fromLatin1(name);
      handles_ << qMakePair(n, bus().on(n, [this, n](const std::any& payload) {
        names << n;
        if (const auto* e = prEventPayload<PrPreviewUpdateEvent>(payload)) previews << *e;
        if (const auto* b = std::any_cast<bool>(&payload)) shows << *b;
      }));
    }
  }
  ~BusRecorder() {
    for (const auto& [n, h] : handles_) bus().off(n, h);
  }
  int count(const char* name) const { return int(names.count(QString::fromLatin1(name))); }
  void clear() {
    names.clear();
    previews.clear();
    shows.clear();
  }
  QStringList names;
  QList<PrPreviewUpdateEvent> previews;
  QList<bool> shows;

 private:
  QList<QPair<QString, EventBus::Handle>> handles_;
};

class PrSession : public testing_support::PrDbFixture {
 protected:
  void SetUp() override {
    PrDbFixture::SetUp();
    projectId = awaitResult(PrProjectRepository(db()).createProject(QStringLiteral("婚纱")));
    for (int i = 0; i < 3; ++i) ids << addImageRow(projectId, tempPath(QStringLiteral("p%1.jpg").arg(i)), i + 1);
  }
  std::unique_ptr<PrProjectSession> openSession() {
    const PrProject project = awaitResult(PrProjectRepository(db()).getProject(projectId)).value_or(PrProject{});
    PrSessionServices services;
    services.database = &db();
    services.sidecars = &sidecars;
    services.ensurePack = [this] {
      ++packRequests;
      return QtFuture::makeReadyFuture();
    };
    services.releasePack = [this] { ++packReleases; };
    services.cleanupDiskCache = [this](const QString& dir) {
      trimmed << dir;
      return QtFuture::makeReadyFuture();
    };
    services.showError = [this](const QString& title, const QString& content) { errors << title + "|" + content; };
    auto session = std::make_unique<PrProjectSession>(project, services);
    EXPECT_TRUE(awaitFuture(session->open()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return packRequests > 0; }, 2000));
    testing_support::processPendingEvents();
    return session;
  }
  PrProject row() { return awaitResult(PrProjectRepository(db()).getProject(projectId)).value_or(PrProject{}); }
  static PrAdjustState whiter(double v) { return PrAdjustState().copyWith(PrAdjustEdit().skinWhiteningDegree(v)); }
  static PrAdjustState exposed(double v) { return PrAdjustState().copyWith(PrAdjustEdit().exposure(v)); }
  bool sidecarExists(qint64 id) { return QFile::exists(XmpUtil::xmpPath(row().path, id)); }

  // Writes wait while `holdWrites` is set, and so does every later read of
  // the same sidecar (one queue per file).
  std::atomic<bool> holdWrites{false};
  std::atomic<bool> failWrites{false};
  XmpUtil sidecars{[this](const QString& path, const QByteArray& bytes) {
    while (holdWrites.load()) QThread::msleep(2);
    if (failWrites.load()) throw std::runtime_error("disk full");
    XmpUtil::writeAtomically(path, bytes);
  }};
  qint64 projectId = 0;
  QList<qint64> ids;
  int packRequests = 0;
  int packReleases = 0;
  QStringList trimmed;
  QStringList errors;  // the error bars shown: title|text
};

TEST_F(PrSession, OpensOnTheStoredPhotoAndAClampedPanel) {
  struct Case {
    int storedPanel;
    qint64 storedImage;
    PrPanel panel;
    int index;
  };
  const Case cases[] = {{2, ids[1], PrPanel::Portrait, 1},
                        {7, ids[2], PrPanel::Portrait, 2},
                        {-1, 999, PrPanel::Color, 0},
                        {0, ids[0], PrPanel::Color, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storedPanel);
    exec(QStringLiteral("UPDATE pr_projects SET current_panel = ?, current_selected_image_id = ?, "
                        "realtime_color_adjust = 1 WHERE id = ?"),
         {c.storedPanel, c.storedImage, projectId});
    auto session = openSession();
    EXPECT_EQ(session->currentPanel(), c.panel);
    EXPECT_EQ(session->currentIndex(), c.index);
    EXPECT_TRUE(session->xmpLoaded());
    EXPECT_FALSE(row().realtimeColorAdjust);
  }
}

TEST_F(PrSession, PortraitEditsRenderOnceAtTheCommitAndColourEditsAtEachChange) {
  auto session = openSession();
  BusRecorder bus;
  session->change(whiter(0.2), PrPanel::Portrait);
  session->change(whiter(0.4), PrPanel::Portrait);
  EXPECT_EQ(bus.count(events::kPrParamsChangedByUser), 2);
  EXPECT_EQ(bus.count(events::kPrPreviewUpdate), 0);
  session->commit(PrPanel::Portrait);
  ASSERT_EQ(bus.previews.size(), 1);
  EXPECT_EQ(bus.previews[0].imageId, ids[0]);
  EXPECT_FLOAT_EQ(float(bus.previews[0].params.skinWhiteningDegree()), 0.4f);
  // The mark comes with the commit, the sidecar once its write ends.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return sidecarExists(ids[0]) && session->editedIds().contains(ids[0]); }, 3000));
  EXPECT_EQ(session->undoHistory().stateCount(ids[0]), 2);

  bus.clear();
  session->change(exposed(0.5), PrPanel::Color);
  EXPECT_EQ(bus.count(events::kPrPreviewUpdate), 1);
  session->commit(PrPanel::Color);
  EXPECT_EQ(bus.count(events::kPrPreviewUpdate), 1);
  EXPECT_EQ(session->undoHistory().stateCount(ids[0]), 3);

  session->undo();
  EXPECT_FLOAT_EQ(float(session->currentState().skinWhiteningDegree()), 0.4f);
  EXPECT_EQ(bus.count(events::kPrPreviewUpdate), 2);
  session->redo();
  EXPECT_DOUBLE_EQ(session->currentState().exposure(), 0.5);
}

// The background scan of all sidecars must not undo a mark made while it
// ran: the counter would fall back to what the scan read first.
TEST_F(PrSession, AMarkMadeDuringTheSidecarScanSurvivesIt) {
  for (int i = 3; i < 90; ++i) addImageRow(projectId, tempPath(QStringLiteral("p%1.jpg").arg(i)), i + 1);
  auto session = openSession();
  ASSERT_TRUE(awaitFuture(session->loadAllCropDisplayInfo()));
  const QFuture<void> scan = session->loadAllCropDisplayInfo();
  session->change(whiter(0.6), PrPanel::Portrait);
  session->commit(PrPanel::Portrait);
  ASSERT_TRUE(awaitFuture(scan));
  ASSERT_TRUE(QTest::qWaitFor([&] { return sidecarExists(ids[0]); }, 3000));
  testing_support::processPendingEvents();
  EXPECT_TRUE(session->editedIds().contains(ids[0]));
  // A later scan reads the sidecar itself.
  ASSERT_TRUE(awaitFuture(session->loadAllCropDisplayInfo()));
  EXPECT_EQ(session->editedIds(), QSet<qint64>{ids[0]});
}

TEST_F(PrSession, PresetsKeepTheCropAndResetsDropTheSidecar) {
  auto session = openSession();
  PrAdjustEdit crop;
  crop.cropLeft(0.25).cropRight(0.75).cropRotation90(1);
  session->change(PrAdjustState().copyWith(crop), PrPanel::Portrait);
  session->commit(PrPanel::Portrait);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sidecarExists(ids[0]) && session->editedIds().contains(ids[0]); }, 3000));
  // Reading the sidecar back brings the crop summary of the thumbnail.
  ASSERT_TRUE(awaitFuture(session->loadCurrentXmp()));
  EXPECT_TRUE(session->cropDisplayInfo().contains(ids[0]));

  BusRecorder recorder;
  PrApplyPresetEvent preset{whiter(0.9), 42};
  bus().emitEvent(QString::fromLatin1(events::kPrApplyPreset), prEventPayload(preset));
  bus().emitEvent(QString::fromLatin1(events::kPrApplyPreset), QStringLiteral("not a preset"));
  ASSERT_EQ(recorder.previews.size(), 1);
  EXPECT_EQ(recorder.previews[0].appliedPresetId, 42);
  EXPECT_DOUBLE_EQ(session->currentState().cropLeft(), 0.25);
  EXPECT_EQ(session->currentState().cropRotation90(), 1);
  EXPECT_DOUBLE_EQ(session->currentState().skinWhiteningDegree(), 0.9);
  EXPECT_EQ(recorder.count(events::kPrParamsChangedByUser), 0);
  const int before = session->undoHistory().stateCount(ids[0]);

  bus().emitEvent(QString::fromLatin1(events::kPrResetAllEffects));
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.count(events::kPrParamsChangedByUser) == 1; }, 3000));
  EXPECT_FALSE(sidecarExists(ids[0]));
  EXPECT_FALSE(session->cropDisplayInfo().contains(ids[0]));
  EXPECT_FALSE(session->editedIds().contains(ids[0]));
  EXPECT_EQ(session->undoHistory().stateCount(ids[0]), before + 1);
  EXPECT_TRUE(session->currentState().isSameAsInitial());
}

TEST_F(PrSession, AHiddenCurrentPhotoMovesToTheFirstVisibleOne) {
  auto session = openSession();
  BusRecorder recorder;
  // A filter that shows nothing: the preview shows no photo, the index stays.
  session->onVisibleOrderedIndicesChanged({});
  ASSERT_EQ(recorder.previews.size(), 1);
  EXPECT_FALSE(recorder.previews[0].imageId.has_value());
  EXPECT_EQ(session->currentIndex(), 0);
  // Everything visible again: the current photo comes back.
  session->onVisibleOrderedIndicesChanged({0, 1, 2});
  ASSERT_EQ(recorder.previews.size(), 2);
  EXPECT_EQ(recorder.previews[1].imageId, ids[0]);

  session->setSelectedIndices({1, 2});
  session->onVisibleOrderedIndicesChanged({2, 1});
  EXPECT_EQ(session->currentIndex(), 2);
  EXPECT_EQ(session->selectedIndices(), QSet<int>{1});
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.previews.size() == 3; }, 3000));
  EXPECT_EQ(recorder.previews[2].imageId, ids[2]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return row().currentSelectedImageId == ids[2]; }, 3000));

  // The same order again changes nothing.
  session->onVisibleOrderedIndicesChanged({2, 1});
  testing_support::processPendingEvents();
  EXPECT_EQ(recorder.previews.size(), 3);
  session->onListFilterChanged();
  EXPECT_TRUE(session->selectedIndices().isEmpty());
}

// The photo first shown in the strip opens, not the first one imported,
// unless the project row names a photo or the user chose one first.
TEST_F(PrSession, WithoutAStoredPhotoTheStripsFirstPhotoBecomesCurrent) {
  struct Case {
    qint64 stored;
    std::optional<int> tapped;
    int current;
  };
  const Case cases[] = {{0, std::nullopt, 2}, {999, std::nullopt, 2}, {ids[1], std::nullopt, 1}, {0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stored << " tapped " << c.tapped.value_or(-1));
    exec(QStringLiteral("UPDATE pr_projects SET current_selected_image_id = ? WHERE id = ?"), {c.stored, projectId});
    auto session = openSession();
    if (c.tapped) {
      ASSERT_TRUE(awaitFuture(session->makeCurrent(*c.tapped)));
    }
    BusRecorder recorder;
    session->onVisibleOrderedIndicesChanged({2, 0, 1});
    EXPECT_EQ(session->currentIndex(), c.current);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->xmpLoaded(); }, 3000));
    testing_support::processPendingEvents();
    if (c.current == 2 && !c.tapped) {
      ASSERT_EQ(recorder.previews.size(), 1);
      EXPECT_EQ(recorder.previews[0].imageId, ids[2]);
      ASSERT_TRUE(QTest::qWaitFor([&] { return row().currentSelectedImageId == ids[2]; }, 3000));
    }
    // Sorting the strip later keeps the current photo.
    session->onVisibleOrderedIndicesChanged({1, 2, 0});
    EXPECT_EQ(session->currentIndex(), c.current);
  }
}

TEST_F(PrSession, PhotosImportedIntoAnEmptyProjectOpenOnTheStripsFirst) {
  projectId = awaitResult(PrProjectRepository(db()).createProject(QStringLiteral("空")));
  auto session = openSession();
  EXPECT_TRUE(session->images().isEmpty());
  session->onVisibleOrderedIndicesChanged({});
  QList<qint64> added;
  for (int i = 0; i < 2; ++i) added << addImageRow(projectId, tempPath(QStringLiteral("n%1.jpg").arg(i)), i + 1);
  ASSERT_TRUE(awaitFuture(session->reloadPhotos()));
  session->onVisibleOrderedIndicesChanged({1, 0});
  EXPECT_EQ(session->currentIndex(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return row().currentSelectedImageId == added[1]; }, 3000));
  // More photos into a project that has some keep the current one.
  addImageRow(projectId, tempPath(QStringLiteral("n2.jpg")), 3);
  ASSERT_TRUE(awaitFuture(session->reloadPhotos()));
  session->onVisibleOrderedIndicesChanged({2, 1, 0});
  EXPECT_EQ(session->currentIndex(), 1);
}

// A slow sidecar read of a photo left behind must not land in the state of
// the photo made current after it.
TEST_F(PrSession, AnOutdatedSidecarReadLeavesTheCurrentPhotoAlone) {
  auto session = openSession();
  const QString folder = row().path;
  holdWrites = true;
  const auto open = qScopeGuard([this] { holdWrites = false; });
  // The read of photo 1 queues behind a write of its sidecar that waits.
  const QFuture<void> write = sidecars.save(folder, ids[1], whiter(0.7));
  const QFuture<void> toOne = session->makeCurrent(1);
  ASSERT_TRUE(awaitFuture(session->makeCurrent(2)));
  EXPECT_TRUE(session->xmpLoaded());
  holdWrites = false;
  ASSERT_TRUE(awaitFuture(write));
  ASSERT_TRUE(awaitFuture(toOne));
  testing_support::processPendingEvents();
  EXPECT_EQ(session->currentIndex(), 2);
  EXPECT_TRUE(session->currentState().isSameAsInitial());
  EXPECT_TRUE(session->xmpLoaded());
  // An edit now goes to photo 2 alone.
  session->change(exposed(0.3), PrPanel::Color);
  session->commit(PrPanel::Color);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sidecarExists(ids[2]); }, 3000));
  EXPECT_DOUBLE_EQ(awaitResult(sidecars.load(folder, ids[2])).skinWhiteningDegree(), 0.0);
}

TEST_F(PrSession, PanelsCompareAndClosing) {
  auto session = openSession();
  BusRecorder recorder;
  session->switchAdjustPanel(PrPanel::Portrait);
  EXPECT_EQ(recorder.count(events::kPrProjectUpdated), 0);
  session->enterCropMode();
  EXPECT_EQ(session->currentPanel(), PrPanel::Crop);
  session->switchAdjustPanel(PrPanel::Color);
  EXPECT_EQ(session->currentPanel(), PrPanel::Color);
  EXPECT_EQ(recorder.count(events::kPrProjectUpdated), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return row().currentPanel == 0; }, 3000));
  session->enterCropMode();
  session->syncProjectState();
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.count(events::kPrProjectUpdated) == 2; }, 3000));
  testing_support::processPendingEvents();
  EXPECT_EQ(row().currentPanel, 0);  // the crop tool is never stored

  session->holdCompare();
  session->holdCompare();
  session->releaseCompare();
  session->holdCompare();
  EXPECT_EQ(recorder.shows, (QList<bool>{true, false, true}));
  session->close();
  session->close();
  EXPECT_EQ(recorder.shows, (QList<bool>{true, false, true, false}));
  EXPECT_EQ(packReleases, 1);
  EXPECT_EQ(trimmed, QStringList{row().path + QStringLiteral("/cache")});
  // A closed page ignores what still arrives.
  session->change(whiter(0.3), PrPanel::Color);
  EXPECT_EQ(recorder.count(events::kPrPreviewUpdate), 0);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// The crop mode events the preview hears.
class CropModeRecorder {
 public:
  CropModeRecorder() {
    handle_ = bus().on(QString::fromLatin1(events::kPrCropModeChanged), [this](const std::any& payload) {
      if (const auto* e = prEventPayload<PrCropModeEvent>(payload)) events << *e;
    });
  }
  ~CropModeRecorder() { bus().off(QString::fromLatin1(events::kPrCropModeChanged), handle_); }
  QList<PrCropModeEvent> events;

 private:
  EventBus::Handle handle_;
};

TEST_F(PrSession, CropModeConfirmsIntoTheStateAndCancelsWithoutATrace) {
  auto session = openSession();
  session->switchAdjustPanel(PrPanel::Color);
  CropModeRecorder modes;
  BusRecorder recorder;
  const qint64 id = ids[session->currentIndex()];
  const int entries = session->undoHistory().stateCount(id);

  // Cancelling: nothing written, the preview gets the old geometry.
  session->enterCropMode();
  session->enterCropMode();  // already on: nothing more
  EXPECT_EQ(session->currentPanel(), PrPanel::Crop);
  ASSERT_EQ(modes.events.size(), 1);
  EXPECT_TRUE(modes.events[0].active);
  session->leaveCropMode();
  EXPECT_EQ(session->currentPanel(), PrPanel::Color);
  ASSERT_EQ(modes.events.size(), 2);
  EXPECT_FALSE(modes.events[1].active);
  EXPECT_EQ(modes.events[1].crop, PrCropTransform());
  EXPECT_EQ(session->undoHistory().stateCount(id), entries);
  EXPECT_FALSE(sidecarExists(id));
  EXPECT_EQ(recorder.count(events::kPrPreviewUpdate), 0);

  // Confirming: one undo entry, the sidecar, the crop summary, the preview.
  session->enterCropMode();
  const PrCropTransform crop{0.1, 0.2, 0.7, 0.9, 3.5, true, false, 1};
  session->confirmCrop(crop);
  EXPECT_EQ(session->currentPanel(), PrPanel::Color);
  EXPECT_EQ(PrCropTransform::of(session->currentState()), crop);
  EXPECT_EQ(session->undoHistory().stateCount(id), entries + 1);
  EXPECT_TRUE(session->cropDisplayInfo().contains(id));
  ASSERT_EQ(modes.events.size(), 4);
  EXPECT_FALSE(modes.events[3].active);
  EXPECT_EQ(modes.events[3].crop, crop);
  ASSERT_EQ(recorder.count(events::kPrPreviewUpdate), 1);
  EXPECT_EQ(recorder.previews[0].crop, crop);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sidecarExists(id); }, 3000));
  const PrAdjustState saved = awaitResult(sidecars.load(row().path, id));
  EXPECT_EQ(PrCropTransform::of(saved), crop);
  // A confirmation without a change still records one entry.
  session->enterCropMode();
  session->confirmCrop(crop);
  EXPECT_EQ(session->undoHistory().stateCount(id), entries + 2);
  session->confirmCrop(crop);  // not in crop mode: nothing
  EXPECT_EQ(session->undoHistory().stateCount(id), entries + 2);
}

TEST_F(PrSession, AnotherPhotoEndsCropModeFirst) {
  auto session = openSession();
  CropModeRecorder modes;
  session->enterCropMode();
  const int other = (session->currentIndex() + 1) % 3;
  EXPECT_TRUE(awaitFuture(session->makeCurrent(other)));
  EXPECT_NE(session->currentPanel(), PrPanel::Crop);
  ASSERT_EQ(modes.events.size(), 2);
  EXPECT_FALSE(modes.events[1].active);
}

// Reads of the sidecar overlap when photos change quickly or a reload meets
// an edit: a read that lands late must neither put another photo's values on
// screen (and into the next save) nor undo an edit made while it ran.
TEST_F(PrSession, ALateSidecarReadNeverOverwritesANewerPhotoOrEdit) {
  auto session = openSession();
  const QString path = row().path;
  const int first = session->currentIndex();
  const int slow = (first + 1) % 3;
  const int fast = (first + 2) % 3;
  const qint64 slowId = session->images()[slow].id;
  const qint64 fastId = session->images()[fast].id;
  ASSERT_TRUE(awaitFuture(sidecars.save(path, fastId, whiter(0.3))));

  // The slow photo's read waits behind a held write of its sidecar.
  holdWrites = true;
  QFuture<void> held = sidecars.save(path, slowId, whiter(0.7));
  QFuture<void> toSlow = session->makeCurrent(slow);
  testing_support::processPendingEvents();
  EXPECT_FALSE(session->xmpLoaded());
  // An edit of the values still on screen (the photo left) goes nowhere.
  session->change(exposed(0.9), PrPanel::Portrait);
  session->commit(PrPanel::Portrait);
  EXPECT_EQ(session->currentState().exposure(), 0.0);
  // Another photo is chosen and read at once.
  ASSERT_TRUE(awaitFuture(session->makeCurrent(fast)));
  EXPECT_DOUBLE_EQ(session->currentState().skinWhiteningDegree(), 0.3);
  EXPECT_TRUE(session->xmpLoaded());  // the newest read is done
  holdWrites = false;
  ASSERT_TRUE(awaitFuture(held));
  ASSERT_TRUE(awaitFuture(toSlow));
  EXPECT_TRUE(session->xmpLoaded());
  EXPECT_EQ(session->currentIndex(), fast);
  EXPECT_DOUBLE_EQ(session->currentState().skinWhiteningDegree(), 0.3) << "the slow photo's values landed";
  EXPECT_DOUBLE_EQ(awaitResult(sidecars.load(path, slowId)).skinWhiteningDegree(), 0.7);
  EXPECT_EQ(awaitResult(sidecars.load(path, slowId)).exposure(), 0.0);

  // A reload of the same photo whose read lands after an edit keeps the edit.
  holdWrites = true;
  held = sidecars.save(path, fastId, whiter(0.1));
  QFuture<void> reload = session->reloadPhotos();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !session->xmpLoaded(); }, 2000));
  session->change(session->currentState().copyWith(PrAdjustEdit().exposure(0.4)), PrPanel::Portrait);
  session->commit(PrPanel::Portrait);
  holdWrites = false;
  ASSERT_TRUE(awaitFuture(held));
  ASSERT_TRUE(awaitFuture(reload));
  EXPECT_TRUE(session->xmpLoaded());
  EXPECT_DOUBLE_EQ(session->currentState().exposure(), 0.4);
  EXPECT_DOUBLE_EQ(session->currentState().skinWhiteningDegree(), 0.3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return awaitResult(sidecars.load(path, fastId)).exposure() == 0.4; }, 2000));
}

// An import right after opening reloads the list while the opening read is
// still out: the opening's older list must not replace the newer one.
TEST_F(PrSession, TheOpeningsOlderPhotoListNeverReplacesAReloadedOne) {
  const PrProject project = awaitResult(PrProjectRepository(db()).getProject(projectId)).value_or(PrProject{});
  PrSessionServices services;
  services.database = &db();
  services.sidecars = &sidecars;
  auto session = std::make_unique<PrProjectSession>(project, services);
  QFuture<void> opened = session->open();
  // Queued behind the opening's first read, ahead of its second.
  QFuture<qint64> added = PrImageRepository(db()).addImage(10, tempPath(QStringLiteral("p9.jpg")), projectId);
  QFuture<void> reloaded = session->reloadPhotos();
  ASSERT_TRUE(awaitFuture(reloaded));
  ASSERT_TRUE(awaitFuture(opened));
  EXPECT_EQ(session->images().size(), 4);
  EXPECT_TRUE(added.isFinished());
}

// The retouched count follows a committed change at once, not the end of
// its sidecar write (a busy disk can hold the flush for a second); a write
// that fails puts the mark back to what the sidecar holds.
TEST_F(PrSession, TheRetouchedMarkFollowsTheCommitAndAFailedWriteTakesItBack) {
  auto session = openSession();
  QSignalSpy redraws(session.get(), &PrProjectSession::changed);
  holdWrites = true;
  session->change(whiter(0.4), PrPanel::Portrait);
  redraws.clear();
  session->commit(PrPanel::Portrait);
  EXPECT_TRUE(session->editedIds().contains(ids[0]));
  EXPECT_GE(redraws.count(), 1) << "the counter is not redrawn at the commit";
  EXPECT_FALSE(sidecarExists(ids[0])) << "the write is not held";
  // Back to the initial values while that write waits: unmarked at once, and
  // the held write ending does not mark the photo again.
  session->change(PrAdjustState(), PrPanel::Portrait);
  session->commit(PrPanel::Portrait);
  EXPECT_FALSE(session->editedIds().contains(ids[0]));
  holdWrites = false;
  ASSERT_TRUE(awaitFuture(session->saveCurrentXmp()));
  testing_support::processPendingEvents();
  EXPECT_FALSE(session->editedIds().contains(ids[0]));

  // Edits whose write fails: marked at the commit, unmarked once the
  // sidecar is seen to hold none; a failed reset of stored edits the other
  // way round. Each failing write is held until the mark at the commit is
  // seen: on a busy machine a write that failed before the session looked
  // would take the mark back within the commit.
  failWrites = true;
  holdWrites = true;
  session->change(whiter(0.6), PrPanel::Portrait);
  session->commit(PrPanel::Portrait);
  EXPECT_TRUE(session->editedIds().contains(ids[0]));
  holdWrites = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !session->editedIds().contains(ids[0]); }, 3000));
  EXPECT_EQ(errors, QStringList{QStringLiteral("保存调整失败|p0.jpg")});
  failWrites = false;
  ASSERT_TRUE(awaitFuture(session->saveCurrentXmp()));
  EXPECT_TRUE(session->editedIds().contains(ids[0]));
  failWrites = true;
  holdWrites = true;
  session->change(PrAdjustState(), PrPanel::Portrait);
  session->commit(PrPanel::Portrait);
  EXPECT_FALSE(session->editedIds().contains(ids[0]));
  holdWrites = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return session->editedIds().contains(ids[0]); }, 3000));
}

// Closing the page right after an edit and an undo, their writes still
// held by the disk: both land in order, so the sidecar keeps the undone
// state, whole, and the project opens on it again.
TEST_F(PrSession, WritesInFlightWhenThePageClosesStillLandInOrder) {
  auto session = openSession();
  holdWrites = true;
  session->change(whiter(0.4), PrPanel::Portrait);
  session->commit(PrPanel::Portrait);
  session->change(whiter(0.8), PrPanel::Portrait);
  session->commit(PrPanel::Portrait);
  session->undo();
  session->close();
  session.reset();
  EXPECT_FALSE(sidecarExists(ids[0])) << "the writes are not held";
  holdWrites = false;
  EXPECT_DOUBLE_EQ(awaitResult(sidecars.load(row().path, ids[0])).skinWhiteningDegree(), 0.4);
  EXPECT_EQ(QDir(XmpUtil::xmpDir(row().path)).entryList(QDir::Files), QStringList{QStringLiteral("%1.xmp").arg(ids[0])});
  auto reopened = openSession();
  EXPECT_DOUBLE_EQ(reopened->currentState().skinWhiteningDegree(), 0.4);
}

// A read-only folder or a full disk: the photographer hears of it once per
// photo, not at every commit, and again after a write of it succeeded.
TEST_F(PrSession, AFailedSidecarWriteOrDeleteShowsOneBarPerPhoto) {
  auto session = openSession();
  failWrites = true;
  for (double v : {0.2, 0.3, 0.4}) {
    session->change(whiter(v), PrPanel::Portrait);
    session->commit(PrPanel::Portrait);
  }
  ASSERT_TRUE(awaitFuture(session->saveCurrentXmp()));
  EXPECT_EQ(errors, QStringList{QStringLiteral("保存调整失败|p0.jpg")});
  EXPECT_FALSE(sidecarExists(ids[0]));
  EXPECT_FALSE(session->editedIds().contains(ids[0]));

  ASSERT_TRUE(awaitFuture(session->makeCurrent(1)));
  session->change(whiter(0.5), PrPanel::Portrait);
  session->commit(PrPanel::Portrait);
  ASSERT_TRUE(awaitFuture(session->saveCurrentXmp()));
  ASSERT_EQ(errors.size(), 2);
  EXPECT_EQ(errors[1], QStringLiteral("保存调整失败|p1.jpg"));

  // Written again: a later failure is news once more.
  failWrites = false;
  ASSERT_TRUE(awaitFuture(session->saveCurrentXmp()));
  EXPECT_TRUE(sidecarExists(ids[1]));
  EXPECT_EQ(errors.size(), 2);
  failWrites = true;
  ASSERT_TRUE(awaitFuture(session->saveCurrentXmp()));
  EXPECT_EQ(errors.size(), 3);

  // A sidecar that cannot be removed keeps the old edits for the next opening.
  ASSERT_TRUE(QDir().mkpath(XmpUtil::xmpPath(row().path, ids[2]) + QStringLiteral("/held")));
  ASSERT_TRUE(awaitFuture(session->makeCurrent(2)));
  bus().emitEvent(QString::fromLatin1(events::kPrResetAllEffects));
  ASSERT_TRUE(QTest::qWaitFor([&] { return errors.size() == 4; }, 3000));
  EXPECT_EQ(errors[3], QStringLiteral("保存调整失败|p2.jpg"));
}

// A photo damaged since its import: the engine cannot size it, its bytes
// say it is no photo, and from then on it takes no edits, is told once and
// never counts as retouched. A photo the engine cannot size but whose bytes
// are fine stays editable.
TEST_F(PrSession, APhotoThatCannotBeSizedAndIsNoPhotoTakesNoEdits) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  ASSERT_TRUE(image.save(tempPath(QStringLiteral("p0.jpg")), "JPG"));
  QFile text(tempPath(QStringLiteral("p1.jpg")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("no photo\n");
  text.close();
  const PrProject project = awaitResult(PrProjectRepository(db()).getProject(projectId)).value_or(PrProject{});
  PrSessionServices services;
  services.database = &db();
  services.sidecars = &sidecars;
  services.ensurePack = [] { return QtFuture::makeReadyFuture(); };
  services.releasePack = [] {};
  services.cleanupDiskCache = [](const QString&) { return QtFuture::makeReadyFuture(); };
  services.showError = [this](const QString& title, const QString& content) { errors << title + "|" + content; };
  services.imageDimensions = [](const QString&) {
    return QtFuture::makeExceptionalFuture<bridge::ImageDimensions>(
        std::make_exception_ptr(std::runtime_error("cannot size")));
  };
  PrProjectSession session(project, services);
  ASSERT_TRUE(awaitFuture(session.open()));
  ASSERT_TRUE(awaitFuture(session.makeCurrent(0)));
  testing_support::processPendingEvents();
  ASSERT_TRUE(awaitFuture(session.makeCurrent(1)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.isUnreadable(ids[1]); }, 3000));
  EXPECT_FALSE(session.isUnreadable(ids[0])) << "its bytes are a photo";
  EXPECT_TRUE(errors.isEmpty()) << "told when an edit is refused";

  for (double v : {0.3, 0.5}) {
    session.change(whiter(v), PrPanel::Portrait);
    session.commit(PrPanel::Portrait);
  }
  testing_support::processPendingEvents();
  EXPECT_DOUBLE_EQ(session.currentState().skinWhiteningDegree(), 0.0);
  EXPECT_FALSE(sidecarExists(ids[1]));
  EXPECT_FALSE(session.editedIds().contains(ids[1]));
  EXPECT_EQ(errors, QStringList{QStringLiteral("照片无法读取|p1.jpg 已损坏或不是照片，不能修图")}) << "told once";

  ASSERT_TRUE(awaitFuture(session.makeCurrent(0)));
  session.change(whiter(0.4), PrPanel::Portrait);
  session.commit(PrPanel::Portrait);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.editedIds().contains(ids[0]); }, 3000));
}

}  // namespace
}  // namespace zv
