// What the one-photo-list tool pages (人脸超清, 图像超分) share before their
// own work: the check that their models are on disk (and a background load
// once they are), the import menu with its folder walk and file picker, the
// drop with its refusals, and the close that asks while a run goes on. The
// page keeps its photo list; the intake tells it what to replace or add.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

#include "service/model/async_task.h"
#include "service/model/model_check_result.h"

class QWidget;

namespace zv {

class AppFlyoutController;
class DialogRoute;

class PhotoToolIntake : public QObject, public AsyncStopsWithOwner {
  Q_OBJECT
 public:
  struct Hooks {
    std::function<QFuture<ModelCheckResult>()> checkModels;
    // Started once the check finds every file; its outcome is not awaited.
    std::function<QFuture<void>()> loadModels;
    // The flags changed: the page shows its state again.
    std::function<void()> changed;
    // A folder's photos (from the menu or a drop) take the list's place.
    std::function<void(const QStringList&)> replacePhotos;
    // Picked or dropped files join the list; `onlyNew` skips those in it.
    std::function<void(const QStringList&, bool onlyNew)> addPhotos;
  };
  // [page] hosts the menu and the info bars and owns the intake.
  PhotoToolIntake(QWidget* page, Hooks hooks);

  bool modelsReady() const { return models_ready_; }
  bool checkRunning() const { return check_running_; }

  // Checks again; with [loadWhenReady] a found set is loaded in the background.
  AsyncTask<void> runModelCheck(bool loadWhenReady);
  // A download ended well: checks again unless the models are already there.
  void handleModelsDownloadComplete();

  // "选择文件夹" and "选择照片" at [globalPos].
  void showImportMenu(const QPoint& globalPos);
  // Finishes when the folder was walked (the walk runs on a worker).
  QFuture<void> importFolder(const QString& folder);
  QFuture<void> handleDrop(const QStringList& paths);
  // Picked files read on a worker: those the decoders take join the list
  // (addPhotos), the rest are named.
  QFuture<void> addPicked(const QStringList& files, bool onlyNew);

  // Closes through [route]; while [running] with photos, asks "确定关闭吗？"
  // with [content] first and calls [stopRun] before closing.
  void requestClose(DialogRoute* route, bool runningWithPhotos, const QString& content,
                    std::function<void()> stopRun);

  void warn(const QString& content, const QString& title = {}) const;

 private:
  // Runs [pick] unless a picker is already open (a second click does nothing).
  QStringList pickOnce(const std::function<QStringList()>& pick);
  // [found] read on a worker; [use] gets what the decoders take, a warning
  // names the rest, and "未找到…" is said when nothing is left.
  QFuture<void> screenThen(const QStringList& found, std::function<void(const QStringList&)> use);

  QWidget* page_;
  Hooks hooks_;
  AppFlyoutController* flyout_;
  bool models_ready_ = false;
  bool check_running_ = false;
  bool picker_open_ = false;
};

}  // namespace zv
