/*
 * Brings photos into a tool page, from the import menu, a picked folder or a drop, and keeps track
 * of whether the page's models are there. Every import path ends in screenThen, which checks the
 * files on a worker pool and hands the accepted ones to the page's hooks. runModelCheck sets the
 * flags that handleDrop and handleModelsDownloadComplete rely on, and calls changed() so that the
 * page can redraw. Later steps run after the event loop has turned, so several of them first check
 * that the page or this object still exists.
 */
#include "page/component/model_download/photo_tool_intake.h"

#include "page/component/controls/app_flyout_controller.h"
#include "page/component/controls/file_pickers.h"
#include "page/component/dialog/confirm_dialog.h"
#include "page/component/dialog/dialog_route.h"
#include "page/component/feedback/view_util.h"
#include "controller/tools/tool_run_hooks.h"
#include "service/tools/tool_work_pool.h"
#include "utils/drop_import_paths.h"
#include "utils/import_path_filter.h"

#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

namespace zv {

PhotoToolIntake::PhotoToolIntake(QWidget* page, Hooks hooks)
    : QObject(page), page_(page), hooks_(std::move(hooks)), flyout_(new AppFlyoutController(page)) {}

// Calls changed() twice, once as the check starts and once with its result; both flags are set
// before the second call, so the page sees them agree. A check that throws counts as models not
// ready. models_ready_ keeps its old value while the check runs.
AsyncTask<void> PhotoToolIntake::runModelCheck(bool loadWhenReady) {
  check_running_ = true;
  hooks_.changed();
  bool ready = false;
  try {
    QFuture<ModelCheckResult> checking = hooks_.checkModels();
    const ModelCheckResult r = co_await checking;
    ready = r.allPresent;
  } catch (const std::exception&) {
    ready = false;
  }
  check_running_ = false;
  models_ready_ = ready;
  hooks_.changed();
  if (ready && loadWhenReady) {
    // A failure shows when the preview or the run asks again.
    try {
      // onFailed takes a failure of the returned future; the catch below takes a throw from
      // loadModels itself, before there is a future.
      hooks_.loadModels().onFailed([](const std::exception&) {});
    } catch (const std::exception&) {
    }
  }
}

// A finished download does not set models_ready_ itself: the files are checked again, without
// loading them. If they already counted as ready, a redraw is enough.
void PhotoToolIntake::handleModelsDownloadComplete() {
  if (!models_ready_) {
    runModelCheck(false);
  } else {
    hooks_.changed();
  }
}

void PhotoToolIntake::showImportMenu(const QPoint& globalPos) {
  if (picker_open_) return;
  auto* menu = new QMenu;
  // Queued: each opens a picker, whose nested loop must not run under the menu's handler.
  menu->addAction(QStringLiteral("选择文件夹"), this, [this] {
    // pickOnce returns an empty list when a picker is already open; value(0) turns that into an
    // empty string, and nothing is imported.
    const QString folder = pickOnce([this] { return QStringList{pickFolder(page_, PickerPurpose::photos)}; }).value(0);
    if (!folder.isEmpty()) importFolder(folder);
  }, Qt::QueuedConnection);
  menu->addAction(QStringLiteral("选择照片"), this, [this] {
    const QStringList files = pickOnce([this] {
      return pickOpenFiles(page_, PickerPurpose::photos, QStringLiteral("图片 (*.jpg *.jpeg *.png)"));
    });
    if (!files.isEmpty()) addPicked(files, false);
  }, Qt::QueuedConnection);
  flyout_->showFlyout(menu, globalPos);
}

// Lets one picker open at a time. The picker's nested event loop may destroy this object, so the
// flag is reset only through the QPointer; chosen is a local and can still be returned.
QStringList PhotoToolIntake::pickOnce(const std::function<QStringList()>& pick) {
  if (picker_open_) return {};
  picker_open_ = true;
  QPointer<PhotoToolIntake> self(this);
  QStringList chosen = pick();
  if (self) picker_open_ = false;
  return chosen;
}

QFuture<void> PhotoToolIntake::importFolder(const QString& folder) {
  if (!QFileInfo(folder).isDir()) {
    InfoBarOptions o;
    o.title = QStringLiteral("目录不存在：");
    o.content = folder;
    o.context = QPointer<QWidget>(page_);
    ViewUtil::showInfoBar(o);
    return QtFuture::makeReadyFuture();
  }
  ViewUtil::showLoading(QStringLiteral("正在从 ") + folder + QStringLiteral(" 中加载图片..."));
  // The overlay stays while the photos' headers are read too.
  return collectImagePathsUnderRootAsync(folder)
      .then(this,
            [this](const QStringList& found) {
              // This step returns a future of its own; unwrap() flattens it, so that hideLoading
              // waits for the screening and not just for the folder walk.
              return screenThen(found, [this](const QStringList& taken) { hooks_.replacePhotos(taken); });
            })
      .unwrap()
      .then(this, [] { ViewUtil::hideLoading(); });
}

QFuture<void> PhotoToolIntake::addPicked(const QStringList& files, bool onlyNew) {
  if (files.isEmpty()) return QtFuture::makeReadyFuture();
  return screenThen(files, [this, onlyNew](const QStringList& taken) { hooks_.addPhotos(taken, onlyNew); });
}

// Reads the files on the pool, then reports and delivers on this object's thread. With 5 found and
// 2 skipped, the notice comes first and use gets the other 3; with all 5 skipped, use is not
// called.
QFuture<void> PhotoToolIntake::screenThen(const QStringList& found, std::function<void(const QStringList&)> use) {
  if (found.isEmpty()) {
    warn(QStringLiteral("未找到任何相应的图片文件"));
    return QtFuture::makeReadyFuture();
  }
  QPointer<PhotoToolIntake> self(this);
  return QtConcurrent::run(toolWorkPool(), [found] { return toolScreenPhotoFiles(found); })
      .then(this, [self, use = std::move(use)](const ToolPhotoIntake& intake) {
        // The callers' use functions capture a bare this, so this check has to come before use is
        // called.
        if (!self) return;
        if (const std::optional<InfoBarNotice> told = toolSkippedNotice(intake.skipped)) {
          InfoBarOptions o;
          o.context = QPointer<QWidget>(self->page_);
          o.content = told->content;
          o.severity = InfoBarSeverity::warning;
          if (told->stays) o.seconds = -1;
          o.details = told->details;
          ViewUtil::showInfoBar(o);
        }
        if (!intake.taken.isEmpty()) use(intake.taken);
      });
}

// A drop with a folder in it replaces the page's photos, even if single files came along; a drop
// of files alone adds those that are new.
QFuture<void> PhotoToolIntake::handleDrop(const QStringList& paths) {
  if (!models_ready_) {
    warn(QStringLiteral("请先下载模型后再导入照片"));
    return QtFuture::makeReadyFuture();
  }
  QList<DroppedItem> items;
  for (const QString& p : paths) items.append(DroppedItem{p, false});
  // Worked out before the expansion, whose result is a flat list of images that no longer tells
  // where they came from.
  const bool folder = dropItemsHaveDirectory(items);
  return expandDropItemsToImagePathsAsync(items, kJpegPngExtensions())
      .then(this,
            [this, folder](const QStringList& found) {
              return screenThen(found, [this, folder](const QStringList& taken) {
                if (folder) {
                  hooks_.replacePhotos(taken);
                } else {
                  hooks_.addPhotos(taken, true);
                }
              });
            })
      .unwrap();
}

// With nothing running the route closes at once. Otherwise the user is asked first, and the answer
// may come after the page has gone, hence the QPointer.
void PhotoToolIntake::requestClose(DialogRoute* route, bool runningWithPhotos, const QString& content,
                                   std::function<void()> stopRun) {
  if (!runningWithPhotos) {
    if (route) route->pop();
    return;
  }
  QPointer<QWidget> page(page_);
  ConfirmDialogOptions o;
  o.content = content;
  showConfirmDialog(page_, [page, route, stopRun = std::move(stopRun)] {
    if (!page) return;
    // The run is stopped before the route is popped, while the page is still in place.
    stopRun();
    if (route) route->pop();
  }, QStringLiteral("确定关闭吗？"), o);
}

void PhotoToolIntake::warn(const QString& content, const QString& title) const {
  InfoBarOptions o;
  o.context = QPointer<QWidget>(page_);
  o.content = content;
  // An empty title leaves the default of InfoBarOptions as it is.
  if (!title.isEmpty()) o.title = title;
  o.severity = InfoBarSeverity::warning;
  ViewUtil::showInfoBar(o);
}

}  // namespace zv
