/*
 * Runs DatabaseOpenFlow against scripted hooks, with no real database or dialogs. A test queues
 * the errors that opens should raise and the choices the dialogs should return, then runs the flow
 * and checks its outcome, the last status text and the logged order of hook calls. The queues and
 * log live in the fixture, so they carry over between two runs in one test.
 */
#include "page/splash_page/database_open_flow.h"

#include <QTest>
#include <gtest/gtest.h>

#include <deque>

namespace zv {
namespace {

// Wraps a value in a future that is already finished, so a hook answers without waiting.
template <typename T>
QFuture<T> ready(T v) {
  return QtFuture::makeReadyFuture(std::move(v));
}

class DatabaseOpenFlowTest : public ::testing::Test {
 protected:
  DatabaseOpenHooks hooks() {
    DatabaseOpenHooks h;
    // Each open takes one error off the queue and succeeds once the queue is empty. One queued
    // error therefore means a failed first open and a good second one.
    h.open = [this]() -> QFuture<void> {
      ++opens_;
      if (openErrors_.empty()) return QtFuture::makeReadyFuture();
      std::exception_ptr e = openErrors_.front();
      openErrors_.pop_front();
      return QtFuture::makeExceptionalFuture(e);
    };
    h.findBackup = [this] { return ready(backup_); };
    h.askIncompatible = [this](const DatabaseIncompatibleException&, const std::optional<DatabaseBackupInfo>& b) {
      log_ << QStringLiteral("incompatible backup=%1").arg(b.has_value());
      // front() on an empty deque is undefined, so a test must queue one choice for each time it
      // expects the dialog. The read-only hook has the same rule.
      auto c = incompatibleChoices_.front();
      incompatibleChoices_.pop_front();
      return ready(c);
    };
    h.askReadonly = [this](const DatabaseReadonlyException&) {
      log_ << QStringLiteral("readonly");
      auto c = readonlyChoices_.front();
      readonlyChoices_.pop_front();
      return ready(c);
    };
    h.confirmWipe = [this] {
      log_ << QStringLiteral("confirm-wipe");
      return ready(confirmAnswer_);
    };
    h.confirmRestore = [this](const DatabaseBackupInfo&) {
      log_ << QStringLiteral("confirm-restore");
      return ready(confirmAnswer_);
    };
    h.wipe = [this] {
      log_ << QStringLiteral("wipe");
      return QtFuture::makeReadyFuture();
    };
    h.restore = [this](const DatabaseBackupInfo&) {
      log_ << QStringLiteral("restore");
      return QtFuture::makeReadyFuture();
    };
    h.restart = [this] { log_ << QStringLiteral("restart"); };
    h.formatError = [](std::exception_ptr) { return QStringLiteral("err"); };
    return h;
  }

  // Returns nullopt if the flow hasn't finished within 5 s. That differs from both true and false,
  // so a hang fails the comparison instead of passing as a stopped start-up.
  std::optional<bool> run() {
    DatabaseOpenFlow flow(hooks(), [this](const QString& s) { status_ = s; }, [] { return true; });
    QFuture<bool> f = flow.run();
    if (!QTest::qWaitFor([&] { return f.isFinished(); }, 5000)) return std::nullopt;
    return f.result();
  }

  const DatabaseIncompatibleException incompatible_{60, QStringLiteral("1.0.0"), 50};
  const DatabaseReadonlyException readonly_{QStringLiteral("/d/zorvik_ai/db/zorvik_ai.db")};
  std::deque<std::exception_ptr> openErrors_;
  std::deque<std::optional<DatabaseIncompatibleChoice>> incompatibleChoices_;
  std::deque<std::optional<DatabaseReadonlyChoice>> readonlyChoices_;
  std::optional<DatabaseBackupInfo> backup_;
  // One answer serves both confirmations, wipe and restore.
  bool confirmAnswer_ = false;
  int opens_ = 0;
  QStringList log_;
  QString status_;
};

TEST_F(DatabaseOpenFlowTest, OpensAtOnceWhenNothingIsWrong) {
  EXPECT_EQ(run(), true);
  EXPECT_EQ(status_, QStringLiteral("正在打开数据库..."));
}

// The first open fails and the user picks restore, but the confirmation answers false, so the flow
// opens again. The second open fails too, the dialog returns, and upgrade ends the run: two opens
// and no "restore" in the log.
TEST_F(DatabaseOpenFlowTest, CancelledRestoreShowsTheIncompatibleDialogAgain) {
  backup_ = DatabaseBackupInfo{49, QStringLiteral("/b.db"), QDateTime::currentDateTime(), QString()};
  openErrors_ = {std::make_exception_ptr(incompatible_), std::make_exception_ptr(incompatible_)};
  incompatibleChoices_ = {DatabaseIncompatibleChoice::restore, DatabaseIncompatibleChoice::upgrade};
  confirmAnswer_ = false;
  EXPECT_EQ(run(), false);
  EXPECT_EQ(log_, (QStringList{"incompatible backup=1", "confirm-restore", "incompatible backup=1"}));
  EXPECT_EQ(status_, QStringLiteral("请安装最新版本后重新启动应用。"));
  EXPECT_EQ(opens_, 2);
}

TEST_F(DatabaseOpenFlowTest, ClosedDialogLeavesTheAdviceWithoutRetry) {
  // Just one error is queued, so a wrongly repeated open would succeed and give true instead of
  // the expected false.
  openErrors_ = {std::make_exception_ptr(incompatible_)};
  incompatibleChoices_ = {std::nullopt};
  EXPECT_EQ(run(), false);
  EXPECT_EQ(status_, incompatible_.summary() + QStringLiteral(" 请升级应用，或在充分了解风险后清空本地数据。"));
}

TEST_F(DatabaseOpenFlowTest, ReadonlyRetryOpensAndConfirmedWipeRestarts) {
  openErrors_ = {std::make_exception_ptr(readonly_)};
  readonlyChoices_ = {DatabaseReadonlyChoice::retry};
  EXPECT_EQ(run(), true);
  // The first open fails and the retry finds the queue empty, hence two.
  EXPECT_EQ(opens_, 2);

  // The second run starts with a clean log so that the list below covers the wipe path alone.
  log_.clear();
  openErrors_ = {std::make_exception_ptr(readonly_)};
  readonlyChoices_ = {DatabaseReadonlyChoice::wipe};
  confirmAnswer_ = true;
  EXPECT_EQ(run(), false);
  // The log ends with the restart, and the wiping text remains the last status, since a finished
  // wipe doesn't lead to another open.
  EXPECT_EQ(log_, (QStringList{"readonly", "confirm-wipe", "wipe", "restart"}));
  EXPECT_EQ(status_, QStringLiteral("正在清空本地数据，请稍候..."));
}

TEST_F(DatabaseOpenFlowTest, OtherErrorsReachTheCaller) {
  openErrors_ = {std::make_exception_ptr(std::runtime_error("disk gone"))};
  // Built here rather than through the run() helper, because reading the result there would throw
  // before the exception could be checked.
  DatabaseOpenFlow flow(hooks(), [](const QString&) {}, [] { return true; });
  QFuture<bool> f = flow.run();
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 5000));
  EXPECT_THROW(f.waitForFinished(), std::runtime_error);
}

}  // namespace
}  // namespace zv
