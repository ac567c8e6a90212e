// A tool dialog whose run works on a list of photos the user picks or drops:
// the count over the list, the photo stack (the empty square, then the grid,
// both taking dropped photos) and the picker. [Controller] keeps the list in
// `photos` and takes more by `addFiles`; [Services] derive from
// ToolPhotoListServices.
#pragma once

#include <QLabel>
#include <QStackedWidget>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "page/component/controls/desktop_image_drop_target.h"
#include "page/tools/tool_photo_grid.h"
#include "page/tools/tool_photo_panel.h"
#include "page/tools/tool_run_dialog.h"

class QVBoxLayout;

namespace zv {

// The system's picker of several JPEG or PNG photos, "选择照片"; none when
// cancelled.
std::function<QStringList(QWidget* parent)> toolPhotoPicker();

// What each photo-list dialog's services hold (tests swap it).
struct ToolPhotoListServices {
  std::function<QStringList(QWidget* parent)> pickImages;
};

template <class Controller, class Services>
class ToolPhotoListDialog : public ToolRunDialog<Controller, Services> {
 protected:
  using ToolRunDialog<Controller, Services>::ToolRunDialog;

  // While it holds, no photos are picked.
  virtual bool running() const = 0;

  // The count label, named [objectName], on [panel]; the caller places it.
  QLabel* makeCountLabel(QWidget* panel, const QString& objectName) {
    count_ = new QLabel(panel);
    count_->setObjectName(objectName);
    count_->setStyleSheet(QStringLiteral("color: white; font-size: 13px;"));
    return count_;
  }
  // The photo stack, stretching in [column] of [panel] (addToolPhotoStack);
  // a click on the empty square picks photos.
  void addPhotoStack(QWidget* panel, QVBoxLayout* column, const QString& emptyText, int emptySide,
                     const ToolPhotoGridOptions& options) {
    const ToolPhotoStack stack = addToolPhotoStack(
        panel, column, emptyText, emptySide, [this] { pickImages(); }, options,
        [this](const QStringList& given) { return takeFiles(given); });
    photoStack_ = stack.stack;
    grid_ = stack.grid;
    drop_ = stack.drop;
  }
  // No close while running, at once with an empty list, otherwise after
  // "[title]" with [content] is confirmed.
  void setListCloseQuestion(const QString& title, const QString& content) {
    this->setCloseQuestion([this] { return running(); }, [this] { return this->controller_->photos.isEmpty(); }, title,
                           content);
  }
  void pickImages() {
    if (running() || !this->services_.pickImages) return;
    const QStringList files = this->services_.pickImages(this);
    if (!files.isEmpty()) takeFiles(files);
  }
  // Picked or dropped files read on a worker; what the decoders take joins
  // the list, the rest is named.
  QFuture<void> takeFiles(const QStringList& files) {
    if (!intakeHooks_) intakeHooks_ = toolRunHooks(this);
    return toolScreenPhotoFilesThen(this, files, intakeHooks_->notify, [this](const QStringList& taken) {
      if (!running()) this->controller_->addFiles(taken);
    });
  }
  // The count reads [count]; the list shows the controller's photos and
  // takes clicks and drops only while [idle].
  void syncPhotoList(const QString& count, bool idle) {
    const auto& photos = this->controller_->photos;
    count_->setText(count);
    photoStack_->setCurrentIndex(photos.isEmpty() ? 0 : 1);
    grid_->setPhotos(photos);
    grid_->setCellsEnabled(idle);
    drop_->setEnabledForDrops(idle);
  }

  QLabel* count_ = nullptr;
  QStackedWidget* photoStack_ = nullptr;
  ToolPhotoGrid* grid_ = nullptr;
  DesktopImageDropTarget* drop_ = nullptr;
  std::optional<ToolRunHooks> intakeHooks_;
};

}  // namespace zv
