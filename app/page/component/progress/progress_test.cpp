/*
 * Checks the start guard of the animation runtime together with the bear that depends on it, then
 * the ring and the dialog by themselves. The guard tests replace the runtime with promises they
 * settle by hand, which lets them choose between an answer in time, a late one and a refusal.
 * Waiting runs the event loop, since watcher and timer report through it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include "page/component/progress/bear_progress_dialog.h"
#include "page/component/progress/bear_progress_indicator.h"
#include "page/component/progress/progress_ring.h"
#include "page/component/progress/rive_init.h"
#include "page/component/progress/rive_sized_player.h"

namespace zv {

namespace {
// The guard is shared by the whole process, so each test puts it back, or a failed start would
// carry over to the next one.
struct RiveFixture : ::testing::Test {
  void TearDown() override { rive_testing::reset(); }
};
}  // namespace

TEST_F(RiveFixture, BuiltInRuntimeIsReadyAndBearPlays) {
  rive_testing::reset();
  EXPECT_FALSE(isRiveReady());
  auto f = ensureRiveInitialized();
  // The built-in runtime answers with a finished future, so no event loop is needed here.
  ASSERT_TRUE(f.isFinished());
  EXPECT_TRUE(f.result());
  EXPECT_TRUE(isRiveReady());
  BearRunningRive bear(70);
  bear.show();
  EXPECT_TRUE(bear.isPlaying());
  EXPECT_EQ(bear.size(), QSize(70, 70));
}

TEST_F(RiveFixture, ConcurrentCallersShareOneAttempt) {
  int starts = 0;
  auto promise = std::make_shared<QPromise<bool>>();
  rive_testing::setRuntime([&] {
    ++starts;
    promise->start();
    // Started but not finished, so the second call arrives while the first attempt is still
    // pending.
    return promise->future();
  }, [] { return false; });
  auto a = ensureRiveInitialized();
  auto b = ensureRiveInitialized();
  EXPECT_EQ(starts, 1);
  promise->addResult(true);
  promise->finish();
  EXPECT_TRUE(QTest::qWaitFor([&] { return a.isFinished() && b.isFinished(); }, 2000));
  EXPECT_TRUE(a.result());
  EXPECT_TRUE(b.result());
  EXPECT_TRUE(isRiveReady());
}

TEST_F(RiveFixture, TimeOutFailsForTheRestOfTheRunAndBearStaysStill) {
  int starts = 0;
  auto never = std::make_shared<QPromise<bool>>();
  rive_testing::setRuntime([&] {
    ++starts;
    never->start();
    return never->future();
  }, [] { return false; });
  // Must follow setRuntime, which resets the guard and with it the time limit to 2000.
  rive_testing::setTimeoutMs(50);
  auto f = ensureRiveInitialized();
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 3000));
  EXPECT_FALSE(f.result());
  EXPECT_FALSE(isRiveReady());
  // A late answer changes nothing; later calls answer at once without a new attempt.
  never->addResult(true);
  // The watcher is still connected after the time-out; processing events lets its handler run and
  // find the attempt settled.
  never->finish();
  QCoreApplication::processEvents();
  auto again = ensureRiveInitialized();
  ASSERT_TRUE(again.isFinished());
  EXPECT_FALSE(again.result());
  EXPECT_EQ(starts, 1);
  BearRunningRive bear(70);
  bear.show();
  EXPECT_FALSE(bear.isPlaying());
}

TEST_F(RiveFixture, FailedStartAndThrowingFlagGiveFalse) {
  // The flag's exception must be caught inside isRiveReady and read as not ready.
  rive_testing::setRuntime([] { return QtFuture::makeReadyFuture(false); },
                           []() -> bool { throw std::runtime_error("flag unreadable"); });
  EXPECT_FALSE(isRiveReady());
  auto f = ensureRiveInitialized();
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 2000));
  EXPECT_FALSE(f.result());
  // Asked without waiting: after a failure the answer is a finished future.
  EXPECT_FALSE(ensureRiveInitialized().result());
}

TEST(ProgressRing, ClampsProgressAndTurnsWithoutOne) {
  ProgressRing ring;
  EXPECT_EQ(ring.size(), QSize(90, 90));
  ring.setProgress(1.7);
  // progress() would still give 1.7; only the drawn fraction is clamped.
  EXPECT_DOUBLE_EQ(ring.shownFraction(), 1.0);
  ring.setProgress(-0.2);
  EXPECT_DOUBLE_EQ(ring.shownFraction(), 0.0);
  ring.setProgress(std::nullopt);
  EXPECT_TRUE(ring.isIndeterminate());
}

TEST(BearProgressDialog, MessageActionsAndButtons) {
  BearProgressDialog empty({.progress = 0.3, .message = QString()});
  empty.show();
  // The dialog itself is shown, so an invisible label means it was hidden for its empty text.
  EXPECT_FALSE(empty.messageLabel()->isVisible());
  EXPECT_FALSE(empty.actionRow()->isVisible());
  EXPECT_EQ(empty.maximumWidth(), 220);
  EXPECT_EQ(empty.indicator()->size(), QSize(90, 90));
  int dismissed = 0;
  BearProgressDialog done({.message = QStringLiteral("导出完成"), .maxWidth = 360},
                          {BearProgressDialog::dismissButton([&] { ++dismissed; })});
  done.show();
  // The search goes through all levels, as the button sits in a centring box and not directly in
  // the row.
  auto buttons = done.actionRow()->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->text(), QStringLiteral("好的"));
  EXPECT_EQ(buttons[0]->size(), QSize(200, 40));
  buttons[0]->click();
  EXPECT_EQ(dismissed, 1);
  // Made without a parent and never given to a dialog, so the test has to own the box.
  std::unique_ptr<QWidget> closeButton(BearProgressDialog::dismissButton({}, QStringLiteral("关闭")));
  EXPECT_EQ(closeButton->findChild<QPushButton*>()->text(), QStringLiteral("关闭"));
  std::unique_ptr<QWidget> locked(BearProgressDialog::disabledCancelButton());
  EXPECT_EQ(locked->findChild<QPushButton*>()->text(), QStringLiteral("取消"));
  EXPECT_FALSE(locked->findChild<QPushButton*>()->isEnabled());
}

}  // namespace zv
