// How photos reach a photo tool's project page: a folder chosen in the
// picker, or files and folders dropped on the page. Both walk folders off
// the interface thread and warn, over the page, when nothing usable is
// found.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace zv {

struct ProjectPageIntake {
  QWidget* page = nullptr;
  // The warning when nothing usable is found ("未找到任何…图片文件").
  QString noneFoundTitle;
  // Called only while the page is there.
  std::function<QFuture<void>(QStringList paths)> import;
};

// The folder from [pickFolder], its photos collected by [collect] behind the
// overlay "正在从 <folder> 中加载图片...", then imported. A path that is no
// folder is named in a bar. The overlay goes once the photos are collected,
// or with [overlayThroughImport] once they are imported; on a failure too.
void importFolderIntoProjectPage(const ProjectPageIntake& intake,
                               const std::function<QString(QWidget* parent, const QString& title)>& pickFolder,
                               std::function<QFuture<QStringList>(const QString& folder)> collect,
                               bool overlayThroughImport);

// The photos chosen in [pickImageFiles], imported; nothing when none is.
void addPickedPhotos(const ProjectPageIntake& intake,
                     const std::function<QStringList(QWidget* parent)>& pickImageFiles);

// The photos with [extensions] among the dropped [paths], folders walked;
// before the models are there only the warning "请先下载模型后再导入照片".
QFuture<void> dropIntoProjectPage(const ProjectPageIntake& intake, bool modelsReady, const QStringList& paths,
                                const QStringList& extensions);

}  // namespace zv
