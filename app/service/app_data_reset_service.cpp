/*
 * Deletes the application's local data in a fixed order and reports progress on the way. reset()
 * releases the database, then the storage and the remembered data root, and hands the file work to
 * deleteAll on a worker thread. deleteAll collects the paths, writes the pending marker and then
 * deletes; its progress is queued back to the service's thread. One shared promise carries the end
 * or the error to the caller, and env_ supplies the replaceable calls.
 */
#include "service/app_data_reset_service.h"

#include "utils/data_errors.h"
#include "data/database.h"
#include "service/app_data_reset_paths.h"
#include "service/app_data_reset_pending.h"
#include "storage/app_storage.h"
#include "utils/app_documents_path.h"
#include "utils/future_chain.h"

#include <QDebug>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

namespace zv {

AppDataResetEnvironment AppDataResetEnvironment::standard() {
  AppDataResetEnvironment env;
  env.releaseDatabase = [] { return AppDatabase::instance().releaseForFullReset(); };
  env.releaseStorage = [] {
    if (isAppStorageOpen()) releaseAppStorageForReset();
  };
  env.forgetDataRoot = [] { resetAppDocumentsPathCache(); };
  env.candidateRoots = [] { return listAppDataRootCandidates(); };
  env.dataRoot = [] { return getAppDocumentsPathBlocking(); };
  env.schedule = [](const QStringList& paths) { AppDataResetPending::schedule(paths); };
  return env;
}

AppDataResetService::AppDataResetService(AppDataResetEnvironment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)) {}

QStringList AppDataResetService::roots(bool logDataRootFailure) const {
  QStringList list = env_.candidateRoots();
  try {
    const QString root = env_.dataRoot();
    if (!root.isEmpty()) list << root;
  } catch (const std::exception& error) {
    // The candidates still serve when the data root cannot be had. deleteAll reaches roots()
    // twice, and the flag lets the failure be printed for the folder search alone.
    if (logDataRootFailure) qDebug().noquote() << QStringLiteral("重置：跳过文档目录: ") + QString::fromUtf8(error.what());
  }
  return list;
}

QStringList AppDataResetService::collectZorvikAiRoots() const {
  QStringList found;
  for (const QString& folder : dataFoldersOfRoots(roots(true))) {
    if (isRealFolder(folder) || pathExistsNoFollow(folder)) found << folder;
  }
  return found;
}

QStringList AppDataResetService::collectStorageFiles() const {
  QStringList found;
  for (const QString& file : storageFilesOfRoots(roots(false))) {
    // A storage file inside a data folder is found here and again among that folder's entries;
    // countDeletableItems and the steps of deleteAll both count it twice, so the progress stays
    // consistent.
    if (pathExistsNoFollow(file) && !isRealFolder(file) && storageFileReachableWithoutLink(file)) found << file;
  }
  return found;
}

int AppDataResetService::countDeletableItems(const QStringList& folders, const QStringList& files) {
  int count = int(files.size());
  for (const QString& folder : folders) count += int(listEntriesNoFollow(folder).size()) + 1;
  return count;
}

double AppDataResetService::stepFraction(int done, int total) {
  if (total <= 0) total = 1;
  // For 5 of 10 this is 0.08 + 0.45 = 0.53; 11 of 10 gives 1.07 and is held to 0.99, which leaves
  // 1.0 to the final report.
  return std::clamp(0.08 + 0.9 * double(done) / double(total), 0.08, 0.99);
}

AppDataResetService::Outcome AppDataResetService::deleteAll(
    const std::function<void(double, const QString&)>& post) const {
  const QStringList folders = collectZorvikAiRoots();
  const QStringList files = collectStorageFiles();
  // Written before the first deletion: if the program ends halfway, the marker still lists the
  // paths, and if writing throws, nothing has been deleted. With empty lists it still replaces an
  // older marker.
  env_.schedule(folders + files);

  const int total = std::max(1, countDeletableItems(folders, files));
  if (folders.isEmpty() && files.isEmpty()) return Outcome{true};
  int done = 0;
  // Runs after failed deletions too, so a skipped file does not stall the progress.
  const auto step = [&](const QString& message) { post(stepFraction(++done, total), message); };

  for (const QString& folder : folders) {
    QStringList entries = listEntriesNoFollow(folder);
    // Longest first, so a folder's content goes before the folder.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& entry : entries) {
      if (const auto error = deletePathNoFollow(entry)) {
        qDebug().noquote() << QStringLiteral("重置：跳过被占用的文件 ") + entry + QStringLiteral(" (") + *error +
                                  QStringLiteral(")");
      }
      step(QStringLiteral("正在清理数据…"));
    }
    // A linked data folder had no entries listed and is unlinked here. A real one that still holds
    // an undeletable entry is logged and stays in the marker.
    if (pathExistsNoFollow(folder)) {
      if (const auto error = deletePathNoFollow(folder)) {
        qDebug().noquote() << QStringLiteral("重置：目录暂无法删除 ") + folder + QStringLiteral(" (") + *error +
                                  QStringLiteral(")");
      }
    }
    step(QStringLiteral("正在清理数据…"));
  }
  for (const QString& file : files) {
    // Files that went with their data folder are gone by now, which deletePathNoFollow reports as
    // success.
    if (const auto error = deletePathNoFollow(file)) {
      qDebug().noquote() << QStringLiteral("重置：配置暂无法删除 ") + file + QStringLiteral(" (") + *error +
                                QStringLiteral(")");
    }
    step(QStringLiteral("正在清理本地配置…"));
  }
  return Outcome{false};
}

QFuture<void> AppDataResetService::reset(AppDataResetReport report) {
  // Shared because the failure handler and the nested callbacks hold it together, and a QPromise
  // cannot be copied.
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> result = promise->future();
  const auto fail = [promise](std::exception_ptr error) {
    promise->setException(error);
    promise->finish();
  };
  const auto say = [report](double fraction, const QString& message) {
    if (report) report(fraction, message);
  };

  say(0.02, QStringLiteral("正在关闭本地连接…"));
  QFuture<void> released;
  // releaseDatabase can throw before it returns a future; the caller then gets a failed future
  // instead of an exception from reset().
  try {
    released = env_.releaseDatabase();
  } catch (...) {
    fail(std::current_exception());
    return result;
  }
  whenFinished(
      this, released,
      [this, promise, say, fail] {
        try {
          env_.releaseStorage();
          env_.forgetDataRoot();
        } catch (...) {
          fail(std::current_exception());
          return;
        }
        say(0.06, QStringLiteral("正在扫描待删除数据…"));
        QPointer<AppDataResetService> self(this);
        const auto post = [self, say](double fraction, const QString& message) {
          // deleteAll calls this on the worker; the queued call moves the report to the service's
          // thread, where the test of self drops it if the service is gone.
          QMetaObject::invokeMethod(
              self, [self, say, fraction, message] { if (self) say(fraction, message); }, Qt::QueuedConnection);
        };
        QFuture<Outcome> work = QtConcurrent::run([this, post] { return deleteAll(post); });
        whenFinished(
            this, work,
            [promise, say](Outcome outcome) {
              say(1.0, outcome.nothingToDelete ? QStringLiteral("没有需要清理的本地数据")
                                               : QStringLiteral("重置完成，请重启应用"));
              promise->finish();
            },
            fail);
      },
      fail);
  return result;
}

}  // namespace zv

#include "moc_app_data_reset_service.cpp"
