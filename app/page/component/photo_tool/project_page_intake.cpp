/*
 * Brings photos into a project page from a chosen folder, picked files or a drop. Folder and drop
 * are first turned into a list of files asynchronously and then meet in importFound, which
 * continues on the page's thread; picked files go straight to intake.import. The loading overlay
 * belongs to the folder way alone.
 */
#include "page/component/photo_tool/project_page_intake.h"

#include "page/component/feedback/view_util.h"
#include "page/component/feedback/view_util_loading.h"
#include "utils/drop_import_paths.h"

#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace zv {

namespace {

void warnOver(QWidget* page, const QString& title) {
  ViewUtil::showInfoBar({.title = title, .severity = InfoBarSeverity::warning, .context = QPointer<QWidget>(page)});
}

// Imports [found] while the page is there; warns when there is nothing.
QFuture<void> importFound(const QPointer<QWidget>& page, const ProjectPageIntake& intake,
                          const QStringList& found) {
  // The page may have been closed while the files were being collected.
  if (!page) return QtFuture::makeReadyFuture();
  if (found.isEmpty()) {
    warnOver(page, intake.noneFoundTitle);
    return QtFuture::makeReadyFuture();
  }
  return intake.import(found);
}

}  // namespace

// Collects the folder's files, then imports them. The overlay goes away once the files are known,
// or with overlayThroughImport only after the import has finished.
void importFolderIntoProjectPage(const ProjectPageIntake& intake,
                               const std::function<QString(QWidget* parent, const QString& title)>& pickFolder,
                               std::function<QFuture<QStringList>(const QString& folder)> collect,
                               bool overlayThroughImport) {
  if (!pickFolder) return;
  const QString folder = pickFolder(intake.page, QStringLiteral("选择文件夹"));
  // An empty path means no folder was chosen, so nothing is said.
  if (folder.isEmpty()) return;
  if (!QFileInfo(folder).isDir()) {
    ViewUtil::showInfoBar(
        {.content = folder, .title = QStringLiteral("目录不存在："), .context = QPointer<QWidget>(intake.page)});
    return;
  }
  ViewUtilLoading::acquire(QStringLiteral("正在从 ") + folder + QStringLiteral(" 中加载图片..."));
  // Released once, whichever way the import ends.
  auto held = std::make_shared<bool>(true);
  // Copies of this lambda share the one flag. Without overlayThroughImport the first call comes
  // when the files are known, and the call at the chain's end then finds false and does nothing.
  auto release = [held] {
    if (!*held) return;
    *held = false;
    ViewUtilLoading::release();
  };
  QPointer<QWidget> page(intake.page);
  // unwrap makes the chain wait for the import itself. onFailed has to stand before the last step,
  // since an exception from collecting or importing would otherwise skip the release.
  collect(folder)
      .then(intake.page,
            [page, intake, release, overlayThroughImport](const QStringList& files) {
              if (!overlayThroughImport) release();
              return importFound(page, intake, files);
            })
      .unwrap()
      .onFailed([](const std::exception&) {})
      .then([release] { release(); });
}

void addPickedPhotos(const ProjectPageIntake& intake,
                     const std::function<QStringList(QWidget* parent)>& pickImageFiles) {
  if (!pickImageFiles) return;
  const QStringList files = pickImageFiles(intake.page);
  // An empty selection passes without the warning that an empty folder or drop gets.
  if (!files.isEmpty()) intake.import(files);
}

QFuture<void> dropIntoProjectPage(const ProjectPageIntake& intake, bool modelsReady, const QStringList& paths,
                                const QStringList& extensions) {
  // Tested before the paths are expanded, so a refused drop costs no folder walk.
  if (!modelsReady) {
    warnOver(intake.page, QStringLiteral("请先下载模型后再导入照片"));
    return QtFuture::makeReadyFuture();
  }
  QList<DroppedItem> items;
  for (const QString& p : paths) items << DroppedItem{p};
  QPointer<QWidget> page(intake.page);
  // The returned future finishes with the import, not with the expansion of the paths.
  return expandDropItemsToImagePathsAsync(items, extensions)
      .then(intake.page, [page, intake](const QStringList& found) { return importFound(page, intake, found); })
      .unwrap();
}

}  // namespace zv
