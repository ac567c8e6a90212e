#pragma once

#include "data/database_backup.h"
#include "data/database_exceptions.h"
#include "page/component/database_dialogs/database_incompatible_dialog.h"
#include "page/component/database_dialogs/database_readonly_dialog.h"

#include <QFuture>
#include <QPromise>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zv {

// What opening the database at start-up calls; defaults() binds the shared
// AppDatabase and the problem dialogs over `context`.
struct DatabaseOpenHooks {
  std::function<QFuture<void>()> open;
  std::function<QFuture<std::optional<DatabaseBackupInfo>>()> findBackup;
  std::function<QFuture<std::optional<DatabaseIncompatibleChoice>>(const DatabaseIncompatibleException&,
                                                                   const std::optional<DatabaseBackupInfo>&)>
      askIncompatible;
  std::function<QFuture<std::optional<DatabaseReadonlyChoice>>(const DatabaseReadonlyException&)> askReadonly;
  std::function<QFuture<bool>()> confirmWipe;
  std::function<QFuture<bool>(const DatabaseBackupInfo&)> confirmRestore;
  std::function<QFuture<void>()> wipe;
  std::function<QFuture<void>(const DatabaseBackupInfo&)> restore;
  std::function<void()> restart;
  std::function<QString(std::exception_ptr)> formatError;

  static DatabaseOpenHooks defaults(QWidget* context);
};

// Opens the database; on a newer or read-only database asks the user and
// acts on the answer (restore, wipe, retry), opening again until it opens
// or the user leaves. Completes true when open; false when the start-up
// must stop (the status says why); fails with any other error.
// `shown` answers whether the splash is still on screen.
class DatabaseOpenFlow : public QObject {
  Q_OBJECT
 public:
  DatabaseOpenFlow(DatabaseOpenHooks hooks, std::function<void(const QString&)> status, std::function<bool()> shown,
                   QObject* parent = nullptr);

  QFuture<bool> run();

 private:
  using Next = std::function<void(std::optional<bool>)>;
  void attempt();
  void onError(std::exception_ptr error);
  void onIncompatible(const DatabaseIncompatibleException& e);
  void onReadonly(const DatabaseReadonlyException& e);
  void wipeAndRestart(const QString& fallback, Next next);
  void restoreAndRestart(const std::optional<DatabaseBackupInfo>& backup, const QString& fallback, Next next);
  void afterAction(std::optional<bool> result);
  void finish(bool value);
  void finishWithError(std::exception_ptr error);

  DatabaseOpenHooks hooks_;
  std::function<void(const QString&)> status_;
  std::function<bool()> shown_;
  std::shared_ptr<QPromise<bool>> promise_;
};

}  // namespace zv
