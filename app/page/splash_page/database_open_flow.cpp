/*
 * Opens the database through a chain of futures and turns known failures into questions for the
 * user. run() creates one promise and calls attempt(); a failed open goes through onError(), which
 * picks a dialog by exception type. The answer either settles the promise or leads back to
 * attempt(), so the same promise spans several opens. Since the splash may go away during any
 * wait, shown_() is asked again before the flow acts on most answers. Restore and wipe report back
 * through a Next callback, whose value decides between stopping and opening again.
 */
#include "page/splash_page/database_open_flow.h"

#include "data/database.h"
#include "page/component/database_dialogs/database_restore_confirm_dialog.h"
#include "page/component/database_dialogs/database_wipe_confirm_dialog.h"
#include "service/app_restart.h"
#include "service/errors/error_format.h"
#include "utils/future_chain.h"

#include <QDebug>
#include <QElapsedTimer>

namespace zv {

namespace {
// Both advice texts begin with a space because they are appended directly to the exception's
// summary().
const QString kIncompatibleAdvice = QStringLiteral(" 请升级应用，或在充分了解风险后清空本地数据。");
const QString kReadonlyAdvice = QStringLiteral(" 可尝试修复权限后重试，或在充分了解风险后清空本地数据。");
}  // namespace

// The dialog hooks hold the context in a QPointer, so a hook called after that widget is destroyed
// passes null instead of a dangling pointer.
DatabaseOpenHooks DatabaseOpenHooks::defaults(QWidget* context) {
  QPointer<QWidget> ctx(context);
  DatabaseOpenHooks h;
  h.open = [] { return AppDatabase::instance().database(); };
  h.findBackup = [] { return AppDatabase::instance().findBestCompatibleBackup(); };
  h.askIncompatible = [ctx](const DatabaseIncompatibleException& e, const std::optional<DatabaseBackupInfo>& b) {
    return showDatabaseIncompatibleDialog(ctx, e, b);
  };
  h.askReadonly = [ctx](const DatabaseReadonlyException& e) { return showDatabaseReadonlyDialog(ctx, e); };
  h.confirmWipe = [ctx] { return showDatabaseWipeConfirmDialog(ctx); };
  h.confirmRestore = [ctx](const DatabaseBackupInfo& b) { return showDatabaseRestoreConfirmDialog(ctx, b); };
  h.wipe = [] { return AppDatabase::instance().wipeLocalDatabase(); };
  h.restore = [](const DatabaseBackupInfo& b) { return AppDatabase::instance().restoreFromBackup(b); };
  h.restart = [] { restartApp(); };
  h.formatError = [](std::exception_ptr e) { return formatUserError(e); };
  return h;
}

// The hooks, status and shown are called without a check for emptiness, so each one the flow can
// reach must be set; an empty std::function throws std::bad_function_call.
DatabaseOpenFlow::DatabaseOpenFlow(DatabaseOpenHooks hooks, std::function<void(const QString&)> status,
                                   std::function<bool()> shown, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), status_(std::move(status)), shown_(std::move(shown)) {}

QFuture<bool> DatabaseOpenFlow::run() {
  promise_ = std::make_shared<QPromise<bool>>();
  promise_->start();
  // The future is taken before attempt() because attempt() can finish at once, for instance when
  // the splash is already gone, and finish() then resets promise_.
  QFuture<bool> f = promise_->future();
  attempt();
  return f;
}

void DatabaseOpenFlow::finish(bool value) {
  // A missing promise means this run is already settled, so a late second outcome is dropped
  // instead of being added to a finished future.
  if (!promise_) return;
  promise_->addResult(value);
  promise_->finish();
  promise_.reset();
}

// The error is stored in the promise, so the caller gets it rethrown when it reads the result or
// calls waitForFinished().
void DatabaseOpenFlow::finishWithError(std::exception_ptr error) {
  if (!promise_) return;
  promise_->setException(error);
  promise_->finish();
  promise_.reset();
}

// One try at opening. It runs for the first open, after a read-only retry and after an action that
// gave no result, so the shown_() check at its start also ends such a loop once the splash is
// gone.
void DatabaseOpenFlow::attempt() {
  if (!shown_()) return finish(false);
  status_(QStringLiteral("正在打开数据库..."));
  qInfo().noquote() << "[DB-OPEN] splash 开始打开数据库";
  // Shared with the success callback, which can run after this function has returned; each try
  // gets its own timer.
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  whenFinished(
      this, hooks_.open(),
      [this, timer] {
        qInfo().noquote() << QStringLiteral("[DB-OPEN] splash 打开完成 %1ms").arg(timer->elapsed());
        finish(true);
      },
      [this](std::exception_ptr e) { onError(e); });
}

// Rethrows the stored exception so that the catch clauses can sort it by type. Anything other than
// the two database exceptions ends the run with that error.
void DatabaseOpenFlow::onError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const DatabaseIncompatibleException& e) {
    onIncompatible(e);
  } catch (const DatabaseReadonlyException& e) {
    onReadonly(e);
  } catch (...) {
    finishWithError(std::current_exception());
  }
}

// An empty result means nothing was done, so the database is opened again. A declined wipe, for
// example, gives nullopt; the open then fails the same way and the dialog returns. A completed
// wipe gives false, and the run ends there.
void DatabaseOpenFlow::afterAction(std::optional<bool> result) {
  if (result) return finish(*result);
  attempt();
}

// Looks for a backup first, because the dialog's choices depend on it. The exception is captured
// by value: the reference comes from the catch block in onError(), while the callbacks may run
// after that block has ended.
void DatabaseOpenFlow::onIncompatible(const DatabaseIncompatibleException& e) {
  if (!shown_()) return finish(false);
  const QString text = e.summary() + kIncompatibleAdvice;
  whenFinished(
      this, hooks_.findBackup(),
      [this, e, text](std::optional<DatabaseBackupInfo> backup) {
        if (!shown_()) return finish(false);
        whenFinished(
            this, hooks_.askIncompatible(e, backup),
            [this, text, backup](std::optional<DatabaseIncompatibleChoice> choice) {
              // A dialog closed without a choice is not asked again; the summary and advice stay
              // on the status line as the reason for stopping.
              if (!choice || !shown_()) {
                status_(text);
                return finish(false);
              }
              switch (*choice) {
                case DatabaseIncompatibleChoice::upgrade:
                  status_(QStringLiteral("请安装最新版本后重新启动应用。"));
                  return finish(false);
                case DatabaseIncompatibleChoice::restore:
                  return restoreAndRestart(backup, text, [this](std::optional<bool> r) { afterAction(r); });
                case DatabaseIncompatibleChoice::wipe:
                  return wipeAndRestart(text, [this](std::optional<bool> r) { afterAction(r); });
              }
            },
            [this](std::exception_ptr err) { finishWithError(err); });
      },
      [this](std::exception_ptr err) { finishWithError(err); });
}

void DatabaseOpenFlow::onReadonly(const DatabaseReadonlyException& e) {
  if (!shown_()) return finish(false);
  const QString text = e.summary() + kReadonlyAdvice;
  whenFinished(
      this, hooks_.askReadonly(e),
      [this, text](std::optional<DatabaseReadonlyChoice> choice) {
        if (!choice || !shown_()) {
          status_(text);
          return finish(false);
        }
        // Retry needs no confirmation and skips afterAction(), going straight to another open.
        if (*choice == DatabaseReadonlyChoice::retry) return attempt();
        wipeAndRestart(text, [this](std::optional<bool> r) { afterAction(r); });
      },
      [this](std::exception_ptr err) { finishWithError(err); });
}

// Asks for confirmation, wipes and requests a restart. next receives nullopt when the user
// declines and false after a wipe; a failed wipe or dialog bypasses next and ends the run with its
// error.
void DatabaseOpenFlow::wipeAndRestart(const QString& fallback, Next next) {
  whenFinished(
      this, hooks_.confirmWipe(),
      [this, fallback, next](bool yes) {
        if (!shown_() || !yes) {
          status_(fallback);
          return next(std::nullopt);
        }
        status_(QStringLiteral("正在清空本地数据，请稍候..."));
        whenFinished(
            this, hooks_.wipe(),
            [this, next] {
              // Even after the restart request the outcome is false, so the caller doesn't carry
              // on as if the database were open.
              if (shown_()) hooks_.restart();
              next(false);
            },
            [this](std::exception_ptr err) { finishWithError(err); });
      },
      [this](std::exception_ptr err) { finishWithError(err); });
}

void DatabaseOpenFlow::restoreAndRestart(const std::optional<DatabaseBackupInfo>& backup, const QString& fallback,
                                         Next next) {
  // Without a backup this counts as a declined restore. The check also has to come before the
  // optional is dereferenced below.
  if (!backup) {
    status_(fallback);
    return next(std::nullopt);
  }
  whenFinished(
      this, hooks_.confirmRestore(*backup),
      [this, backup, fallback, next](bool yes) {
        if (!shown_() || !yes) {
          status_(fallback);
          return next(std::nullopt);
        }
        status_(QStringLiteral("正在恢复升级前备份，请稍候..."));
        whenFinished(
            this, hooks_.restore(*backup),
            [this, next] {
              if (!shown_()) return next(false);
              hooks_.restart();
              next(false);
            },
            [this, next](std::exception_ptr err) {
              status_(QStringLiteral("恢复失败：") + hooks_.formatError(err));
              next(std::nullopt);
            });
      },
      [this](std::exception_ptr err) { finishWithError(err); });
}

}  // namespace zv

#include "moc_database_open_flow.cpp"
